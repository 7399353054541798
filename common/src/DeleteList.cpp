/*
 * Builds, stores and carries out the list of what an update leaves behind: names relative to the
 * root folder, joined by ";" on one line. Empty names are dropped on writing and skipped on
 * running. A run reads the list, removes the list file and then reports each non-empty entry as
 * removed, failed or skipped.
 */
#include "pelmar/DeleteList.h"

#include <glog/logging.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "pelmar/FileTree.h"

namespace pelmar {

QStringList leftoverEntries(const Leftovers& l) {
  QStringList entries;
  if (l.fullUpdate) {
    entries << QStringLiteral("Update") + l.baseVersion + QStringLiteral(".zip")
            << QStringLiteral("Update") + l.updateCurrentVersion;
  }
  // With latestVersion "1.4.004" and currentVersion "1.4.003" this adds "1.4.004.zip" and
  // "1.4.003", a package and a folder. runDeleteList tells the two apart by the ".zip" in the
  // name.
  entries << l.latestVersion + QStringLiteral(".zip") << l.currentVersion;
  return entries;
}

QString formatDeleteList(const QStringList& entries) {
  QStringList kept;
  for (const QString& e : entries) {
    if (!e.isEmpty()) kept << e;
  }
  return kept.join(QLatin1Char(';'));
}

bool writeDeleteList(const QString& path, const QStringList& entries) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(formatDeleteList(entries).toUtf8());
  // An earlier write error makes commit() fail too, so the result of write() needs no check of its
  // own. Until commit() succeeds an older list stays in place.
  return file.commit();
}

QStringList readDeleteList(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray line = file.readLine();
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  // An empty first line gives one empty entry, not an empty list.
  return QString::fromUtf8(line).split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

bool isSafeDeleteEntry(const QString& entry) {
  if (entry.isEmpty() || entry == QLatin1String(".") || entry == QLatin1String("..")) return false;
  if (entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('\\'))) return false;
  if (QDir::isAbsolutePath(entry)) return false;
  if (entry.size() >= 2 && entry.at(1) == QLatin1Char(':')) return false;
  return true;
}

DeleteListReport runDeleteList(const QString& rootDir) {
  return runDeleteList(rootDir, runningProgramDir());
}

DeleteListReport runDeleteList(const QString& rootDir, const QString& keepDir) {
  DeleteListReport report;
  const QString listPath = rootDir + QLatin1Char('/') + QLatin1String(kDeleteListName);
  if (!QFileInfo::exists(listPath)) return report;
  report.found = true;
  const QStringList entries = readDeleteList(listPath);
  // Deleted before anything is acted on, so a removal that fails is not retried forever.
  QFile::remove(listPath);
  for (const QString& entry : entries) {
    if (entry.isEmpty()) continue;
    const QString path = rootDir + QLatin1Char('/') + entry;
    // An entry that is, or contains, the folder to keep is skipped here, so it is reported apart
    // from removals that were tried and failed.
    if (!isSafeDeleteEntry(entry) || holdsFolder(path, keepDir)) {
      LOG(ERROR) << "deleteVersion entry skipped: " << entry.toStdString();
      report.skipped << entry;
      continue;
    }
    const bool ok =
        entry.contains(QLatin1String(".zip")) ? QFile::remove(path) : removeDir(path, keepDir);
    (ok ? report.removed : report.failed) << entry;
  }
  return report;
}

}  // namespace pelmar

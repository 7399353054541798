#include "WorkFolderCleanup.h"

#include <glog/logging.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace mainwindow {
namespace {

constexpr qint64 kExpiryDays = 5;

}  // namespace

void removeExpiredFiles(const QString& folder, const QDate& today) {
  QDir dir(folder);
  if (!dir.exists()) return;
  // Files only: a folder cannot be removed as a file, and trying would log a failure at every
  // start.
  const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
  int kept = 0;
  for (const QFileInfo& file : files) {
    // Whole calendar days, so that the end of a month or a year does not shorten the limit.
    if (file.lastModified().date().daysTo(today) < kExpiryDays) {
      ++kept;
      continue;
    }
    if (!dir.remove(file.fileName())) LOG(ERROR) << "delete oldpic failed!";
  }
  if (kept == files.size()) LOG(INFO) << "No expired pic!";
}

void cleanExpiredPictures(const QString& applicationDir, const QDate& today) {
  removeExpiredFiles(applicationDir + QStringLiteral("/../downloadPicture/"), today);
}

void cleanExpiredLogs(const QString& applicationDir, const QDate& today) {
  const QString logFolder = applicationDir + QStringLiteral("/../log/");
  if (!QFileInfo(logFolder).isDir()) return;
  removeExpiredFiles(logFolder, today);
  const QString package = applicationDir + QStringLiteral("/../markdown.zip");
  if (QFileInfo(package).isFile() && !QFile::remove(package))
    LOG(ERROR) << "remove markdown.zip packet failed!";
}

bool cleanDownloadPicture(const QString& applicationDir) {
  QDir dir(applicationDir + QStringLiteral("/../downloadPicture"));
  if (!dir.exists()) return true;
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (!entry.isFile()) continue;
    const QString name = entry.fileName();
    if (name.contains(QLatin1String("origin")) || name.contains(QLatin1String("timeCache")))
      continue;
    dir.remove(name);  // a file that stays is tried again at the next exit
  }
  return true;
}

}  // namespace mainwindow

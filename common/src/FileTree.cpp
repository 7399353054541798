/*
 * Removes folder trees without following symbolic links, and refuses a tree that holds the folder
 * to keep, by default the running program's own. The kept folder is checked once, before the
 * recursion starts.
 */
#include "pelmar/FileTree.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelmar {
namespace {

bool removeTree(const QString& path) {
  bool ok = true;
  QDir dir(path);
  // Hidden entries are left alone; on Linux "system" entries are broken links, sockets and
  // pipes, which belong to the tree like any file.
  const QFileInfoList children =
      dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& child : children) {
    const QString childPath = child.absoluteFilePath();
    if (child.isSymLink() || !child.isDir()) {
      // The removal stands left of "&& ok" so that it still runs after an earlier failure; one bad
      // entry does not stop the rest.
      ok = QFile::remove(childPath) && ok;
    } else {
      ok = removeTree(childPath) && ok;
    }
  }
  // rmdir takes only empty folders, so a hidden entry left inside makes the result false.
  return QDir().rmdir(path) && ok;
}

}  // namespace

QString runningProgramDir() {
  if (QCoreApplication::instance()) {
    return QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
  }
#ifdef __linux__
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).canonicalPath();
#else
  return QString();
#endif
}

bool holdsFolder(const QString& path, const QString& keepDir) {
  const QString target = QFileInfo(path).canonicalFilePath();
  const QString kept = QFileInfo(keepDir).canonicalFilePath();
  if (target.isEmpty() || kept.isEmpty()) return false;
  // The added "/" keeps the match to whole names: "/opt/a" holds "/opt/a/b" but not "/opt/ab".
  return kept == target ||
         kept.startsWith(target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/'));
}

bool removeDir(const QString& path) { return removeDir(path, runningProgramDir()); }

bool removeDir(const QString& path, const QString& keepDir) {
  const QFileInfo info(path);
  // For a link to a folder isDir() is true as well, so this test must come first: only the link
  // goes, not its target.
  if (info.isSymLink()) return QFile::remove(path);
  if (!info.isDir()) return false;
  if (holdsFolder(path, keepDir)) {
    LOG(ERROR) << "removeDir " << path.toStdString() << " refused: it holds "
               << keepDir.toStdString();
    return false;
  }
  return removeTree(info.absoluteFilePath());
}

}  // namespace pelmar

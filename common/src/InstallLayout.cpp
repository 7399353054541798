/*
 * Derives the paths of an installation and the object keys in the bucket by joining names, without
 * checking that anything exists. The functions at the end go the other way and read names and
 * kinds out of listed folder keys.
 */
#include "pelmar/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

#include "pelmar/Platform.h"

namespace pelmar {
namespace {
const QString kSlash = QStringLiteral("/");
}

InstallLayout InstallLayout::forUpdaterDir(const QString& updaterDir) {
  InstallLayout l;
  // The path must be absolute and clean before its parent is taken: "/opt/p/x/../Update1.4"
  // becomes "/opt/p/Update1.4", which makes rootDir "/opt/p".
  l.appDir = QDir::cleanPath(QDir(updaterDir).absolutePath());
  l.rootDir = QFileInfo(l.appDir).path();
  return l;
}

QString InstallLayout::versionInfoPath() const {
  return appDir + QStringLiteral("/versioninfo.ini");
}
QString InstallLayout::updateConfigPath() const {
  return appDir + QStringLiteral("/UpdateConfig.ini");
}
QString InstallLayout::markdownIniPath() const { return appDir + QStringLiteral("/markdown.ini"); }
QString InstallLayout::storageIniPath() const { return appDir + QStringLiteral("/storage.ini"); }
QString InstallLayout::deleteListPath() const {
  return rootDir + QStringLiteral("/deleteVersion.txt");
}

QString InstallLayout::bundledProgram(const QString& version, const QString& appName) const {
  return appDir + kSlash + version + kSlash + programFileName(appName);
}
QString InstallLayout::installedProgram(const QString& version, const QString& appName) const {
  return rootDir + kSlash + version + kSlash + programFileName(appName);
}
QString InstallLayout::packagePath(const QString& version) const {
  return rootDir + kSlash + version + QStringLiteral(".zip");
}
QString InstallLayout::updaterPackagePath(const QString& baseVersion) const {
  return rootDir + QStringLiteral("/Update") + baseVersion + QStringLiteral(".zip");
}
QString InstallLayout::updaterDirFor(const QString& baseVersion) const {
  return rootDir + QStringLiteral("/Update") + baseVersion;
}

QString programFileName(const QString& appName) { return appName + QLatin1String(kExeSuffix); }

QString bucketKeyPrefix(const QString& environmentFolder) {
  return QStringLiteral("PELMAR/") + environmentFolder + kSlash;
}

// Version "1.4.003" with askUser in "testEnvironment" gives
// "PELMAR/testEnvironment/1.4.003r/1.4.003.zip". The marker belongs to the folder only, not to the
// package name.
QString releasePackageKey(const QString& environmentFolder, const QString& version, bool askUser) {
  return bucketKeyPrefix(environmentFolder) + version +
         (askUser ? QStringLiteral("r") : QStringLiteral("i")) + kSlash + version +
         QStringLiteral(".zip");
}

QString updaterPackageKey(const QString& environmentFolder, const QString& baseFolder,
                          const QString& baseVersion) {
  return bucketKeyPrefix(environmentFolder) + baseFolder + QStringLiteral("/Update") + baseVersion +
         QStringLiteral(".zip");
}

QString readmeKey(const QString& environmentFolder, const QString& version) {
  return bucketKeyPrefix(environmentFolder) + version + QStringLiteral("r/readme.txt");
}

// "PELMAR/testEnvironment/1.4.003r/" with the prefix "PELMAR/testEnvironment/" gives "1.4.003r".
// Every "/" is dropped, so the key should lie just one level below the prefix, or its folder names
// run together.
QString folderNameOf(const QString& commonPrefix, const QString& keyPrefix) {
  QString name = commonPrefix;
  if (!keyPrefix.isEmpty()) name.remove(keyPrefix);
  name.remove(QLatin1Char('/'));
  return name;
}

// The tests look at the whole key, so a folder name ending in "d" is neither a release nor a help
// folder. "MN" without "_" is neither as well.
bool isReleaseFolderKey(const QString& commonPrefix) {
  return !commonPrefix.contains(QLatin1String("d/")) && !commonPrefix.contains(QLatin1String("MN"));
}

bool isHelpFolderKey(const QString& commonPrefix) {
  return !commonPrefix.contains(QLatin1String("d/")) && commonPrefix.contains(QLatin1String("MN_"));
}

}  // namespace pelmar

#pragma once
// Folder layout of an installation and the release layout of the update bucket.
//
//   <root>/Update<x.y.z>/        updater folder: the updater, UpdateConfig.ini, versioninfo.ini,
//                                markdown.ini, storage.ini, markdown/, <x.y.z>/ (bundled version)
//   <root>/<x.y.z>/              one folder per version installed by an update
//   <root>/deleteVersion.txt     leftovers for the updater's next start
//   <root>/<x.y.z>.zip, <root>/Update<x.y.z>.zip   packages while an installation runs
#include <QString>

namespace pelmar {

struct InstallLayout {
  QString appDir;   // the updater folder, absolute, without a trailing "/"
  QString rootDir;  // its parent

  // The layout around the updater folder `updaterDir` (made absolute and cleaned).
  static InstallLayout forUpdaterDir(const QString& updaterDir);

  QString versionInfoPath() const;   // appDir/versioninfo.ini
  QString updateConfigPath() const;  // appDir/UpdateConfig.ini
  QString markdownIniPath() const;   // appDir/markdown.ini
  QString storageIniPath() const;    // appDir/storage.ini
  QString deleteListPath() const;    // rootDir/deleteVersion.txt

  // The program of the version installed together with the updater: appDir/<v>/<name>.
  QString bundledProgram(const QString& version, const QString& appName) const;
  // The program of a version installed by an update: rootDir/<v>/<name>.
  QString installedProgram(const QString& version, const QString& appName) const;
  QString packagePath(const QString& version) const;             // rootDir/<v>.zip
  QString updaterPackagePath(const QString& baseVersion) const;  // rootDir/Update<v>.zip
  QString updaterDirFor(const QString& baseVersion) const;       // rootDir/Update<v>
};

// File name of a program: `appName` plus the platform's executable suffix.
QString programFileName(const QString& appName);

// Bucket layout: "PELMAR/<env>/" then one folder per release "<version>r" (offered) or
// "<version>i" (forced), help folders "MN_<n>", and folders whose key contains "d/" ignored.
QString bucketKeyPrefix(const QString& environmentFolder);  // "PELMAR/<env>/"
// PELMAR/<env>/<version><kind>/<version>.zip, kind "r" when `askUser`, else "i".
QString releasePackageKey(const QString& environmentFolder, const QString& version, bool askUser);
// PELMAR/<env>/<baseFolder>/Update<baseVersion>.zip
QString updaterPackageKey(const QString& environmentFolder, const QString& baseFolder,
                          const QString& baseVersion);
// PELMAR/<env>/<version>r/readme.txt
QString readmeKey(const QString& environmentFolder, const QString& version);

// The folder name of a listed common prefix: every `keyPrefix` and every "/" removed.
QString folderNameOf(const QString& commonPrefix, const QString& keyPrefix);
// A release folder's key contains neither "d/" nor "MN".
bool isReleaseFolderKey(const QString& commonPrefix);
// A help folder's key contains "MN_" and not "d/".
bool isHelpFolderKey(const QString& commonPrefix);

}  // namespace pelmar

#pragma once
// versioninfo.ini, the installation's record of versions, kept in the updater folder.
// Both programs read the group as "PelMar" and as "Pelmar", so groups and keys are matched
// without regard to letter case; a write keeps the spelling already in the file.
#include <QPair>
#include <QString>
#include <QVector>

namespace pelmar {

inline constexpr char kKeyCurrentVersion[] = "current_version";
inline constexpr char kKeyLastFailedVersion[] = "last_failed_version";
inline constexpr char kKeyExePath[] = "exe_path";
inline constexpr char kKeyForbidVersion[] = "forbid_version";
inline constexpr char kKeyUpdateVersion[] = "update_version";
inline constexpr char kKeyDebugVersion[] = "debugVersion";

class VersionInfoFile {
 public:
  // `group` is the program name (normally "PelMar"); empty puts the keys outside any group.
  VersionInfoFile(QString path, QString group);

  const QString& path() const { return path_; }
  const QString& group() const { return group_; }
  bool exists() const;

  // The value of `key` in the group, or empty text when the file or the key is missing.
  QString value(const QString& key) const;

  // Writes the pairs in order and returns once they are on disk; false when the file cannot
  // be written.
  bool setValues(const QVector<QPair<QString, QString>>& pairs);
  bool setValue(const QString& key, const QString& value) { return setValues({{key, value}}); }
  // Removes `key` from the group; true once the file is on disk (also when it was not there).
  bool removeValue(const QString& key);

 private:
  QString path_;
  QString group_;
};

// The record written when it is created or reset to the version installed with the updater:
// current_version, last_failed_version and exe_path, in this order.
bool writeVersionRecord(VersionInfoFile& file, const QString& version, const QString& exePath);

// The record written by an installation: last_failed_version, current_version, update_version
// (only when `updateVersion` is not empty, a full update) and exe_path, in this order.
bool writeInstalledRecord(VersionInfoFile& file, const QString& version, const QString& exePath,
                          const QString& updateVersion = QString());

// The folder the help package was unpacked into: "Update" + Pelmar/update_version of
// workingDir + "/versioninfo.ini" ("Update" alone when the key is missing). Empty, with the
// error line "There isn't versioninfo.ini !", when that file is missing.
QString updateFolderName(const QString& workingDir);

}  // namespace pelmar

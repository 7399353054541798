/*
 * Reads and changes version records in one group of an INI file, matching group and key names
 * without regard to case. Each access first resolves the name to the spelling already in the file,
 * so a change lands on the existing entry instead of adding a twin. The object holds just the path
 * and group; every call opens its own QSettings, and changes are synced before they return.
 */
#include "pelmar/VersionInfo.h"

#include <glog/logging.h>

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace pelmar {
namespace {

// The spelling in `names` that equals `wanted` without regard to case; an exact match wins.
QString spellingIn(const QStringList& names, const QString& wanted) {
  if (names.contains(wanted)) return wanted;
  for (const QString& n : names) {
    if (QString::compare(n, wanted, Qt::CaseInsensitive) == 0) return n;
  }
  return QString();
}

// The full settings key for `key` in `group`, as spelled in the file when it is there already.
QString resolveKey(QSettings& settings, const QString& group, const QString& key) {
  // An empty group stands for the keys at the top level.
  if (group.isEmpty()) {
    const QString found = spellingIn(settings.childKeys(), key);
    return found.isEmpty() ? key : found;
  }
  QString g = spellingIn(settings.childGroups(), group);
  // Asked for "Pelmar" and "version", a file with "Version" under [PELMAR] gives "PELMAR/Version",
  // one with the group alone "PELMAR/version", and one without the group "Pelmar/version".
  if (g.isEmpty()) return group + QLatin1Char('/') + key;
  settings.beginGroup(g);
  const QString found = spellingIn(settings.childKeys(), key);
  // The callers use the full key from the top level, so the group must be left again.
  settings.endGroup();
  return g + QLatin1Char('/') + (found.isEmpty() ? key : found);
}

void useUtf8(QSettings& settings) { settings.setIniCodec("UTF-8"); }

}  // namespace

VersionInfoFile::VersionInfoFile(QString path, QString group)
    : path_(std::move(path)), group_(std::move(group)) {}

bool VersionInfoFile::exists() const { return QFileInfo(path_).isFile(); }

QString VersionInfoFile::value(const QString& key) const {
  // A missing file reads the same as a missing key: empty.
  if (!exists()) return QString();
  QSettings settings(path_, QSettings::IniFormat);
  useUtf8(settings);
  return settings.value(resolveKey(settings, group_, key)).toString();
}

bool VersionInfoFile::setValues(const QVector<QPair<QString, QString>>& pairs) {
  QSettings settings(path_, QSettings::IniFormat);
  useUtf8(settings);
  // Keys are resolved one at a time, so a group created by the first pair is found for the next.
  for (const auto& [key, value] : pairs)
    settings.setValue(resolveKey(settings, group_, key), value);
  settings.sync();
  return settings.status() == QSettings::NoError;
}

// Succeeds when the file is missing, as there is nothing to remove, and does not create it.
bool VersionInfoFile::removeValue(const QString& key) {
  if (!exists()) return true;
  QSettings settings(path_, QSettings::IniFormat);
  useUtf8(settings);
  settings.remove(resolveKey(settings, group_, key));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

// The same version goes under both version keys.
bool writeVersionRecord(VersionInfoFile& file, const QString& version, const QString& exePath) {
  return file.setValues(
      {{kKeyCurrentVersion, version}, {kKeyLastFailedVersion, version}, {kKeyExePath, exePath}});
}

bool writeInstalledRecord(VersionInfoFile& file, const QString& version, const QString& exePath,
                          const QString& updateVersion) {
  QVector<QPair<QString, QString>> pairs{{kKeyLastFailedVersion, version},
                                         {kKeyCurrentVersion, version}};
  // An empty updateVersion leaves the recorded one as it is instead of blanking it.
  if (!updateVersion.isEmpty()) pairs.append({kKeyUpdateVersion, updateVersion});
  pairs.append({kKeyExePath, exePath});
  return file.setValues(pairs);
}

// A recorded "1.4" gives "Update1.4". Without the file the result is empty, but a file without the
// value gives the bare "Update".
QString updateFolderName(const QString& workingDir) {
  const QString path = workingDir + QStringLiteral("/versioninfo.ini");
  if (!QFileInfo::exists(path)) {
    LOG(ERROR) << "There isn't versioninfo.ini !";
    return QString();
  }
  // Read as "Pelmar": the record's group matches without regard to case.
  const VersionInfoFile record(path, QStringLiteral("Pelmar"));
  return QStringLiteral("Update") + record.value(QLatin1String(kKeyUpdateVersion));
}

}  // namespace pelmar

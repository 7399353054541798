/*
 * Fills an UpdateConfig from the "update_software" group of an INI file. A path that is not a file
 * gives nullopt, whereas an absent key only gives empty text, which turns into package type 0 or a
 * false environment flag.
 */
#include "pelmar/UpdateConfig.h"

#include <QFileInfo>
#include <QSettings>

namespace pelmar {

QString UpdateConfig::environmentFolder() const {
  return QLatin1String(officialEnvironment ? kOfficialEnvironment : kTestEnvironment);
}

// Whatever is not empty, "0" or "false" counts as true: "no" and "00" are true, " False " is not.
bool isTrueText(const QString& text) {
  const QString t = text.trimmed();
  return !(t.isEmpty() || t == QLatin1String("0") ||
           t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

std::optional<UpdateConfig> readUpdateConfig(const QString& path) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QSettings settings(path, QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  settings.beginGroup(QStringLiteral("update_software"));
  auto text = [&](const char* key) { return settings.value(QLatin1String(key)).toString(); };
  UpdateConfig c;
  bool ok = false;
  const int pkgType = text("app_pkg_type").trimmed().toInt(&ok, 10);
  // "2" gives 2; "2a" fails as a whole and gives 0.
  c.appPkgType = ok ? pkgType : 0;
  c.updateCurrentVersion = text("update_current_version");
  c.appSoftwareName = text("app_software_name");
  c.updateSoftwareName = text("update_software_name");
  c.webServerUrl = text("web_server_url");
  c.fileServerUrl = text("file_server_url");
  c.officialEnvironment = isTrueText(text("workEnvironment"));
  return c;
}

}  // namespace pelmar

#pragma once
// UpdateConfig.ini, the installation's update configuration in the updater folder (read only).
#include <QString>

#include <optional>

namespace pelmar {

struct UpdateConfig {
  int appPkgType = 0;            // app_pkg_type; 0 when missing or not a decimal number
  QString updateCurrentVersion;  // update_current_version: the version installed with the updater
  QString appSoftwareName;       // app_software_name: versioninfo.ini group, program file name
  QString updateSoftwareName;    // update_software_name
  QString webServerUrl;          // web_server_url
  QString fileServerUrl;         // file_server_url
  bool officialEnvironment = false;  // workEnvironment

  // The storage environment folder: "officialEnvironment" or "testEnvironment".
  QString environmentFolder() const;
};

inline constexpr char kOfficialEnvironment[] = "officialEnvironment";
inline constexpr char kTestEnvironment[] = "testEnvironment";

// Reads the group update_software of the file at `path`; nullopt when the file is missing.
// Missing keys read as empty text, 0 or false.
std::optional<UpdateConfig> readUpdateConfig(const QString& path);

// The boolean text rule of workEnvironment: true unless empty, "0" or "false" in any case.
bool isTrueText(const QString& text);

}  // namespace pelmar

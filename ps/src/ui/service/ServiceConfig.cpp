/*
 * Fills a ServiceConfig from an ini file, leaving its strings empty where the file or a key is
 * absent.
 */
#include "ServiceConfig.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

ServiceConfig readServiceConfig(const QString& folder) {
  ServiceConfig config;
  const QString path = folder + "/service.ini";
  // QSettings opens a missing file without complaint, so this check makes the absence visible.
  if (!QFileInfo::exists(path)) {
    LOG(ERROR) << "There isn't service.ini !";
    return config;
  }
  QSettings ini(path, QSettings::IniFormat);
  // Must precede the first value() call, or non-ASCII text is misread.
  ini.setIniCodec("UTF-8");
  config.baseUrl = ini.value("service/base_url").toString();
  config.clientAccessCode = ini.value("service/client_access_code").toString();
  config.onlineTestHost = ini.value("service/online_test_host").toString();
  config.deviceRouteTarget = ini.value("service/device_route_target").toString();
  return config;
}

ServiceConfig applicationServiceConfig() {
  return readServiceConfig(QCoreApplication::applicationDirPath());
}

#pragma once
// Addresses and codes of the maker's web service, read from service.ini beside the program
// (group "service"). Missing values stay empty: callers then take their offline paths.
#include <QString>

struct ServiceConfig {
  QString baseUrl;            // base_url: absolute HTTPS URL ending in "/"
  QString clientAccessCode;   // client_access_code
  QString onlineTestHost;     // online_test_host
  QString deviceRouteTarget;  // device_route_target
};

// Reads folder + "/service.ini"; an absent file gives an empty configuration.
ServiceConfig readServiceConfig(const QString& folder);

// service.ini of the program's own folder.
ServiceConfig applicationServiceConfig();

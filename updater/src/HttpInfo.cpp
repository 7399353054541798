/*
 * Copies the request and reply record field by field, as QObject itself cannot be copied, and
 * registers it so that queued signals can carry it.
 */
#include "HttpInfo.h"

HttpInfo::HttpInfo() : QObject(nullptr) {}

HttpInfo::HttpInfo(const HttpInfo& other) : QObject(nullptr) { *this = other; }

// A new field has to be added here too, or copies lose it.
HttpInfo& HttpInfo::operator=(const HttpInfo& other) {
  if (this == &other) return *this;
  url = other.url;
  path = other.path;
  knownHeaders = other.knownHeaders;
  rawHeaders = other.rawHeaders;
  type = other.type;
  files = other.files;
  currentFile = other.currentFile;
  doneFiles = other.doneFiles;
  progressTotal = other.progressTotal;
  body = other.body;
  response = other.response;
  httpStatus = other.httpStatus;
  networkError = other.networkError;
  errorString = other.errorString;
  return *this;
}

void registerHttpInfoMetaType() { qRegisterMetaType<HttpInfo>("HttpInfo"); }

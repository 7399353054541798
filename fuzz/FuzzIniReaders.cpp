// INI files from outside (a damaged or hand-edited installation): the same bytes read as
// storage.ini, UpdateConfig.ini, versioninfo.ini, markdown.ini and service.ini.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include <glog/logging.h>

#include "ServiceConfig.h"
#include "pelmar/HelpPackageRecord.h"
#include "pelmar/StorageConfig.h"
#include "pelmar/UpdateConfig.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Leaves only glog's FATAL messages, so lower severities cannot flood a run over many inputs.
  FLAGS_minloglevel = 3;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new folder for each input, deleted on return, so the value written to versioninfo.ini below
  // never reaches the next input.
  QTemporaryDir dir;
  if (!dir.isValid()) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
  for (const char* name :
       {"storage.ini", "UpdateConfig.ini", "versioninfo.ini", "markdown.ini", "service.ini"}) {
    // The file object ends with each pass, which flushes and closes it; the readers below
    // therefore find all the bytes on disk.
    QFile f(dir.path() + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly)) return 0;
    f.write(bytes);
  }
  QFile::setPermissions(dir.path() + QStringLiteral("/storage.ini"),
                        QFile::ReadOwner | QFile::WriteOwner);

  QString problem;
  pelmar::readStorageConfig(dir.path() + QStringLiteral("/storage.ini"), &problem);
  if (const auto config =
          pelmar::readUpdateConfig(dir.path() + QStringLiteral("/UpdateConfig.ini")))
    pelmar::isPlainVersionName(config->updateCurrentVersion);
  pelmar::VersionInfoFile record(dir.path() + QStringLiteral("/versioninfo.ini"),
                                 QStringLiteral("PelMar"));
  // Asks for the middle field; a value without a dot has no index 1 and gives a null string.
  for (const char* key : {"current_version", "last_failed_version", "forbid_version", "exe_path"})
    pelmar::versionField(record.value(QLatin1String(key)), 1);
  // Written after the loop, so the reads above see what the input held and not 1.4.002.
  record.setValue(QStringLiteral("forbid_version"), QStringLiteral("1.4.002"));
  pelmar::readHelpPackageNumber(dir.path() + QStringLiteral("/markdown.ini"));
  readServiceConfig(dir.path());
  return 0;
}

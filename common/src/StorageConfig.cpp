/*
 * Loads and saves the storage endpoint, bucket and access key pair in the "storage" group of an
 * INI file. Reading trims each value and gives up with a reason when the endpoint or either half
 * of the key pair is empty, while the bucket may be left out. Writing reports success only when
 * the file could be created, restricted, synced and restricted again.
 */
#include "pelmar/StorageConfig.h"

#include <glog/logging.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace pelmar {
namespace {
const QString kGroup = QStringLiteral("storage");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace

std::optional<StorageConfig> readStorageConfig(const QString& path, QString* problem) {
  auto fail = [&](const QString& why) -> std::optional<StorageConfig> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  const QFileInfo info(path);
  if (!info.isFile()) return fail(QStringLiteral("There isn't storage.ini !"));
  if (!info.isReadable()) return fail(QStringLiteral("storage.ini cannot be read"));
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
  // Mode 0640 sets ReadGroup and draws the warning, 0600 does not. The file is read in either
  // case.
  if (QFile::permissions(path) & others) {
    LOG(WARNING) << path.toStdString()
                 << " may be read by others; it should be readable by its owner only";
  }

  QSettings settings(path, QSettings::IniFormat);
  // Qt wants the codec set straight after construction, before values are read; the writer sets
  // the same one.
  settings.setIniCodec("UTF-8");
  settings.beginGroup(kGroup);
  StorageConfig c;
  c.endpoint = settings.value(QStringLiteral("endpoint")).toString().trimmed();
  const QString bucket = settings.value(QStringLiteral("bucket")).toString().trimmed();
  // A missing or blank bucket keeps the value that StorageConfig starts with.
  if (!bucket.isEmpty()) c.bucket = bucket;
  c.accessKeyId = settings.value(QStringLiteral("access_key_id")).toString().trimmed();
  c.accessKeySecret = settings.value(QStringLiteral("access_key_secret")).toString().trimmed();
  if (c.endpoint.isEmpty()) return fail(QStringLiteral("storage.ini lacks storage/endpoint"));
  if (c.accessKeyId.isEmpty())
    return fail(QStringLiteral("storage.ini lacks storage/access_key_id"));
  if (c.accessKeySecret.isEmpty())
    return fail(QStringLiteral("storage.ini lacks storage/access_key_secret"));
  return c;
}

bool writeStorageConfig(const QString& path, const StorageConfig& config) {
  // Created empty and restricted first, so the secret never lies in a file others can read.
  {
    // The inner scope closes this handle before QSettings opens the same path.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  }
  if (!QFile::setPermissions(path, kOwnerOnly)) return false;
  QSettings settings(path, QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  settings.beginGroup(kGroup);
  settings.setValue(QStringLiteral("endpoint"), config.endpoint);
  settings.setValue(QStringLiteral("bucket"), config.bucket);
  settings.setValue(QStringLiteral("access_key_id"), config.accessKeyId);
  settings.setValue(QStringLiteral("access_key_secret"), config.accessKeySecret);
  settings.endGroup();
  // Forces the write now, so that status() can tell of a failure and the last permission change
  // meets the finished file.
  settings.sync();
  if (settings.status() != QSettings::NoError) return false;
  // QSettings replaces the file through a temporary one; keep the owner-only mode on the result.
  return QFile::setPermissions(path, kOwnerOnly);
}

}  // namespace pelmar

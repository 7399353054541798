#pragma once
// storage.ini in the updater folder, readable by its owner only: the object-store account.
//
//   [storage]
//   endpoint=https://storage.example.com   (no scheme means https)
//   bucket=software-update-bucket                   (this when missing)
//   access_key_id=...
//   access_key_secret=...
//
// The key pair is never logged or shown.
#include <QString>

#include <optional>

namespace pelmar {

inline constexpr char kDefaultBucket[] = "software-update-bucket";
inline constexpr char kStorageIniName[] = "storage.ini";

struct StorageConfig {
  QString endpoint;
  QString bucket = QLatin1String(kDefaultBucket);
  QString accessKeyId;
  QString accessKeySecret;
};

// Reads the file at `path`. nullopt when it is missing or lacks the endpoint or a key of the
// pair; *problem then says which (never a value). A file that others may read is used but
// logged as a warning.
std::optional<StorageConfig> readStorageConfig(const QString& path, QString* problem = nullptr);

// Writes `config` to `path`, readable and writable by its owner only.
bool writeStorageConfig(const QString& path, const StorageConfig& config);

}  // namespace pelmar

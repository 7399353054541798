#pragma once
// The check a downloaded package passes before it is unpacked: when its release folder holds
// "<package>.sha256", the first 64 hex digits of that file (any case) must equal the package's
// SHA-256.
#include <QByteArray>
#include <QString>

namespace pelmar {

class ObjectStoreClient;

// Lower-case hex SHA-256 of the file at `path`; empty when it cannot be read.
QByteArray sha256OfFile(const QString& path);

// The digest a checksum file names: its first 64 characters after leading white space, when
// they are all hex digits, in lower case; empty otherwise.
QByteArray digestFromChecksumText(const QByteArray& text);

enum class PackageCheck {
  Verified,    // the checksum file is there and matches
  NoChecksum,  // the release folder holds no checksum file for the package
  Mismatch,    // the package differs from its checksum, or the checksum file is malformed
  Failed,      // the checksum file or the package cannot be read
};

// Fetches `packageKey` + ".sha256" with `client` and compares it with the downloaded package
// at `localPackage`. Verified and NoChecksum allow unpacking; *detail says why not otherwise.
PackageCheck checkPackage(const ObjectStoreClient& client, const QString& packageKey,
                          const QString& localPackage, QString* detail = nullptr);

// True when the result allows the package to be unpacked.
inline bool packageMayBeUnpacked(PackageCheck result) {
  return result == PackageCheck::Verified || result == PackageCheck::NoChecksum;
}

}  // namespace pelmar

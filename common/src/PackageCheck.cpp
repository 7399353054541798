/*
 * Checks a local package against the SHA-256 digest that the object store keeps beside it.
 * checkPackage fetches the text under the package key plus ".sha256", takes the digest out of it,
 * hashes the local file and compares the two as lowercase hex. Both helpers signal failure with an
 * empty QByteArray, so each result is tested for emptiness before the comparison.
 */
#include "pelmar/PackageCheck.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include "pelmar/ObjectStore.h"

namespace pelmar {
namespace {
// SHA-256 gives 32 bytes, written as two hex digits each.
constexpr int kDigestHexLength = 64;
constexpr qint64 kMaxChecksumFileBytes = 64 * 1024;

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
}  // namespace

QByteArray sha256OfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return QByteArray();
  return hash.result().toHex();
}

// Takes the 64 characters after any leading whitespace, so a bare digest and a digest followed by
// a file name both work; what comes after them is not looked at.
QByteArray digestFromChecksumText(const QByteArray& text) {
  int start = 0;
  while (start < text.size() && QChar::isSpace(static_cast<uchar>(text.at(start)))) ++start;
  const QByteArray digest = text.mid(start, kDigestHexLength);
  if (digest.size() != kDigestHexLength) return QByteArray();
  for (char c : digest) {
    if (!isHexDigit(c)) return QByteArray();
  }
  // toHex() in sha256OfFile yields lowercase, so an uppercase digest would never compare equal
  // without this.
  return digest.toLower();
}

PackageCheck checkPackage(const ObjectStoreClient& client, const QString& packageKey,
                          const QString& localPackage, QString* detail) {
  auto report = [&](PackageCheck result, const QString& why) {
    if (detail) *detail = why;
    return result;
  };
  QBuffer checksum;
  checksum.open(QIODevice::WriteOnly);
  const QString checksumKey = packageKey + QStringLiteral(".sha256");
  const GetObjectOutcome got = client.getObject(checksumKey, &checksum, kMaxChecksumFileBytes);
  if (!got.ok) {
    // An absent checksum gets its own result, apart from a fetch that failed.
    if (got.error.code == QLatin1String("NoSuchKey"))
      return report(PackageCheck::NoChecksum, checksumKey + QStringLiteral(" is not there"));
    return report(PackageCheck::Failed,
                  QStringLiteral("cannot fetch ") + checksumKey + describeStoreError(got.error));
  }
  const QByteArray expected = digestFromChecksumText(checksum.data());
  if (expected.isEmpty())
    return report(PackageCheck::Mismatch, checksumKey + QStringLiteral(" holds no SHA-256 digest"));
  const QByteArray actual = sha256OfFile(localPackage);
  if (actual.isEmpty())
    return report(PackageCheck::Failed, QStringLiteral("cannot read ") + localPackage);
  if (actual != expected)
    return report(PackageCheck::Mismatch,
                  localPackage + QStringLiteral(" does not match ") + checksumKey);
  return report(PackageCheck::Verified, localPackage + QStringLiteral(" matches ") + checksumKey);
}

}  // namespace pelmar

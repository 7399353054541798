// The checksum check a downloaded package passes before it is unpacked.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "FakeStore.h"
#include "pelmar/ObjectStore.h"
#include "pelmar/PackageCheck.h"

using pelmar::PackageCheck;
using pelmar::test::FakeStore;

namespace {

// The result is either 64 lower-case digits or empty. A digest that is too short or has a wrong
// character gives empty, not the part that could be read, so it cannot match a package by
// accident.
TEST(PackageCheck, DigestsAreReadFromTheFirst64HexDigits) {
  const QByteArray d(64, 'a');
  EXPECT_EQ(pelmar::digestFromChecksumText(d), d);
  EXPECT_EQ(pelmar::digestFromChecksumText(QByteArray(64, 'A')), d);    // any case
  EXPECT_EQ(pelmar::digestFromChecksumText(d + "  1.4.002.zip\n"), d);  // sha256sum format
  EXPECT_EQ(pelmar::digestFromChecksumText("\n  " + d), d);
  EXPECT_TRUE(pelmar::digestFromChecksumText(QByteArray(63, 'a')).isEmpty());
  EXPECT_TRUE(pelmar::digestFromChecksumText(QByteArray(63, 'a') + "g").isEmpty());
  EXPECT_TRUE(pelmar::digestFromChecksumText("").isEmpty());
}

TEST(PackageCheck, AcceptsAGoodAndRefusesABadPackage) {
  FakeStore store;
  ASSERT_TRUE(store.running()) << store.failure().toStdString();
  ASSERT_TRUE(store.trustCertificate());
  QTemporaryDir tmp;
  // The given length of 20 counts the 19 characters and the closing zero byte; 5000 repeats make
  // 100,000 bytes.
  const QByteArray package = QByteArray("PK\x03\x04 release bytes ", 20).repeated(5000);
  const QString local = tmp.filePath("1.4.002.zip");
  {
    // The block closes the file, which writes out buffered data before the file is hashed.
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(package);
  }
  const QByteArray digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
  EXPECT_EQ(pelmar::sha256OfFile(local), digest);
  const pelmar::ObjectStoreClient client(store.config());
  const QString key = "PELMAR/testEnvironment/1.4.002r/1.4.002.zip";

  // For the changed digit, position 10 becomes "b" if it was "a" and "a" otherwise, so the digest
  // differs whatever its value.
  const struct {
    const char* what;
    QByteArray checksumFile;  // empty: none in the release folder
    PackageCheck expected;
  } cases[] = {
      {"matching digest, upper case, sha256sum format", digest.toUpper() + "  1.4.002.zip\n",
       PackageCheck::Verified},
      {"another package's digest", QByteArray(64, '0'), PackageCheck::Mismatch},
      {"one digit changed", QByteArray(digest).replace(10, 1, digest.at(10) == 'a' ? "b" : "a"),
       PackageCheck::Mismatch},
      {"no digest in the file", "checksum pending\n", PackageCheck::Mismatch},
      {"no checksum file", QByteArray(), PackageCheck::NoChecksum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The checksum of the case before has to go, or the case without one would find it.
    store.removeObject(key + ".sha256");
    if (!c.checksumFile.isEmpty()) {
      ASSERT_TRUE(store.putObject(key + ".sha256", c.checksumFile));
    }
    QString detail;
    const PackageCheck result = pelmar::checkPackage(client, key, local, &detail);
    EXPECT_EQ(result, c.expected) << detail.toStdString();
    // A package without a checksum file may still be unpacked; a mismatch may not.
    EXPECT_EQ(pelmar::packageMayBeUnpacked(result),
              c.expected == PackageCheck::Verified || c.expected == PackageCheck::NoChecksum);
    EXPECT_FALSE(detail.isEmpty());
  }

  // A checksum that cannot be fetched for another reason refuses the package.
  ASSERT_TRUE(store.putObject(key + ".sha256", digest));
  // Only a checksum that is absent counts as NoChecksum. A 403 leaves open whether there is one,
  // so the check ends as Failed.
  ASSERT_TRUE(store.setObjectBehaviour(key + ".sha256",
                                       FakeStore::errorReply(403, "AccessDenied", "denied")));
  EXPECT_EQ(pelmar::checkPackage(client, key, local), PackageCheck::Failed);
  EXPECT_FALSE(pelmar::packageMayBeUnpacked(PackageCheck::Failed));
  // With the 403 gone the right checksum can be fetched again, so the missing local file is the
  // only reason left for Failed.
  ASSERT_TRUE(store.clearBehaviours());
  EXPECT_EQ(pelmar::checkPackage(client, key, tmp.filePath("missing.zip")), PackageCheck::Failed);
}

}  // namespace

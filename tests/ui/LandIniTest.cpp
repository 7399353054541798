/*
 * Checks how a login password is protected with a key file and how the account is kept in an ini
 * file. Two key folders stand for two users, so text protected under one can be tried under the
 * other. The account tests save and read through the same ini path and look at the raw stored
 * value as well, including one written unprotected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "LandIni.h"
#include "PasswordProtection.h"

namespace {

// The key folders do not exist at first; protecting a password creates the folder and its key. The
// temporary directory removes it all at the end of the test.
struct Dirs {
  QTemporaryDir tmp;
  QString ini() const { return tmp.filePath("land.ini"); }
  QString keysA() const { return tmp.filePath("userA/PelMar"); }
  QString keysB() const { return tmp.filePath("userB/PelMar"); }
};

// Reads the raw value, bypassing readAccount(), to see what is really on disk.
QString storedPassword(const QString& ini) {
  QSettings s(ini, QSettings::IniFormat);
  return s.value("user/password").toString();
}

}  // namespace

TEST(PasswordProtection, RoundTripsAndIsNotTheClearText) {
  Dirs d;
  for (const QString& pw : {QString("secret-123"), QString("密码Ab1"), QString("")}) {
    const QString text = protectPassword(pw, d.keysA());
    ASSERT_FALSE(text.isEmpty());
    // Each string contains the empty one, so this check would fail for the empty password.
    if (!pw.isEmpty()) {
      EXPECT_FALSE(text.contains(pw));
    }
    const auto back = unprotectPassword(text, d.keysA());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, pw);
  }
  // A fresh nonce each time: the same password never gives the same text twice.
  EXPECT_NE(protectPassword("same", d.keysA()), protectPassword("same", d.keysA()));
}

TEST(PasswordProtection, KeyFileIsOwnerOnly) {
  Dirs d;
  ASSERT_FALSE(protectPassword("x", d.keysA()).isEmpty());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(d.keysA() + "/land.key").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(d.keysA()).constData(), &st), 0);
  // Only the group and other bits are tested here; the owner's bits are left open, unlike the
  // exact 0600 asked of the key file.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(PasswordProtection, RejectsOtherUsersAndTamperedText) {
  Dirs d;
  const QString text = protectPassword("hunter2", d.keysA());
  ASSERT_FALSE(protectPassword("unrelated", d.keysB()).isEmpty());  // B has a key of its own
  EXPECT_FALSE(unprotectPassword(text, d.keysB()).has_value());
  QByteArray raw = QByteArray::fromBase64(text.toLatin1());
  // Flips one bit in the last byte and encodes again, so the text is still valid base64 and must
  // be refused for its content.
  raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
  EXPECT_FALSE(unprotectPassword(QString::fromLatin1(raw.toBase64()), d.keysA()).has_value());
  for (const char* notProtected : {"hunter2", "", "aGVsbG8=", "!!!"})
    EXPECT_FALSE(unprotectPassword(notProtected, d.keysA()).has_value()) << notProtected;
}

TEST(LandIni, SaveWritesNameAndProtectedPassword) {
  Dirs d;
  ASSERT_TRUE(saveAccount(d.ini(), "小明", "pw-1", d.keysA()));
  EXPECT_NE(storedPassword(d.ini()), "pw-1");
  const SavedAccount a = readAccount(d.ini(), d.keysA());
  EXPECT_EQ(a.name, "小明");
  EXPECT_EQ(a.password, "pw-1");
  EXPECT_FALSE(a.passwordWasPlain);
  // Another user's key cannot open it: the stored text is then all it sees.
  const SavedAccount b = readAccount(d.ini(), d.keysB());
  EXPECT_NE(b.password, "pw-1");
}

TEST(LandIni, PlainPasswordIsUsedOnceAndProtectedAtTheNextSave) {
  Dirs d;
  {
    // The inner scope destroys this QSettings, which writes the file out before readAccount()
    // opens it.
    QSettings s(d.ini(), QSettings::IniFormat);
    s.setValue("user/name", "old");
    s.setValue("user/password", "plain-pw");
  }
  const SavedAccount a = readAccount(d.ini(), d.keysA());
  EXPECT_EQ(a.password, "plain-pw");
  EXPECT_TRUE(a.passwordWasPlain);
  ASSERT_TRUE(saveAccount(d.ini(), a.name, a.password, d.keysA()));
  EXPECT_NE(storedPassword(d.ini()), "plain-pw");
  EXPECT_EQ(readAccount(d.ini(), d.keysA()).password, "plain-pw");
}

TEST(LandIni, MissingFileReadsEmpty) {
  Dirs d;
  const SavedAccount a = readAccount(d.tmp.filePath("none.ini"), d.keysA());
  EXPECT_TRUE(a.name.isEmpty());
  EXPECT_TRUE(a.password.isEmpty());
  EXPECT_FALSE(a.passwordWasPlain);
}

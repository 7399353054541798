/*
 * Encrypts a password with AES-256-GCM and opens it again. The protected bytes are a format byte,
 * a 12-byte nonce, the ciphertext and a 16-byte tag, joined and written as Base64. Both directions
 * must agree on that layout and on the format byte being authenticated along with the password.
 * The key is a file in the given folder: protecting creates it when needed, unprotecting only
 * reads it. Failures come back as an empty string when protecting and as nullopt when
 * unprotecting.
 */
#include "PasswordProtection.h"

#include <glog/logging.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// First byte of the protected bytes: lets a later format change tell its texts apart.
constexpr char kFormatVersion = 1;

QString keyPath(const QString& folder) { return folder + "/land.key"; }

// A missing, unreadable or wrong-sized file gives an empty array, so callers test only isEmpty().
// loadOrCreateKey then writes a new key, and texts protected under an earlier key no longer open.
QByteArray readKey(const QString& folder) {
  QFile f(keyPath(folder));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray key = f.readAll();
  return key.size() == kKeyBytes ? key : QByteArray();
}

// The user's key, made on first use with owner-only permissions.
QByteArray loadOrCreateKey(const QString& folder) {
  QByteArray key = readKey(folder);
  if (!key.isEmpty()) return key;
  if (!QDir().mkpath(folder)) return {};
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  key.resize(kKeyBytes);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1) return {};
  QSaveFile f(keyPath(folder));
  if (!f.open(QIODevice::WriteOnly)) return {};
  // Permissions are narrowed before the key bytes are written, so they do not sit in a file with
  // wider access. commit() then renames the finished file into place, so a failed write leaves no
  // partial key under the final name.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (f.write(key) != kKeyBytes || !f.commit()) return {};
  ::chmod(QFile::encodeName(keyPath(folder)).constData(), 0600);
  return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const QByteArray& a) {
  return reinterpret_cast<const unsigned char*>(a.constData());
}

}  // namespace

QString passwordKeyFolder() {
  // An XDG_CONFIG_HOME that is set but empty counts as unset.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.config";
  return base + "/PelMar";
}

QString protectPassword(const QString& password, const QString& keyFolder) {
  const QByteArray key = loadOrCreateKey(keyFolder);
  if (key.isEmpty()) {
    LOG(ERROR) << "cannot make the password key";
    return {};
  }
  const QByteArray plain = password.toUtf8();
  // GCM must not see the same nonce twice under one key, so each call draws a new one. Protecting
  // the same password twice therefore gives different texts.
  QByteArray nonce(kNonceBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1) return {};
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // GCM ciphertext is as long as its input, and the extra room takes the tag. An 8-byte password
  // fills 24 bytes here; with format byte and nonce that makes 37 bytes, or 52 Base64 characters.
  QByteArray cipher(plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(cipher.data());
  int len = 0, total = 0;
  const QByteArray header(1, kFormatVersion);
  // The nonce length has to be set before key and nonce are passed. The update with a null output
  // feeds the header as authenticated data: it is not encrypted, but changing it makes decryption
  // fail.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(header), header.size()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &len, bytes(plain), plain.size()) != 1) {
    return {};
  }
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), out + total, &len) != 1) return {};
  total += len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out + total) != 1) return {};
  cipher.resize(total + kTagBytes);
  return QString::fromLatin1((header + nonce + cipher).toBase64());
}

std::optional<QString> unprotectPassword(const QString& protectedText, const QString& keyFolder) {
  const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
      protectedText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // The shortest valid input is 1 + 12 + 16 = 29 bytes, an empty password. The size test comes
  // first so that at(0) has a byte to read.
  if (!decoded || decoded.decoded.size() < 1 + kNonceBytes + kTagBytes ||
      decoded.decoded.at(0) != kFormatVersion) {
    return std::nullopt;
  }
  // Uses readKey, not loadOrCreateKey: a newly made key could not open an existing text.
  const QByteArray key = readKey(keyFolder);
  if (key.isEmpty()) return std::nullopt;
  const QByteArray& all = decoded.decoded;
  const QByteArray header = all.left(1);
  const QByteArray nonce = all.mid(1, kNonceBytes);
  const QByteArray body = all.mid(1 + kNonceBytes);
  const QByteArray cipher = body.left(body.size() - kTagBytes);
  QByteArray tag = body.right(kTagBytes);
  QByteArray plain(cipher.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int len = 0;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(header), header.size()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &len, bytes(cipher), cipher.size()) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1) {
    return std::nullopt;
  }
  int finalLen = 0;
  // The tag is checked here. Until this succeeds the bytes in plain are unverified, so nothing of
  // them is returned on failure.
  if (EVP_DecryptFinal_ex(ctx.get(), out + len, &finalLen) != 1) return std::nullopt;
  plain.resize(len + finalLen);
  return QString::fromUtf8(plain);
}

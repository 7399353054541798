/*
 * Stores and loads one account in an INI file, with the password passing through protection on the
 * way in and out.
 */
#include "LandIni.h"

#include <QCoreApplication>
#include <QSettings>

QString landIniPath() { return QCoreApplication::applicationDirPath() + "/../land.ini"; }

bool saveAccount(const QString& path, const QString& name, const QString& password,
                 const QString& keyFolder) {
  const QString protectedText = protectPassword(password, keyFolder);
  if (protectedText.isEmpty()) return false;  // never fall back to storing it in the clear
  QSettings ini(path, QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  ini.setValue("user/name", name);
  ini.setValue("user/password", protectedText);
  // Forces the write now, so that status() reports its outcome; otherwise it would happen after
  // the result was already computed.
  ini.sync();
  return ini.status() == QSettings::NoError;
}

SavedAccount readAccount(const QString& path, const QString& keyFolder) {
  QSettings ini(path, QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  SavedAccount account;
  account.name = ini.value("user/name").toString();
  const QString stored = ini.value("user/password").toString();
  if (const auto plain = unprotectPassword(stored, keyFolder)) {
    account.password = *plain;
  } else {
    account.password = stored;
    // An empty or absent value is not flagged, so there is nothing to protect again.
    account.passwordWasPlain = !stored.isEmpty();
  }
  return account;
}

#pragma once
// land.ini: the saved account (user/name) and its password, protected at rest (user/password).
#include <QString>

#include "PasswordProtection.h"

struct SavedAccount {
  QString name;
  QString password;               // usable password text
  bool passwordWasPlain = false;  // the file held it unprotected; the next save protects it
};

// The program's folder + "/../land.ini".
QString landIniPath();

// Replaces both keys; the password is written protected. False when the file was not written.
bool saveAccount(const QString& path, const QString& name, const QString& password,
                 const QString& keyFolder = passwordKeyFolder());

// Both keys; a password value that is not protected text of this user is taken as it is.
SavedAccount readAccount(const QString& path, const QString& keyFolder = passwordKeyFolder());

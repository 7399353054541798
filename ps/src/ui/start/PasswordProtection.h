#pragma once
// The saved login password is kept protected at rest: AES-256-GCM under a random key of the
// current user (in $XDG_CONFIG_HOME/PelMar, readable by that user only), as Base64 text. Only
// the same user on the same machine reads it back.
#include <QString>
#include <optional>

// Folder of the per-user key: $XDG_CONFIG_HOME/PelMar, else ~/.config/PelMar.
QString passwordKeyFolder();

// Protected Base64 text of the password; empty when no key could be made or stored.
QString protectPassword(const QString& password, const QString& keyFolder = passwordKeyFolder());

// The password inside protected text, or nullopt when the text is not protected text that this
// user's key opens (for example a password written without protection).
std::optional<QString> unprotectPassword(const QString& protectedText,
                                         const QString& keyFolder = passwordKeyFolder());

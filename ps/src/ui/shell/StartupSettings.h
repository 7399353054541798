#pragma once
// Start-up values read from the installation's files, and the font set-up.
#include <QString>
#include <QStringList>

// "V" + Pelmar/last_failed_version of the versioninfo.ini at path (groups and keys matched
// without regard to case); empty, with an error logged, when the file is missing.
QString readVersionText(const QString& versionInfoPath);

// Installed families that stand in for "Microsoft YaHei UI" and "微软雅黑", best first.
QStringList cjkFontSubstitutes();

// Substitutes the Windows UI font names by an installed CJK font; call before any widget.
void substituteWindowsFonts();

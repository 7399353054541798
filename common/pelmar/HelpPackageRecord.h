#pragma once
// markdown.ini in the updater folder: key markdown/version holds the number of the help-page
// package unpacked there.
#include <QString>

namespace pelmar {

// The stored number; 0 when the file or key is missing or the value is not a decimal number.
int readHelpPackageNumber(const QString& markdownIniPath);

// Stores `number`; true once it is on disk.
bool writeHelpPackageNumber(const QString& markdownIniPath, int number);

// The number of a help folder key such as PELMAR/testEnvironment/MN_7: the second "_" field of
// the third "/" field; 0 when it is not a number.
int helpPackageNumberOf(const QString& folderKey);

}  // namespace pelmar

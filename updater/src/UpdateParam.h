#pragma once
// Start parameters of the updater, recorded by main.
#include <QString>
#include <QStringList>

struct UpdateParam {
  QString appName;  // "Update_PelMar"
  QString spare;
  QStringList args;  // command-line arguments after the program path, passed on unchanged
};

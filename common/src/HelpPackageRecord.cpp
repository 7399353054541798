/*
 * Keeps a help package number in an ini file and reads such a number out of a bucket folder key.
 * Text that is no decimal number counts as 0.
 */
#include "pelmar/HelpPackageRecord.h"

#include <QSettings>
#include <QStringList>

namespace pelmar {
namespace {
const QString kVersionKey = QStringLiteral("markdown/version");

int decimal(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  return ok ? n : 0;
}
}  // namespace

int readHelpPackageNumber(const QString& markdownIniPath) {
  QSettings settings(markdownIniPath, QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  return decimal(settings.value(kVersionKey).toString());
}

bool writeHelpPackageNumber(const QString& markdownIniPath, int number) {
  QSettings settings(markdownIniPath, QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  settings.setValue(kVersionKey, number);
  settings.sync();
  return settings.status() == QSettings::NoError;
}

// "PELMAR/testEnvironment/MN_12/" has "MN_12" as part 2, whose part 1 is "12", giving 12. A
// missing part reads as empty text and gives 0.
int helpPackageNumberOf(const QString& folderKey) {
  const QString folder = folderKey.split(QLatin1Char('/'), Qt::KeepEmptyParts).value(2);
  return decimal(folder.split(QLatin1Char('_'), Qt::KeepEmptyParts).value(1));
}

}  // namespace pelmar

/*
 * Checks and takes apart dotted version strings as text, never turning a field into a number.
 * Splits keep empty parts, so field counts and positions follow the dots. One trailing kind letter
 * has to come off before the strict digit check.
 */
#include "pelmar/VersionText.h"

#include <QStringList>

namespace pelmar {

bool versionLess(const QString& a, const QString& b) {
  // QString ordering compares UTF-16 code units; that is the rule both programs share.
  return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

bool hasThreeFields(const QString& version) {
  return version.split(QLatin1Char('.'), Qt::KeepEmptyParts).size() == 3;
}

bool isPlainVersionName(const QString& text) {
  QString version = text;
  // Only one letter is dropped: "1.4.002r" passes, while "1.4.002ri" keeps its r and fails.
  if (version.endsWith(QLatin1Char('r')) || version.endsWith(QLatin1Char('i'))) version.chop(1);
  return isVersionName(version);
}

bool isVersionName(const QString& version) {
  const QStringList fields = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
  if (fields.size() != 3) return false;
  for (const QString& field : fields) {
    // The digit loop would accept an empty field, as in "1..3".
    if (field.isEmpty()) return false;
    for (const QChar c : field)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

QString versionField(const QString& version, int index) {
  const QStringList fields = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
  if (index < 0 || index >= fields.size()) return QString();
  return fields.at(index);
}

QString stripKindLetters(const QString& folder) {
  QString v = folder;
  v.remove(QLatin1Char('r'));
  v.remove(QLatin1Char('i'));
  return v;
}

}  // namespace pelmar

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

/*
 * Reads a version text from an INI file and maps two Windows font names to installed CJK families.
 * The two jobs share no state; substituteWindowsFonts gets its list from cjkFontSubstitutes.
 */
#include "StartupSettings.h"

#include <glog/logging.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QSettings>
#include <QTextCodec>

namespace {

// The name as the file spells it, matching `wanted` without regard to case.
QString findCaseInsensitive(const QStringList& names, const QString& wanted) {
  // The first match in list order wins; a null string means none, which the caller tests with
  // isEmpty.
  for (const QString& name : names) {
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
  }
  return QString();
}

}  // namespace

QString readVersionText(const QString& versionInfoPath) {
  if (!QFile::exists(versionInfoPath)) {
    LOG(ERROR) << "There isn't versioninfo.ini !";
    return QString();
  }
  QSettings settings(versionInfoPath, QSettings::IniFormat);
  settings.setIniCodec(QTextCodec::codecForName("UTF-8"));
  QString version;
  // QSettings treats INI keys as case-sensitive on Linux, so the spelling found in the file is
  // used for the lookup.
  const QString group = findCaseInsensitive(settings.childGroups(), QStringLiteral("Pelmar"));
  if (!group.isEmpty()) {
    settings.beginGroup(group);
    const QString key =
        findCaseInsensitive(settings.childKeys(), QStringLiteral("last_failed_version"));
    if (!key.isEmpty()) version = settings.value(key).toString();
    settings.endGroup();
  }
  // A file without the group or key still gives "V" alone, unlike a missing file.
  return QStringLiteral("V") + version;
}

QStringList cjkFontSubstitutes() {
  static const char* const preferred[] = {"Noto Sans CJK SC",    "Noto Sans SC",
                                          "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                                          "Source Han Sans SC",  "Noto Sans CJK TC"};
  // QFontDatabase needs the application object to exist already.
  const QStringList installed = QFontDatabase().families();
  QStringList found;
  // Walking the preferred list, not the installed one, keeps the result in order of preference.
  for (const char* family : preferred) {
    if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive))
      found << QString::fromLatin1(family);
  }
  return found;
}

void substituteWindowsFonts() {
  const QStringList substitutes = cjkFontSubstitutes();
  if (substitutes.isEmpty()) return;
  QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei UI"), substitutes);
  QFont::insertSubstitutions(QStringLiteral("微软雅黑"), substitutes);
}

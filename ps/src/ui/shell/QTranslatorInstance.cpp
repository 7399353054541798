/*
 * Loads the translation named by an INI setting into one shared translator. Both load functions
 * get the path from translationIniPath, the language from readLanguageType and the resource name
 * from translationFile. Separate mutexes guard the translator pointer and the cached path; they
 * cover creation and release, not later use of the translator. Installing happens in
 * loadTranslator alone, so reloadTranslator relies on an earlier successful load.
 */
#include "QTranslatorInstance.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTextCodec>
#include <memory>
#include <mutex>

namespace {

std::mutex g_translatorMutex;
QTranslatorInstance* g_translator = nullptr;
std::mutex g_pathMutex;
std::unique_ptr<QString> g_translationIniPath;

const char kLanguageKey[] = "Language/type";

QString translationFile(const QByteArray& type) {
  // "PelMar_KR" becomes ":/translations/translations/PelMar_KR.qm", a path inside the Qt
  // resources.
  return QStringLiteral(":/translations/translations/") + QString::fromLocal8Bit(type) +
         QStringLiteral(".qm");
}

// Without a codec, QSettings writes non-ASCII characters of an INI file as escape sequences.
// Reader and writer both call this before touching a value, so they agree on the encoding.
void useUtf8(QSettings& settings) { settings.setIniCodec(QTextCodec::codecForName("UTF-8")); }

}  // namespace

QTranslatorInstance* QTranslatorInstance::getInstance() {
  std::lock_guard<std::mutex> lock(g_translatorMutex);
  if (!g_translator) g_translator = new QTranslatorInstance();
  return g_translator;
}

void QTranslatorInstance::releaseInstance() {
  std::lock_guard<std::mutex> lock(g_translatorMutex);
  delete g_translator;  // QTranslator's destructor removes it from the application
  // Lets a later getInstance build a new translator, which has to be installed again. Pointers
  // handed out before the release are dangling from here on.
  g_translator = nullptr;
}

QString translationIniPath() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  if (!g_translationIniPath) {
    g_translationIniPath = std::make_unique<QString>(QCoreApplication::applicationDirPath() +
                                                     QStringLiteral("/translation.ini"));
  }
  // Returned as a copy made under the lock, so a later release cannot invalidate the caller's
  // string.
  return *g_translationIniPath;
}

void releaseTranslationIniPath() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_translationIniPath.reset();
}

QByteArray languageTypeForLocale(QLocale::Language language) {
  switch (language) {
    case QLocale::Chinese:
      return "PelMar_CH";
    case QLocale::Korean:
      return "PelMar_KR";
    default:
      return "PelMar_EN";
  }
}

QByteArray readLanguageType(const QString& path) {
  // Only a missing file brings in the locale default; an existing file without the key gives an
  // empty type.
  if (QFile::exists(path)) {
    QSettings settings(path, QSettings::IniFormat);
    useUtf8(settings);
    return settings.value(kLanguageKey).toString().toLocal8Bit();
  }
  const QByteArray type = languageTypeForLocale(QLocale::system().language());
  writeLanguageType(path, type);
  return type;
}

void writeLanguageType(const QString& path, const QByteArray& type) {
  QSettings settings(path, QSettings::IniFormat);
  useUtf8(settings);
  settings.setValue(kLanguageKey, QString::fromLocal8Bit(type));
  settings.sync();
}

void loadTranslator(QTranslatorInstance* translator, QApplication* app) {
  const QByteArray type = readLanguageType(translationIniPath());
  if (translator->load(translationFile(type))) app->installTranslator(translator);
}

void reloadTranslator(QTranslatorInstance* translator) {
  const QByteArray type = readLanguageType(translationIniPath());
  translator->load(translationFile(type));  // a failed load leaves it empty: source texts show
}

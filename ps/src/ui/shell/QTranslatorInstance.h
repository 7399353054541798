#pragma once
// The process-wide translator and the language setting in translation.ini.
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QTranslator>

class QApplication;

class QTranslatorInstance : public QTranslator {
  Q_OBJECT

 public:
  // The one translator of the process, created on the first call (no parent).
  static QTranslatorInstance* getInstance();
  // Deletes the translator; the application stops using it.
  static void releaseInstance();

 private:
  QTranslatorInstance() = default;
};

// Application folder + "/translation.ini", built on the first call.
QString translationIniPath();
void releaseTranslationIniPath();

// Translation base name for a system language: Chinese "PelMar_CH", Korean "PelMar_KR",
// any other "PelMar_EN".
QByteArray languageTypeForLocale(QLocale::Language language);

// "Language/type" of the file; when the file does not exist, the default of the system locale,
// which is written into a new file.
QByteArray readLanguageType(const QString& path);
void writeLanguageType(const QString& path, const QByteArray& type);

// Start-up load: installs the translator only when the file of the language loads.
void loadTranslator(QTranslatorInstance* translator, QApplication* app);
// Run-time reload after a language change: loads into the (installed) translator again.
void reloadTranslator(QTranslatorInstance* translator);

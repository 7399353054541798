// The translator singleton and translation.ini: defaults by locale, loads and reloads.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "QTranslatorInstance.h"

namespace {

// Asks the application rather than one translator object, so the answer depends on what is
// installed. With no match Qt returns the source text, which the tests use as the sign that
// nothing is loaded or installed.
QString text(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

// Writes the raw text, bypassing writeLanguageType(), so a test decides the exact bytes of the
// file.
void writeIni(const QString& content) {
  QFile f(translationIniPath());
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content.toUtf8());
}

// A missing file and an empty one both give an empty string.
QString iniContent() {
  QFile f(translationIniPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The Chinese source text is itself the lookup key, so it must match the translation files
// character for character.
const char kNetwork[] = "网路链接失败，请检查网络";

}  // namespace

// The tests share two pieces of process-wide state, the translator singleton and the ini file
// beside the program. init() clears both, so no test relies on what an earlier one left behind.
class TranslatorTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this before every test function and also before every data row.
  void init() {
    QFile::remove(translationIniPath());
    QTranslatorInstance::releaseInstance();
  }
  // The path is released last, because removing the file still asks for it.
  void cleanupTestCase() {
    QFile::remove(translationIniPath());
    QTranslatorInstance::releaseInstance();
    releaseTranslationIniPath();
  }

  void pathIsBesideTheProgram() {
    QCOMPARE(translationIniPath(), QCoreApplication::applicationDirPath() + "/translation.ini");
    // The path must come out the same when it is asked for again after a release.
    releaseTranslationIniPath();
    QCOMPARE(translationIniPath(), QCoreApplication::applicationDirPath() + "/translation.ini");
  }

  void singletonIsOneObjectUntilReleased() {
    QTranslatorInstance* a = QTranslatorInstance::getInstance();
    QCOMPARE(QTranslatorInstance::getInstance(), a);
    QTranslatorInstance::releaseInstance();
    // The new pointer is not compared with the old one: the allocator may hand out the same
    // address again.
    QVERIFY(QTranslatorInstance::getInstance() != nullptr);
  }

  // First start: the system locale picks the language and translation.ini is written.
  void defaultFollowsTheSystemLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Chinese") << "zh_CN.UTF-8"
                             << "PelMar_CH";
    QTest::newRow("Korean") << "ko_KR.UTF-8"
                            << "PelMar_KR";
    // German and Japanese have no type of their own here and fall back to English.
    QTest::newRow("German") << "de_DE.UTF-8"
                            << "PelMar_EN";
    QTest::newRow("Japanese") << "ja_JP.UTF-8"
                              << "PelMar_EN";
  }
  // The system locale comes from the environment of a process, so each row runs a probe program
  // with its own variables instead of changing this process.
  void defaultFollowsTheSystemLocale() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // The folder is new, so the file does not exist yet and the probe goes through a first start.
    const QString ini = dir.path() + "/translation.ini";
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Left over from the caller's session, these two could name another language than the row
    // does.
    env.remove("LANGUAGE");
    env.remove("LC_MESSAGES");
    env.insert("LANG", locale);
    env.insert("LC_ALL", locale);
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(PELMAR_CHILDREN_DIR "/pelmar_language_probe"), {ini});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()).trimmed(), expected);
    // The probe's printed answer is not enough: the same type must also have been stored in the
    // file.
    QSettings written(ini, QSettings::IniFormat);
    QCOMPARE(written.value("Language/type").toString(), expected);
  }

  void mapsLanguagesToTypes() {
    QCOMPARE(languageTypeForLocale(QLocale::Chinese), QByteArray("PelMar_CH"));
    QCOMPARE(languageTypeForLocale(QLocale::Korean), QByteArray("PelMar_KR"));
    QCOMPARE(languageTypeForLocale(QLocale::German), QByteArray("PelMar_EN"));
    QCOMPARE(languageTypeForLocale(QLocale::English), QByteArray("PelMar_EN"));
  }

  // An existing file always wins, even with an empty value, and is left unchanged.
  void existingFileWins() {
    writeIni("[Language]\ntype=\n");
    QCOMPARE(readLanguageType(translationIniPath()), QByteArray());
    QCOMPARE(iniContent(), QString("[Language]\ntype=\n"));
    // A missing section reads the same as an empty value, and no default is added to the file.
    writeIni("[Other]\nx=1\n");
    QCOMPARE(readLanguageType(translationIniPath()), QByteArray());
    QCOMPARE(iniContent(), QString("[Other]\nx=1\n"));
  }

  void writeThenRead() {
    writeLanguageType(translationIniPath(), "PelMar_KR");
    QCOMPARE(readLanguageType(translationIniPath()), QByteArray("PelMar_KR"));
    // The second write must replace the first value, not merely add to the file.
    writeLanguageType(translationIniPath(), "PelMar_EN");
    QCOMPARE(readLanguageType(translationIniPath()), QByteArray("PelMar_EN"));
  }

  void loadInstallsAndReloadSwitches() {
    writeLanguageType(translationIniPath(), "PelMar_EN");
    loadTranslator(QTranslatorInstance::getInstance(), qApp);
    QCOMPARE(text("QObject", kNetwork),
             QString("Network connection failed, please check the network"));
    QCOMPARE(text("MainSettingDialog", "邮箱："), QString("E-Mail:"));

    writeLanguageType(translationIniPath(), "PelMar_KR");
    // The same object is still installed in the application, so refilling it is enough to change
    // the texts.
    reloadTranslator(QTranslatorInstance::getInstance());
    QCOMPARE(text("GeneralSettingDialog", "是否同意将软件使用过程中错误信息发回、以便软件改进"),
             QString("소프트웨어를개선하기위해소프트웨어오류를반환하는데동의하는지여부"));

    // A failed reload empties the translator: the source texts show.
    writeLanguageType(translationIniPath(), "PelMar_XX");
    reloadTranslator(QTranslatorInstance::getInstance());
    QCOMPARE(text("QObject", kNetwork), QString(kNetwork));

    // Releasing the translator while it is installed: every text is the source again.
    writeLanguageType(translationIniPath(), "PelMar_EN");
    reloadTranslator(QTranslatorInstance::getInstance());
    // Proves that English is really active; otherwise the check after the release could pass
    // without any translation having been loaded.
    QVERIFY(text("QObject", kNetwork) != QString(kNetwork));
    QTranslatorInstance::releaseInstance();
    QCOMPARE(text("QObject", kNetwork), QString(kNetwork));
  }

  // A translator whose first load fails is not installed, and a later reload only fills the
  // object. The texts therefore stay in the source language, Chinese, although the translator is
  // no longer empty.
  void failedFirstLoadStaysChineseAfterReload() {
    writeLanguageType(translationIniPath(), "PelMar_XX");
    loadTranslator(QTranslatorInstance::getInstance(), qApp);
    QVERIFY(QTranslatorInstance::getInstance()->isEmpty());
    writeLanguageType(translationIniPath(), "PelMar_EN");
    reloadTranslator(QTranslatorInstance::getInstance());
    QVERIFY(!QTranslatorInstance::getInstance()->isEmpty());  // loaded, but never installed
    QCOMPARE(text("QObject", kNetwork), QString(kNetwork));
  }

  // The Chinese file is the identity but for these four messages.
  void chineseDiffersInFourMessages_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("consent") << "GeneralSettingDialog"
                             << "是否同意将软件使用过程中错误信息发回、以便软件改进"
                             << "是否同意将软件错误发回，以便软件进一步改进";
    QTest::newRow("address") << "MainSettingDialog"
                             << "地址："
                             << "地址:";
    QTest::newRow("mail") << "MainSettingDialog"
                          << "邮箱："
                          << "邮箱:";
    QTest::newRow("network") << "QObject" << kNetwork << "网络链接失败，请检查网络";
  }
  // Asks a local translator directly, without installing it. QTranslator returns an empty string
  // for a message it lacks, so a missing entry fails here instead of passing as the source text.
  void chineseDiffersInFourMessages() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QTranslator ch;
    QVERIFY(ch.load(":/translations/translations/PelMar_CH.qm"));
    QCOMPARE(ch.translate(context.toUtf8(), source.toUtf8()), expected);
  }
};

QTEST_MAIN(TranslatorTest)
#include "TranslatorTest.moc"

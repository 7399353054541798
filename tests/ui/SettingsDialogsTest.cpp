// The settings dialog (consent, watermark, language, online test) and the information dialog.
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "DialogAnswers.h"
#include "GeneralSettingDialog.h"
#include "MainSettingDialog.h"
#include "NetworkState.h"
#include "QTranslatorInstance.h"
#include "StartDialogsSupport.h"
#include "WidgetTestSupport.h"

using namespace start_test;
using pelmar::test::ModalAnswerer;
using pelmar::test::quietUpdateCheck;

namespace {
// Operates the settings and information dialogs through their widgets and checks what they show
// and what they leave in the ini files. Those files, beside the test program and in its parent
// folder, are the state shared with the dialogs: init deletes them and goes back to Chinese before
// each test. A test therefore writes its own files and language before it constructs a dialog,
// because the dialogs read them while being built. The machine's online state and the ping program
// are replaced for the whole run, and cleanupTestCase undoes both.
QString waterMarkIni() { return appDir() + "/waterMark.ini"; }
QString readWaterMark() {
  QSettings ini(waterMarkIni(), QSettings::IniFormat);
  // Without a codec, Qt 5 reads ini text as Latin-1, and the Chinese watermarks would not compare
  // equal.
  ini.setIniCodec("UTF-8");
  return ini.value("WaterMark/name").toString();
}
// Gives the stored language, which can differ from the one the translator has loaded.
QByteArray languageInIni() { return readLanguageType(translationIniPath()); }
}  // namespace

class SettingsDialogsTest : public QObject {
  Q_OBJECT
  bool online_ = false;
  // PATH as it was before the fake programs were put in front of it.
  QString oldPath_;

 private slots:
  void initTestCase() {
    quietUpdateCheck();
    // The probe reads online_ at each call, so a test changes the answer by setting the field. It
    // holds this, so it must be removed before the object goes away.
    setMachineOnlineProbe([this] { return online_; });
    oldPath_ = qEnvironmentVariable("PATH");
    // The folder of fakes comes first, so "ping" resolves to the fake. PELMAR_SOURCE_DIR has to be
    // set for the path to be right.
    qputenv("PATH",
            (qEnvironmentVariable("PELMAR_SOURCE_DIR") + "/tests/fakes/bin:" + oldPath_).toUtf8());
    // One shared translator is installed once; later language changes reload that same instance.
    QApplication::installTranslator(QTranslatorInstance::getInstance());
  }
  void init() {
    removeProgramFiles();
    online_ = false;
    // Must follow removeProgramFiles, which deletes translation.ini too, and come before the
    // reload, which picks up the stored language.
    writeLanguageType(translationIniPath(), "PelMar_CH");
    reloadTranslator(QTranslatorInstance::getInstance());
  }
  void cleanupTestCase() {
    removeProgramFiles();
    setMachineOnlineProbe({});
    qputenv("PATH", oldPath_.toUtf8());
  }

  // ---- settings dialog ----

  void opensOnTheGeneralPageWithYesChecked() {
    GeneralSettingDialog d;
    QCOMPARE(d.ui.stackedWidget->currentIndex(), 0);
    QVERIFY(d.ui.Btn_normal->isChecked());
    QVERIFY(d.ui.checkBox_yes->isChecked());
    QVERIFY(!d.ui.checkBox_no->isChecked());
    QVERIFY(d.errorReportConsent);
    QCOMPARE(d.ui.stackedWidget_2->currentIndex(), 0);
    d.ui.Btn_language->click();
    QCOMPARE(d.ui.stackedWidget->currentIndex(), 2);
    d.ui.Btn_updateCheck->click();
    QCOMPARE(d.ui.stackedWidget->currentIndex(), 1);
  }

  void consentBoxes() {
    GeneralSettingDialog d;
    d.ui.checkBox_yes->setChecked(false);
    QVERIFY(!d.ui.checkBox_yes->isChecked() && !d.ui.checkBox_no->isChecked());
    // Clearing a box alone does not change the consent, even with both boxes empty; only ticking
    // one does.
    QVERIFY(d.errorReportConsent);
    d.ui.checkBox_no->setChecked(true);
    QVERIFY(!d.ui.checkBox_yes->isChecked());
    QVERIFY(!d.errorReportConsent);
    d.ui.checkBox_yes->setChecked(true);
    QVERIFY(!d.ui.checkBox_no->isChecked());
    QVERIFY(d.errorReportConsent);
  }

  void missingWaterMarkIsCreatedInTheLanguageInForce_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("CH") << QByteArray("PelMar_CH") << "仅供参考";
    QTest::newRow("EN") << QByteArray("PelMar_EN") << "for reference only";
  }
  // Constructing the dialog is what creates the file, so the language has to be stored and loaded
  // first. The text is checked both on screen and on disk.
  void missingWaterMarkIsCreatedInTheLanguageInForce() {
    QFETCH(QByteArray, language);
    QFETCH(QString, text);
    writeLanguageType(translationIniPath(), language);
    reloadTranslator(QTranslatorInstance::getInstance());
    GeneralSettingDialog d;
    QCOMPARE(d.ui.lineEdit->text(), text);
    QCOMPARE(readWaterMark(), text);
    QVERIFY(d.ui.lineEdit->isReadOnly());
  }

  // The default text depends on the file being absent, not the key: a file that lacks the key
  // gives an empty field and keeps its bytes.
  void existingFileWithoutTheKeyStaysUnchanged() {
    QVERIFY(writeFile(waterMarkIni(), "[Other]\nx=1\n"));
    GeneralSettingDialog d;
    QCOMPARE(d.ui.lineEdit->text(), QString());
    QFile f(waterMarkIni());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[Other]\nx=1\n"));
  }

  // One button does both steps: the first click opens the field for editing, the second stores the
  // text and locks it again. Its caption names the next step.
  void watermarkEditWritesAtConfirm() {
    GeneralSettingDialog d;
    QCOMPARE(d.ui.Btn_mark->text(), QString("修改"));
    d.ui.Btn_mark->click();
    QVERIFY(!d.ui.lineEdit->isReadOnly());
    QCOMPARE(d.ui.Btn_mark->text(), QString("确认"));
    d.ui.lineEdit->clear();
    QTest::keyClicks(d.ui.lineEdit, "Pel Mar");  // the space is refused
    QCOMPARE(d.ui.lineEdit->text(), QString("PelMar"));
    // Six characters are already there, so of these 120 only 94 fit before the limit of 100.
    QTest::keyClicks(d.ui.lineEdit, QString(120, 'w'));
    QCOMPARE(d.ui.lineEdit->text().size(), 100);
    d.ui.lineEdit->setText("珀玛水印");
    d.ui.Btn_mark->click();
    QCOMPARE(readWaterMark(), QString("珀玛水印"));
    QVERIFY(d.ui.lineEdit->isReadOnly());
    QCOMPARE(d.ui.Btn_mark->text(), QString("修改"));
  }

  void emptyWatermarkIsRefusedWithAMessage() {
    GeneralSettingDialog d;
    d.ui.Btn_mark->click();
    d.ui.lineEdit->clear();
    // Has to exist before the click, because the message box blocks inside click() until something
    // answers it.
    ModalAnswerer answerer;
    d.ui.Btn_mark->click();
    QCOMPARE(answerer.texts, QStringList{"水印不能为空"});
    // The file still holds the default written when the dialog was built, and the field stays open
    // for another try.
    QCOMPARE(readWaterMark(), QString("仅供参考"));
    QVERIFY(!d.ui.lineEdit->isReadOnly());
  }

  void preselectionRunsNoSwitch() {
    // The translator is not reloaded here, so the preselected item, index 2 for Korean, follows
    // the stored value and not the loaded translation.
    writeLanguageType(translationIniPath(), "PelMar_KR");
    GeneralSettingDialog d;
    QSignalSpy changed(&d, &GeneralSettingDialog::sigChangeLanguage);
    QCOMPARE(d.ui.comboBox->currentIndex(), 2);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(languageInIni(), QByteArray("PelMar_KR"));
  }

  void pickingALanguageWritesLoadsAndSignals() {
    GeneralSettingDialog d;
    QSignalSpy changed(&d, &GeneralSettingDialog::sigChangeLanguage);
    d.ui.comboBox->setCurrentIndex(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(languageInIni(), QByteArray("PelMar_EN"));
    QCOMPARE(d.ui.label_name->text(), QString("Settings"));
    // The retranslation keeps the picked item selected.
    QCOMPARE(d.ui.comboBox->currentIndex(), 1);
    // Offline: the version labels are rebuilt with the offline texts.
    QCOMPARE(d.ui.label_NewVerNum->text(), QString("No new version found"));
    d.ui.comboBox->setCurrentIndex(1);  // the current item again: nothing
    QCOMPARE(changed.count(), 1);
    d.ui.comboBox->setCurrentIndex(0);
    QCOMPARE(languageInIni(), QByteArray("PelMar_CH"));
    QCOMPARE(d.ui.label_name->text(), QString("设置珀玛"));
  }

  // The caption goes back to "Change" while the field stays editable, so the caption does not tell
  // whether editing is open.
  void languageSwitchWhileEditingResetsTheButtonOnly() {
    GeneralSettingDialog d;
    d.ui.Btn_mark->click();
    d.ui.comboBox->setCurrentIndex(1);
    QCOMPARE(d.ui.Btn_mark->text(), QString("Change"));
    QVERIFY(!d.ui.lineEdit->isReadOnly());
  }

  void followTheSystemStoresTheSystemLanguage() {
    GeneralSettingDialog d;
    QSignalSpy changed(&d, &GeneralSettingDialog::sigChangeLanguage);
    d.ui.comboBox->setCurrentIndex(3);
    QCOMPARE(changed.count(), 1);
    // The resolved language is stored, not a mark for "follow the system", so a later dialog
    // preselects that language itself.
    const QByteArray expected = languageTypeForLocale(QLocale::system().language());
    QCOMPARE(languageInIni(), expected);
    // These checks hold only where the system locale is Korean, so the environment has to ask for
    // them.
    if (qEnvironmentVariableIsSet("PELMAR_EXPECT_KOREAN")) {
      QCOMPARE(QLocale::system().language(), QLocale::Korean);
      QCOMPARE(languageInIni(), QByteArray("PelMar_KR"));
      QCOMPARE(d.ui.label_name->text(), QString("설치"));
      GeneralSettingDialog next;
      QCOMPARE(next.ui.comboBox->currentText(), QString("한국어"));
    }
  }

  void onlineTest_data() {
    QTest::addColumn<bool>("platformOnline");
    QTest::addColumn<QString>("pingMode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("online");
    QTest::newRow("reply") << true << "reply"
                           << "probe.example" << true;
    QTest::newRow("windows reply") << true << "upper"
                                   << "probe.example" << true;
    QTest::newRow("no reply") << true << "timeout"
                              << "probe.example" << false;
    QTest::newRow("platform offline") << false << "reply"
                                      << "probe.example" << false;
    QTest::newRow("option host") << true << "reply"
                                 << "-f" << false;
    QTest::newRow("no host") << true << "reply"
                             << "" << false;
  }
  // Being online takes three things: the platform probe says so, the host is usable, and ping gets
  // a reply. A host such as "-f" would be taken for a ping option, so it counts as offline without
  // a run.
  void onlineTest() {
    QFETCH(bool, platformOnline);
    QFETCH(QString, pingMode);
    QFETCH(QString, host);
    QFETCH(bool, online);
    QTemporaryDir tmp;
    const QString pingLog = tmp.filePath("ping.log");
    // Set before the dialog is built, since the online test runs in its constructor and the fake
    // ping inherits the environment.
    qputenv("FAKE_PING_MODE", pingMode.toUtf8());
    qputenv("FAKE_PING_LOG", pingLog.toUtf8());
    QVERIFY(writeFile(appDir() + "/service.ini",
                      ("[service]\nonline_test_host=" + host + "\n").toUtf8()));
    online_ = platformOnline;
    GeneralSettingDialog d;
    QCOMPARE(d.online, online);
    // The bucket name is filled in only when the test succeeds.
    QCOMPARE(d.bucketName, online ? std::string("software-update-bucket") : std::string());
    // The host never reaches ping as an option, and offline platforms run no ping at all.
    QFile log(pingLog);
    // The log's existence shows whether ping ran at all; the folder is new for each row, so no
    // earlier run can count.
    const bool ran = log.open(QIODevice::ReadOnly);
    QCOMPARE(ran, platformOnline && !host.isEmpty() && !host.startsWith('-'));
    // The whole command line is compared, for example "-c 2 -W 1 probe.example": two requests, one
    // second of waiting.
    if (ran) QCOMPARE(log.readAll().trimmed(), ("-c 2 -W 1 " + host).toUtf8());
    qunsetenv("FAKE_PING_MODE");
    qunsetenv("FAKE_PING_LOG");
  }

  void escapeDoesNothingButtonsClose() {
    GeneralSettingDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Escape would normally reject a QDialog; this dialog ignores it and closes through its
    // buttons.
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    d.ui.BtnOk->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    GeneralSettingDialog e;
    e.show();
    e.ui.BtnClose->click();
    QCOMPARE(e.result(), int(QDialog::Rejected));
  }

  // ---- information dialog ----

  void informationPages_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    QTest::newRow("contact") << 1 << "联系我们"
                             << "page_call";
    QTest::newRow("update") << 2 << "版本更新"
                            << "page_update";
    QTest::newRow("about") << 3 << "关于珀玛"
                           << "page_about";
    // A type outside 1 to 3 falls back to the contact page, with an empty title.
    QTest::newRow("other") << 7 << ""
                           << "page_call";
  }
  void informationPages() {
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, page);
    MainSettingDialog d(type);
    QCOMPARE(d.ui.label_name->text(), title);
    QCOMPARE(d.ui.stackedWidget->currentWidget()->objectName(), page);
    QCOMPARE(d.ui.stackedWidget_2->currentWidget(), d.ui.page_bar);
  }

  void aboutPageShowsVersionAndNotes_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("record");
    const QByteArray asWritten = "[PelMar]\ncurrent_version=1.2.3\n";
    QTest::newRow("CH") << QByteArray("PelMar_CH") << "当前版本：" << asWritten;
    QTest::newRow("EN") << QByteArray("PelMar_EN") << "Current version:" << asWritten;
    // The record's group and keys match without regard to case, as everywhere else.
    QTest::newRow("Pelmar") << QByteArray("PelMar_CH") << "当前版本："
                            << QByteArray("[Pelmar]\ncurrent_version=1.2.3\n");
    // The 9.9.9 in the first group catches a lookup that matches the key but not its group.
    QTest::newRow("PELMAR, Current_Version")
        << QByteArray("PelMar_CH") << "当前版本："
        << QByteArray("[other]\ncurrent_version=9.9.9\n[PELMAR]\nCurrent_Version=1.2.3\n");
  }
  void aboutPageShowsVersionAndNotes() {
    QFETCH(QByteArray, language);
    QFETCH(QString, prefix);
    QFETCH(QByteArray, record);
    writeLanguageType(translationIniPath(), language);
    reloadTranslator(QTranslatorInstance::getInstance());
    QVERIFY(writeFile(appDir() + "/../versioninfo.ini", record));
    // The CRLF line ends must arrive in the label as plain "\n", the last one included.
    QVERIFY(writeFile(appDir() + "/../readme.txt", "第一行\r\nline two\r\n"));
    MainSettingDialog d(3);
    QCOMPARE(d.ui.label_title->text(), prefix + "1.2.3");
    QCOMPARE(d.ui.label_text->text(), QString("第一行\nline two\n"));
  }

  // init has removed both files, so the version label shows its prefix alone and the notes are
  // empty.
  void aboutPageWithoutFiles() {
    MainSettingDialog d(3);
    QCOMPARE(d.ui.label_title->text(), QString("当前版本："));
    QCOMPARE(d.ui.label_text->text(), QString());
  }

  // Unlike the settings dialog, this one stays open on OK and closes on Escape, with the result
  // Rejected.
  void informationEscapeRejectsUpdateButtonDoesNothing() {
    MainSettingDialog d(2);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.ui.stackedWidget_2->setCurrentIndex(0);
    d.ui.BtnOk->click();
    QVERIFY(d.isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }
};

// The dialogs are widgets, so this test needs a full QApplication and a platform to show windows
// on.
QTEST_MAIN(SettingsDialogsTest)
#include "SettingsDialogsTest.moc"

// The start screen and its dialogs on a real display, in Chinese and English; each picture is
// saved to $PELMAR_SHOTS_DIR when it is set.
#include <QPainter>
#include <QtTest>

#include "DialogAnswers.h"
#include "FramelessDialog.h"
#include "GeneralSettingDialog.h"
#include "LoginDialog.h"
#include "MainSettingDialog.h"
#include "MessageBoardDialog.h"
#include "NetworkState.h"
#include "PSDialog.h"
#include "StartDialogsSupport.h"
#include "WidgetTestSupport.h"

using namespace start_test;
using pelmar::test::quietUpdateCheck;

class StartScreenshotsTest : public QObject {
  Q_OBJECT
  bool online_ = false;

  QImage capture(QWidget* window) { return captureOverDesktop(window, 80); }
  // A failed QVERIFY in a helper marks the test as failed but returns only from the helper, so the
  // calling test goes on to its next picture.
  void save(const QImage& image, const QString& name) { QVERIFY(saveShot(image, name)); }
  // Translucent window: its corner shows the desktop, the panel itself is drawn.
  static void checkTranslucentCorner(QWidget* window) {
    // Grabs the widget itself and not the screen, because a picture of the desktop would be opaque
    // at this corner.
    QCOMPARE(qAlpha(window->grab().toImage().pixel(0, 0)), 0);
  }

 private slots:
  void initTestCase() {
    // The composited look; without a compositing manager see the compositor_shots test.
    setCompositingProbe([] { return true; });
    quietUpdateCheck();
    substituteCjkFonts();
    // The start screen test switches `online_` between its two dialogs; the probe reads the
    // current value at each call.
    setMachineOnlineProbe([this] { return online_; });
    removeProgramFiles();
  }
  void cleanupTestCase() {
    setMachineOnlineProbe({});
    removeProgramFiles();
  }

  // Shared rows for the tests below, whose own `_data` slots forward here so that each runs once
  // per language. Qt Test does not run a slot whose name ends in `_data` as a test.
  void languages_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("CH") << "CH";
    QTest::newRow("EN") << "EN";
  }

  void startScreen_data() { languages_data(); }
  void startScreen() {
    QFETCH(QString, language);
    // Installed before the dialog is built, so that its texts are looked up in the chosen language
    // from the start.
    auto translator = installTranslation(language);
    QVERIFY(translator);
    AccountFake fake(
        "{\"getQrcode\": [{\"status\": 200, \"json\": {\"code\": "
        "\"https://pelmar.example/upload?id=AB12\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    online_ = true;
    {
      PSDialog d;
      QTRY_COMPARE_WITH_TIMEOUT(d.qrcodeID, QString("AB12"), 15000);
      const QImage shot = capture(&d);
      // The QR code shows inside its frame: the label's area holds dark and light modules.
      QVERIFY(d.ui.qrcode->pixmap(Qt::ReturnByValue).size() == QSize(112, 112));
      // The label sits inside nested widgets, so its origin is mapped to dialog coordinates, which
      // are those used to read the picture.
      const QRect area(d.ui.qrcode->mapTo(&d, QPoint(0, 0)), QSize(112, 112));
      int dark = 0;
      // Every second pixel both ways gives 56 x 56 = 3136 samples. A blank label stays below 500
      // dark ones and a solid dark area exceeds 3000, so only a mixture passes.
      for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) dark += qGray(shot.pixel(x, y)) < 80;
      QVERIFY(dark > 500 && dark < 3000);
      save(shot, "start_online_" + language);
      QCOMPARE(d.ui.pushButtonLogin->text(), language == "CH" ? QString("登录") : QString("Login"));
    }
    // The first dialog is already destroyed here, and the next one meets the offline state in its
    // constructor, so its label keeps the placeholder text.
    online_ = false;
    {
      PSDialog d;
      const QImage shot = capture(&d);
      QCOMPARE(d.ui.qrcode->text(), QString("qrcode"));
      save(shot, "start_offline_" + language);
    }
  }

  void loginDialog_data() { languages_data(); }
  void loginDialog() {
    QFETCH(QString, language);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    LoginDialog d;
    save(capture(&d), "login_sms_" + language);
    checkTranslucentCorner(&d);
    d.ui.Btn_password->click();
    save(capture(&d), "login_password_" + language);
    QCOMPARE(d.ui.Btn_enter_pw->text(), language == "CH" ? QString("登录") : QString("Login"));
  }

  void messageBoard_data() { languages_data(); }
  void messageBoard() {
    QFETCH(QString, language);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    MessageBoardDialog d;
    save(capture(&d), "message_board_" + language);
    checkTranslucentCorner(&d);
    // Switches straight to the second page, so the picture needs no message to be sent and no fake
    // service.
    d.ui.stackedWidget->setCurrentIndex(1);
    save(capture(&d), "message_board_thanks_" + language);
  }

  void settingsPages_data() { languages_data(); }
  void settingsPages() {
    QFETCH(QString, language);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    GeneralSettingDialog d;
    save(capture(&d), "settings_general_" + language);
    checkTranslucentCorner(&d);
    d.ui.Btn_updateCheck->click();
    save(capture(&d), "settings_update_" + language);
    d.ui.Btn_language->click();
    save(capture(&d), "settings_language_" + language);
  }

  void informationTypes_data() { languages_data(); }
  void informationTypes() {
    QFETCH(QString, language);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    // Both files go one level above the program folder and are written before the loop, so they
    // are there when each dialog is constructed.
    QVERIFY(writeFile(appDir() + "/../versioninfo.ini", "[PelMar]\ncurrent_version=1.2.3\n"));
    QVERIFY(writeFile(appDir() + "/../readme.txt",
                      "1.2.3\r\n- 新增手机传图\r\n- Faster face detection\r\n"));
    // Each type gets a fresh dialog and its own picture, for example `information_2_EN` for type 2
    // in English.
    for (int type = 1; type <= 3; ++type) {
      MainSettingDialog d(type);
      save(capture(&d), QString("information_%1_%2").arg(type).arg(language));
      checkTranslucentCorner(&d);
    }
  }
};

QTEST_MAIN(StartScreenshotsTest)
#include "StartScreenshotsTest.moc"

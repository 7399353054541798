// The start screen against the local account-service fake: QR code, phone transfer, automatic
// login, local loading, keys, and the account actions that need no other window.
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

#include "DialogAnswers.h"
#include "LandIni.h"
#include "NetworkState.h"
#include "PSDialog.h"
#include "PasswordProtection.h"
#include "PhoneTransfer.h"
#include "QrDecode.h"
#include "ServiceRequest.h"
#include "SettingDialog.h"
#include "StartDialogsSupport.h"
#include "myutils.h"

using namespace start_test;
using pelmar::test::ModalAnswerer;

namespace {

// The part after `id=`, AB12, is what the tests wait to see in `qrcodeID`.
const QString kCode = QStringLiteral("https://pelmar.example/upload?id=AB12");

// The returned JSON object is left open on purpose: the caller appends either a closing brace or
// further endpoints and then the brace. The code text goes in unescaped, so it must hold no quotes
// or backslashes.
QByteArray qrScript(const QString& code = kCode) {
  return "{\"getQrcode\": [{\"status\": 200, \"json\": {\"code\": \"" + code.toUtf8() + "\"}}]";
}

// Asks `deviceMac()` at run time, so the expected form field matches whichever machine runs the
// tests.
QString mac() { return QString::fromLocal8Bit(deviceMac().c_str()); }

}  // namespace

// Each online test follows one order: start the fake, write its service ini, then construct the
// dialog. Constructing PSDialog while online is enough to send the QR code request, so anything
// that request or its reply depends on must be in place first.
class StartScreenTest : public QObject {
  Q_OBJECT
  QTemporaryDir keys_;
  // Read by the probe lambda at the moment of each call, so a test sets it before constructing the
  // dialog. `init()` puts it back to true.
  bool online_ = true;

 private slots:
  void initTestCase() {
    QVERIFY(keys_.isValid());
    // Set before the first dialog exists, so that code which finds its configuration folder
    // through this variable writes to the temporary directory and not to the user's own.
    qputenv("XDG_CONFIG_HOME", keys_.path().toUtf8());
    QDir::setCurrent(appDir());
    setMachineOnlineProbe([this] { return online_; });
  }
  void init() {
    // Runs before each test and each data row. A saved account left by an earlier test would
    // trigger an automatic login where none is expected.
    removeProgramFiles();
    online_ = true;
  }
  void cleanupTestCase() {
    removeProgramFiles();
    // The installed lambda captures `this`, so it is replaced by an empty function before the test
    // object goes away.
    setMachineOnlineProbe({});
  }

  void qrCodeRequestShowsTheCodeAndStartsThePoll() {
    AccountFake fake(qrScript() + "}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    PSDialog d;
    QVERIFY(d.pictureTimerActive());
    QVERIFY(d.qrcodeTimerActive());
    QList<int> intervals;
    // Only direct children are searched, so timers inside nested widgets do not count. The
    // intervals are sorted because the check concerns their values and not the order of creation:
    // 4 seconds and 15 minutes.
    for (QTimer* timer : d.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
      if (timer->isActive()) intervals << timer->interval();
    std::sort(intervals.begin(), intervals.end());
    QCOMPARE(intervals, (QList<int>{4000, 900000}));
    QTRY_COMPARE_WITH_TIMEOUT(d.qrcodeID, QString("AB12"), 15000);

    const QList<QJsonObject> requests = fake.requests("getQrcode");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].value("user_agent").toString(), QString(serviceUserAgent));
    QVERIFY(requests[0].value("content_type").toString().startsWith("multipart/form-data"));
    QVERIFY(partHeadersAsSent(requests[0]));
    // Comparing whole lists fixes the order of the fields as well as their values, and fails on an
    // extra field. The id here is not the AB12 from the code, which is not known until this
    // request is answered.
    const QList<QPair<QString, QString>> expected{{"id", "PELMAR123"}, {"mac", mac()}};
    QCOMPARE(fieldsOf(requests[0]), expected);

    QCOMPARE(d.ui.stackedWidget->currentIndex(), 0);
    const QPixmap shown = d.ui.qrcode->pixmap(Qt::ReturnByValue);
    QCOMPARE(shown.size(), QSize(112, 112));
    // The 240 x 240 rendering of the code decodes to the whole code text.
    const QImage full = renderQrCode(kCode, 240);
    QCOMPARE(full.size(), QSize(240, 240));
    bool decoded = false;
    // The side length in modules is not known here, so the sizes of QR versions 1 to 6 are tried
    // in turn: 21, 25, 29, 33, 37 and 41. The loop stops at the first size that gives back the
    // exact text.
    for (int modules = 21; modules <= 41 && !decoded; modules += 4) {
      decoded = decodeQrWithMargin(full, modules) == kCode.toStdString();
    }
    QVERIFY(decoded);
    // No land.ini: no automatic login.
    QTest::qWait(200);
    QCOMPARE(fake.requests("login").size(), 0);
  }

  // The rows fix how a sent name becomes a file name: folders are dropped, the rest is cut at its
  // first dot and `.png` is added. So `photo.small.jpg` gives `photo.png`, while `../..` leaves
  // `..`, which is empty before its first dot and falls back to `phone.png`.
  void phonePictureIsSavedInsideTheFolderAndAccepts_data() {
    QTest::addColumn<QString>("disposition");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "attachment; filename=ab12_front_3.jpg"
                           << "ab12_front_3.png";
    QTest::newRow("two dots") << "attachment; filename=photo.small.jpg"
                              << "photo.png";
    QTest::newRow("hostile") << "attachment; filename=../../x_front_1"
                             << "x_front_1.png";
    // The C++ literal leaves two backslashes between the parts, and QJsonDocument escapes them
    // again when it writes the script, so they survive the JSON parsing.
    QTest::newRow("backslashes") << "attachment; filename=..\\\\..\\\\y_side_2.png"
                                 << "y_side_2.png";
    QTest::newRow("nothing left") << "attachment; filename=../.."
                                  << "phone.png";
  }
  void phonePictureIsSavedInsideTheFolderAndAccepts() {
    QFETCH(QString, disposition);
    QFETCH(QString, file);
    QTemporaryDir tmp;
    // The unequal sides make the picture recognisable: the saved PNG must still measure 64 x 48.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    const QString pictureFile = tmp.filePath("p.jpg");
    QVERIFY(picture.save(pictureFile, "JPG"));
    QJsonObject headers{{"Content-Disposition", disposition}};
    // The entries answer successive requests in order, so the first poll finds nothing and the
    // second gets the picture.
    const QByteArray download =
        QJsonDocument(
            QJsonArray{
                QJsonObject{{"status", 200}},  // no picture yet
                QJsonObject{{"status", 200}, {"body_file", pictureFile}, {"headers", headers}}})
            .toJson(QJsonDocument::Compact);
    AccountFake fake(qrScript() + ", \"download_image\": " + download + "}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    PSDialog d;
    QTRY_COMPARE_WITH_TIMEOUT(d.qrcodeID, QString("AB12"), 15000);
    d.getPicture();  // answered without a picture: ignored
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests("download_image").size(), 1, 15000);
    // The fake records a request before the dialog has handled its reply. The pause gives the
    // handler time to run, so the next checks would notice a wrong acceptance.
    QTest::qWait(300);
    // Rejected is 0, which is also the result of a dialog that has not finished, so this only
    // shows that it has not been accepted.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(d.picturePath.isEmpty());
    d.getPicture();
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 15000);

    const QString folder = QDir::cleanPath(appDir() + "/../downloadPicture");
    // Both sides are cleaned of `..`, so two spellings of the same folder do not count as
    // different.
    QCOMPARE(QDir::cleanPath(d.picturePath), folder + "/" + file);
    // The listing must match exactly, so a second copy under another name, or a file left from an
    // earlier row, fails the test.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{file});
    QCOMPARE(QImage(d.picturePath).size(), QSize(64, 48));
    QVERIFY(!d.pictureTimerActive());
    QCOMPARE(fieldsOf(fake.requests("download_image").last()),
             (QList<QPair<QString, QString>>{{"id", "AB12"}}));
  }

  // The answer carries a Content-Disposition header like a real picture does, so the dialog has to
  // go by the status, 201, and not by the header.
  void expiredTransferShowsTheRefreshPage() {
    AccountFake fake(qrScript() +
                     ", \"download_image\": [{\"status\": 201, \"json\": {\"code\": \"expired\"}, "
                     "\"headers\": {\"Content-Disposition\": \"attachment; filename=x.jpg\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    PSDialog d;
    QTRY_COMPARE_WITH_TIMEOUT(d.qrcodeID, QString("AB12"), 15000);
    // Must exist before the reply arrives, because the message box opened by the reply waits for
    // an answer.
    ModalAnswerer answerer;
    d.getPicture();
    QTRY_COMPARE_WITH_TIMEOUT(d.ui.stackedWidget->currentIndex(), 1, 15000);
    QCOMPARE(answerer.texts, QStringList{"二维码超时，请手动刷新"});
    QVERIFY(d.qrcodeID.isEmpty());
    // With the id gone the poll sends nothing.
    d.getPicture();
    QTest::qWait(300);
    QCOMPARE(fake.requests("download_image").size(), 1);
  }

  void refusedQrCodeShowsTheRefreshPage() {
    AccountFake fake("{\"getQrcode\": [{\"status\": 201, \"json\": {\"code\": \"no\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    // Created ahead of the dialog, since construction already sends the request whose refusal
    // opens the message box.
    ModalAnswerer answerer;
    PSDialog d;
    QTRY_COMPARE_WITH_TIMEOUT(d.ui.stackedWidget->currentIndex(), 1, 15000);
    QCOMPARE(answerer.texts, QStringList{"获取二维码失败，请手动刷新"});
    QVERIFY(d.qrcodeID.isEmpty());
  }

  void offlineAtConstructionSendsNothing() {
    AccountFake fake(qrScript() + "}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    online_ = false;
    PSDialog d;
    QVERIFY(!d.pictureTimerActive());
    QVERIFY(!d.qrcodeTimerActive());
    d.getqrcode();  // the refresh button while still offline
    QTest::qWait(500);
    // Called without an endpoint name, so a request of a different kind would be noticed too.
    QCOMPARE(fake.requests().size(), 0);
    QCOMPARE(d.ui.qrcode->text(), QString("qrcode"));
    // Local loading still accepts.
    d.useLocalPicture("/data/a/b/c.jpg");
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.picturePath, QString("/data/a/b/c.jpg"));
    QSettings ini(PSDialog::picPathIniPath(), QSettings::IniFormat);
    // Only the folder is stored, with its trailing slash: `/data/a/b/c.jpg` becomes `/data/a/b/`.
    // The picture is not created by the test, so accepting it does not depend on the file being
    // there.
    QCOMPARE(ini.value("picPath/name").toString(), QString("/data/a/b/"));
    QCOMPARE(d.readPath(), QString("/data/a/b/"));
  }

  // Short names appear whole, while four characters are already cut to the first three plus two
  // dots. The Chinese row shows that characters are counted and not UTF-8 bytes.
  void autoLoginSendsTheSavedAccountAndShowsTheName_data() {
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << "Li"
                           << "Li";
    QTest::newRow("four") << "Lina"
                          << "Lin..";
    QTest::newRow("chinese") << "王小明同学"
                             << "王小明..";
  }
  void autoLoginSendsTheSavedAccountAndShowsTheName() {
    QFETCH(QString, returned);
    QFETCH(QString, shown);
    // The account must be on disk before the dialog is built. The login itself carries AB12, so it
    // can go out only after the QR code reply has supplied that id.
    QVERIFY(saveAccount(landIniPath(), "saved", "pw-123456"));
    AccountFake fake(qrScript() + ", \"login\": [{\"status\": 200, \"json\": {\"username\": \"" +
                     returned.toUtf8() + "\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    PSDialog d;
    // The name comes from the reply, not from the saved account: the request sends `saved`, and
    // `userName` becomes the returned text.
    QTRY_COMPARE_WITH_TIMEOUT(d.userName, returned, 15000);
    QCOMPARE(d.ui.pushButtonLogin->text(), shown);
    const QList<QJsonObject> logins = fake.requests("login");
    QCOMPARE(logins.size(), 1);
    QVERIFY(partHeadersAsSent(logins[0]));
    const QList<QPair<QString, QString>> expected{{"id", "AB12"},
                                                  {"user_name", "saved"},
                                                  {"user_passwd", "pw-123456"},
                                                  {"login_type", "passWord"},
                                                  {"mac", mac()}};
    QCOMPARE(fieldsOf(logins[0]), expected);
  }

  void plainTextPasswordLogsInOnceAndIsStoredProtected() {
    // Written by hand instead of through `saveAccount()`, so that the file holds a readable
    // password.
    QVERIFY(writeFile(landIniPath(), "[user]\nname=old\npassword=plain-pw\n"));
    AccountFake fake(qrScript() +
                     ", \"login\": [{\"status\": 200, \"json\": {\"username\": \"old\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    PSDialog d;
    QTRY_COMPARE_WITH_TIMEOUT(d.userName, QString("old"), 15000);
    // Index 2 is `user_passwd`, the third field of a login request. The service must receive the
    // readable text even though the file is rewritten in protected form.
    QCOMPARE(fieldsOf(fake.requests("login")[0]).at(2).second, QString("plain-pw"));
    QSettings ini(landIniPath(), QSettings::IniFormat);
    const QString stored = ini.value("user/password").toString();
    QVERIFY(stored != "plain-pw");
    // A value that cannot be unprotected becomes an empty string here, which fails the comparison
    // instead of reading an empty optional.
    QCOMPARE(unprotectPassword(stored).value_or(QString()), QString("plain-pw"));
    QCOMPARE(readAccount(landIniPath()).passwordWasPlain, false);
  }

  void refusedAutoLoginKeepsTheButton() {
    QVERIFY(saveAccount(landIniPath(), "saved", "pw"));
    AccountFake fake(qrScript() +
                     ", \"login\": [{\"status\": 201, \"json\": {\"code\": \"bad\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    PSDialog d;
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests("login").size(), 1, 15000);
    QTest::qWait(300);
    QCOMPARE(d.ui.pushButtonLogin->text(), QString("登录"));
    QVERIFY(d.userName.isEmpty());
  }

  void keysThatDoNothing_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("escape") << int(Qt::Key_Escape);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("enter") << int(Qt::Key_Enter);
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("tab") << int(Qt::Key_Tab);
  }
  // A plain QDialog closes on Escape and may press its default button on Return or Enter.
  // Visibility is the check that catches Escape, because the result is Rejected with or without
  // it.
  void keysThatDoNothing() {
    QFETCH(int, key);
    online_ = false;
    PSDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(&d, Qt::Key(key));
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(d.picturePath.isEmpty());
  }

  void minimiseEmitsOnceAndCloseRejects() {
    online_ = false;
    PSDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy mini(&d, &PSDialog::sigWindowMiniSize);
    d.ui.pB_min->click();
    QCOMPARE(mini.count(), 1);
    // Brings the window back first, so that its disappearance afterwards is due to the close
    // button.
    d.showNormal();
    d.ui.pB_close->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }

  void versionLabelAndLanguageChangeKeepTheName() {
    QVERIFY(writeFile(appDir() + "/versioninfo.ini", "[PelMar]\nlast_failed_version=1.2.3\n"));
    online_ = false;
    PSDialog d;
    QCOMPARE(d.windowTitle(), QString("珀玛"));
    QCOMPARE(d.ui.label_ver->text(), QString("V1.2.3"));
    d.userName = "Alexander";
    d.ui.pushButtonLogin->setText("Ale..");
    d.changeLanguage();
    QCOMPARE(d.ui.pushButtonLogin->text(), QString("Ale.."));
    QCOMPARE(d.windowTitle(), QString("PSDialog"));
    QCOMPARE(d.ui.label_ver->text(), QString("V1.2.3"));
    // `userName` still holds Alexander on this second call, so a button restored from the name
    // alone would fail the check below.
    d.ui.pushButtonLogin->setText("登录");
    d.changeLanguage();
    QCOMPARE(d.ui.pushButtonLogin->text(), QString("登录"));
    QFile::remove(appDir() + "/versioninfo.ini");
  }

  void logOutRemovesTheSavedAccountOnlyWhenConfirmed() {
    online_ = false;
    QVERIFY(saveAccount(landIniPath(), "saved", "pw"));
    PSDialog d;
    d.show();
    d.userName = "saved";
    d.ui.pushButtonLogin->setText("sav..");
    {
      // Declined: nothing changes.
      QTimer::singleShot(300, [] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) w->reject();
      });
      // Does not return until the confirmation closes. The timer above therefore has to be started
      // first; it fires inside the confirmation's own event loop and declines it.
      d.runAccountChoice(5);
      QVERIFY(QFile::exists(landIniPath()));
      QCOMPARE(d.userName, QString("saved"));
    }
    // Created only after the declined half, as it would otherwise accept that confirmation too.
    ModalAnswerer answerer(true);
    d.runAccountChoice(5);
    QCOMPARE(answerer.dialogs, QStringList{"WarnDialog"});
    QVERIFY(!QFile::exists(landIniPath()));
    QVERIFY(d.userName.isEmpty());
    QCOMPARE(d.ui.pushButtonLogin->text(), QString("登录"));
    QVERIFY(!d.overlayVisible());
  }

  void accountMenuOpensAtItsOffsetAndOutsideClickDoesNothing() {
    online_ = false;
    PSDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QPoint menuPos;
    QString loginEntry;
    // Capturing locals by reference works because the click below blocks until the menu closes, so
    // they are still alive when the timer fires. The menu is looked for first as a popup and then
    // as a modal window.
    QTimer::singleShot(300, [&] {
      QWidget* top = QApplication::activePopupWidget();
      if (!top) top = QApplication::activeModalWidget();
      if (auto* menu = qobject_cast<SettingDialog*>(top)) {
        menuPos = menu->pos();
        loginEntry = menu->findChild<QPushButton*>("Btn_enter")->text();
        // `reject()` is virtual, so an override in the menu class still runs through the base
        // pointer.
        static_cast<QDialog*>(menu)->reject();  // as a click outside the menu does
      }
    });
    d.ui.pushButtonLogin->click();
    // The offset counts from the dialog's top left corner in screen coordinates, so the check
    // holds wherever the window manager puts the dialog.
    QCOMPARE(menuPos, d.mapToGlobal(QPoint(0, 0)) + QPoint(775, 115));
    QCOMPARE(loginEntry, QString("立即登录"));
    QVERIFY(!d.overlayVisible());
    QCOMPARE(d.ui.pushButtonLogin->text(), QString("登录"));
  }

  void replyAfterTheDialogIsGoneRunsNoHandler() {
    AccountFake fake(
        "{\"getQrcode\": [{\"status\": 200, \"delay_ms\": 800, \"json\": {\"code\": "
        "\"a=B\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    {
      // This scope destroys the dialog once the fake has recorded the request, while the answer is
      // still held back for 800 ms. The fake lives on outside the scope, so it can still reply.
      PSDialog d;
      QTRY_COMPARE_WITH_TIMEOUT(fake.requests("getQrcode").size(), 1, 15000);
    }
    QTest::qWait(1200);  // the reply would have come by now; nothing may touch the dead dialog
  }
};

// Supplies `main()` with a QApplication. The moc file is included below because a Q_OBJECT class
// defined in a .cpp needs its generated code in the same unit.
QTEST_MAIN(StartScreenTest)
#include "StartScreenTest.moc"

// The login dialog: input checks, the SMS countdown, and the three logins against the fake.
#include <QSettings>
#include <QtTest>

#include "LandIni.h"
#include "LoginDialog.h"
#include "PasswordProtection.h"
#include "StartDialogsSupport.h"
#include "myutils.h"

using namespace start_test;

namespace {
// The address as the requests are expected to carry it, taken from the machine at run time.
QString mac() { return QString::fromLocal8Bit(deviceMac().c_str()); }

// One member of the fake service's reply script, without the outer braces, so that a test can
// append replies for other calls after a comma. The id in the address, QR9, is what the dialog
// later holds as qrcodeID and sends with its requests.
const QByteArray kQr =
    "\"getQrcode\": [{\"status\": 200, \"json\": {\"code\": \"https://x/?id=QR9\"}}]";

// What typing `text` into `edit` leaves there (validator and maximum length applied).
QString typed(QLineEdit* edit, const QString& text) {
  // Types key by key, because setText() would bypass the validator. Clearing first makes the
  // result depend on this input alone.
  edit->clear();
  QTest::keyClicks(edit, text);
  return edit->text();
}
}  // namespace

// Works the dialog through its own widgets and answers its requests with AccountFake, whose
// recorded requests are then compared field by field. Replies arrive through the event loop, so
// results that depend on them are awaited with a timeout, while local input checks are compared
// right after the click.
class LoginDialogTest : public QObject {
  Q_OBJECT
  QTemporaryDir keys_;

 private slots:
  void initTestCase() {
    QVERIFY(keys_.isValid());
    // Set before the first dialog is made, so that whatever is stored under the user's
    // configuration folder goes to the temporary directory instead.
    qputenv("XDG_CONFIG_HOME", keys_.path().toUtf8());
  }
  // Runs before each test function and each data row. Some tests check that no account file
  // exists, so nothing saved by an earlier one may remain.
  void init() { removeProgramFiles(); }
  void cleanupTestCase() { removeProgramFiles(); }

  void phoneNumberCheck_data() {
    // A valid number has eleven digits, a leading 1 and a second digit from 3 to 9. The rows sit
    // on the edges: ten and twelve digits fail, as does a second digit of 2, while 3 and 9 pass.
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ten digits") << "1381234567" << false;
    QTest::newRow("second digit 2") << "12812345678" << false;
    QTest::newRow("second digit 3") << "13812345678" << true;
    QTest::newRow("second digit 9") << "19912345678" << true;
    QTest::newRow("twelve digits") << "138123456789" << false;
    QTest::newRow("not starting with 1") << "23812345678" << false;
    QTest::newRow("empty") << "" << false;
  }
  void phoneNumberCheck() {
    QFETCH(QString, number);
    QFETCH(bool, valid);
    LoginDialog d;
    d.ui.lineEdit_phNum->setText("9");  // the check runs on every change, emptying included
    d.ui.lineEdit_phNum->setText(number);
    QCOMPARE(LoginDialog::checkPhoneNumber(number), valid);
    // The static check, the code button and the warning label must agree for each number.
    QCOMPARE(d.ui.Btn_getcode->isEnabled(), valid);
    QCOMPARE(d.ui.label_warn_4->text(), valid ? QString() : QString("电话号码格式错误!"));
  }

  void fieldsRefuseWhatTheyMustNotHold_data() {
    // Refused characters are dropped one at a time and typing goes on after them: "13a8b" leaves
    // "138". Over-long input loses its end, so "1234567" leaves "123456".
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("kept");
    QTest::newRow("phone letters") << "lineEdit_phNum"
                                   << "13a8b"
                                   << "138";
    QTest::newRow("code letters") << "lineEdit_code"
                                  << "1x2y3"
                                  << "123";
    QTest::newRow("code seventh digit") << "lineEdit_code"
                                        << "1234567"
                                        << "123456";
    QTest::newRow("name space") << "lineEdit_name"
                                << "ab cd"
                                << "abcd";
    QTest::newRow("password tab") << "lineEdit_password"
                                  << "pa\tss"
                                  << "pass";
    QTest::newRow("set name 101") << "lineEdit_set_name" << QString(101, 'n') << QString(100, 'n');
  }
  void fieldsRefuseWhatTheyMustNotHold() {
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QString, kept);
    LoginDialog d;
    // Finds the field by its object name, which lets one test body serve all rows; a misspelt name
    // gives null and fails below.
    auto* edit = d.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    QCOMPARE(typed(edit, input), kept);
  }

  void phoneLoginChecks_data() {
    // Covers the order of the checks too. A missing number raises the banner and leaves the code
    // label blank, and a malformed number shows neither, yet none of the rows may send a login.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<QString>("codeWarning");
    QTest::newRow("no number") << ""
                               << "123456" << true << "";
    QTest::newRow("no code") << "13812345678"
                             << "" << false << "请输入验证码！";
    QTest::newRow("five digits") << "13812345678"
                                 << "12345" << false << "验证码错误！";
    QTest::newRow("bad number") << "1381234"
                                << "123456" << false << "";
  }
  void phoneLoginChecks() {
    QFETCH(QString, number);
    QFETCH(QString, code);
    QFETCH(bool, banner);
    QFETCH(QString, codeWarning);
    AccountFake fake("{" + kQr + "}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    // Comes before the dialog is made, because the dialog asks for its QR code without waiting for
    // a click.
    fake.writeServiceIni();
    LoginDialog d;
    d.ui.lineEdit_phNum->setText(number);
    d.ui.lineEdit_code->setText(code);
    d.ui.Btn_enter_ph->click();
    // The dialog is not shown here, so isVisible() would be false for its children in any case;
    // isHidden() tells whether the button itself was hidden.
    QCOMPARE(!d.ui.Btn_warn->isHidden(), banner);
    QCOMPARE(d.ui.label_warn_5->text(), codeWarning);
    // Leaves time for a wrongly sent request to arrive; without the wait, the count of zero could
    // pass too early.
    QTest::qWait(300);
    QCOMPARE(fake.requests("login").size(), 0);
  }

  void setUpChecks_data() {
    // Each row breaks one rule and expects one warning, with the other two labels blank. The
    // mismatch row uses passwords of valid length, so only the comparison can object. Lengths 5
    // and 21 are refused here; 6 and 20 are accepted in the next test.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass1");
    QTest::addColumn<QString>("pass2");
    QTest::addColumn<QString>("nameWarning");
    QTest::addColumn<QString>("passWarning");
    QTest::addColumn<QString>("matchWarning");
    QTest::newRow("empty name") << ""
                                << "abcdef"
                                << "abcdef"
                                << "用户名不能为空！"
                                << ""
                                << "";
    QTest::newRow("digits only") << "12345"
                                 << "abcdef"
                                 << "abcdef"
                                 << "名称不能为纯数字!"
                                 << ""
                                 << "";
    QTest::newRow("empty password") << "li12"
                                    << ""
                                    << ""
                                    << ""
                                    << "密码不能为空！"
                                    << "";
    QTest::newRow("five") << "li12"
                          << "abcde"
                          << "abcde"
                          << ""
                          << "密码不能少于6位或大于20位！"
                          << "";
    QTest::newRow("twenty-one") << "li12" << QString(21, 'a') << QString(21, 'a') << ""
                                << "密码不能少于6位或大于20位！"
                                << "";
    QTest::newRow("mismatch") << "li12"
                              << "abcdef"
                              << "abcdeg"
                              << ""
                              << ""
                              << "两次密码不一致！";
  }
  void setUpChecks() {
    QFETCH(QString, name);
    QFETCH(QString, pass1);
    QFETCH(QString, pass2);
    QFETCH(QString, nameWarning);
    QFETCH(QString, passWarning);
    QFETCH(QString, matchWarning);
    AccountFake fake("{" + kQr + "}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    d.ui.lineEdit_set_name->setText(name);
    d.ui.lineEdit_set_pass1->setText(pass1);
    d.ui.lineEdit_set_pass2->setText(pass2);
    d.ui.Btn_set_up->click();
    QCOMPARE(d.ui.label_warn->text(), nameWarning);
    QCOMPARE(d.ui.label_warn_2->text(), passWarning);
    QCOMPARE(d.ui.label_warn_3->text(), matchWarning);
    // As with the login checks, a request sent by mistake gets time to show up before none are
    // counted.
    QTest::qWait(300);
    QCOMPARE(fake.requests("register").size(), 0);
  }

  void passwordLengthBoundsPass_data() {
    QTest::addColumn<int>("length");
    QTest::newRow("6") << 6;
    QTest::newRow("20") << 20;
  }
  void passwordLengthBoundsPass() {
    QFETCH(int, length);
    // The service refuses the registration on purpose. Its reason, "taken", can only appear if the
    // request went out, which proves that the length check let the password through.
    AccountFake fake("{" + kQr +
                     ", \"register\": [{\"status\": 201, \"json\": {\"code\": \"taken\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    d.ui.lineEdit_set_name->setText("abc123");
    d.ui.lineEdit_set_pass1->setText(QString(length, 'p'));
    d.ui.lineEdit_set_pass2->setText(QString(length, 'p'));
    d.ui.Btn_set_up->click();
    QCOMPARE(d.ui.label_warn_2->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(d.ui.label_warn->text(), QString("taken"), 15000);
    // A dialog that was not finished also has this result, so the line shows that the refusal did
    // not accept it.
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }

  void countdownRunsSixtyToOneTwice() {
    AccountFake fake("{" + kQr + "}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    // The code request carries this id, and the fields compared at the end expect QR9, so the
    // click has to wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(d.qrcodeID, QString("QR9"), 15000);
    d.ui.lineEdit_phNum->setText("13812345678");
    // The second round shows that the first one left the button, its caption and the counter ready
    // for another run.
    for (int round = 0; round < 2; ++round) {
      QVERIFY(d.ui.Btn_getcode->isEnabled());
      d.ui.Btn_getcode->click();
      QVERIFY(d.countdownRunning());
      QVERIFY(!d.ui.Btn_getcode->isEnabled());
      // Starting the countdown does not change the caption; the first number appears with the
      // first tick.
      QCOMPARE(d.ui.Btn_getcode->text(), QString("获取验证码"));
      // A valid number typed during the countdown does not enable the button.
      d.ui.lineEdit_phNum->setText("13812345679");
      QVERIFY(!d.ui.Btn_getcode->isEnabled());
      QStringList shown;
      // Calls the tick handler directly instead of waiting a minute. Ticks 1 to 60 show 60 down to
      // 1, and tick 61 restores the caption, stops the countdown and enables the button again,
      // which makes 61 entries.
      for (int tick = 0; tick < 61; ++tick) {
        d.onCountdownTick();
        shown << d.ui.Btn_getcode->text();
      }
      QStringList expected;
      for (int n = 60; n >= 1; --n) expected << QString::number(n);
      expected << "获取验证码";
      QCOMPARE(shown, expected);
      QVERIFY(!d.countdownRunning());
      QVERIFY(d.ui.Btn_getcode->isEnabled());
      QCOMPARE(d.countdownValue(), 60);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests("getSmsCode").size(), 2, 15000);
    // The first request must hold the number as it was at the click, not 13812345679, which was
    // typed afterwards. The list is ordered, so the sequence of the fields is checked as well.
    const QList<QPair<QString, QString>> expected{
        {"id", "QR9"}, {"mobile_number", "13812345678"}, {"mac", mac()}};
    QCOMPARE(fieldsOf(fake.requests("getSmsCode")[0]), expected);
  }

  void smsCodeRefusalShowsTheReason() {
    AccountFake fake("{" + kQr +
                     ", \"getSmsCode\": [{\"status\": 201, \"json\": {\"code\": \"号码无效\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    // The number has to be valid, since click() does nothing on a disabled button. The service's
    // reason then appears in the same label that the number check uses.
    d.ui.lineEdit_phNum->setText("13812345678");
    d.ui.Btn_getcode->click();
    QTRY_COMPARE_WITH_TIMEOUT(d.ui.label_warn_4->text(), QString("号码无效"), 15000);
  }

  void passwordLoginSavesTheServiceNameProtected() {
    AccountFake fake("{" + kQr +
                     ", \"login\": [{\"status\": 200, \"json\": {\"username\": \"LiMing\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    // The login request sends this id as its first field, so the test waits for it before going
    // on.
    QTRY_COMPARE_WITH_TIMEOUT(d.qrcodeID, QString("QR9"), 15000);
    d.ui.Btn_password->click();
    QCOMPARE(d.ui.stackedWidget_2->currentIndex(), 1);
    QVERIFY(d.ui.label_phone->isHidden());
    d.ui.lineEdit_name->setText("liming");
    d.ui.lineEdit_password->setText("secret-77");
    d.ui.Btn_enter_pw->click();
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 15000);
    // "liming" was typed and the service answered "LiMing": the service's spelling is the one
    // kept, here and in the saved file.
    QCOMPARE(d.userName, QString("LiMing"));
    const QList<QPair<QString, QString>> expected{{"id", "QR9"},
                                                  {"user_name", "liming"},
                                                  {"user_passwd", "secret-77"},
                                                  {"login_type", "passWord"},
                                                  {"mac", mac()}};
    QCOMPARE(fieldsOf(fake.requests("login")[0]), expected);
    QVERIFY(partHeadersAsSent(fake.requests("login")[0]));

    QSettings ini(landIniPath(), QSettings::IniFormat);
    // In Qt 5 an ini file is read as Latin-1 unless a codec is set, so a name outside that range
    // would come back garbled. It has to be set before the values are read.
    ini.setIniCodec("UTF-8");
    QCOMPARE(ini.value("user/name").toString(), QString("LiMing"));
    const QString stored = ini.value("user/password").toString();
    QVERIFY(!stored.contains("secret"));
    // Opens the text with the default key folder, the one the dialog used when saving. value_or()
    // turns a failure to open it into an ordinary failed comparison.
    QCOMPARE(unprotectPassword(stored).value_or(QString()), QString("secret-77"));
    // Another user's key cannot open it.
    QTemporaryDir other;
    // Gives the other folder a key of its own, so the refusal below comes from a wrong key and not
    // from a missing one.
    QVERIFY(!protectPassword("x", other.path()).isEmpty());
    QVERIFY(!unprotectPassword(stored, other.path()).has_value());
  }

  void refusedPasswordLoginShowsTheFixedMessage() {
    AccountFake fake("{" + kQr + ", \"login\": [{\"status\": 201, \"json\": {\"code\": \"x\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    d.ui.Btn_password->click();
    d.ui.lineEdit_name->setText("a");
    d.ui.lineEdit_password->setText("b");
    d.ui.Btn_enter_pw->click();
    // The service's own text, "x", must not appear: this login has one fixed message, unlike the
    // code request and the registration, which show the reason sent. A refused login also leaves
    // no account file.
    QTRY_COMPARE_WITH_TIMEOUT(d.ui.label_warn_7->text(), QString("账号或密码有误"), 15000);
    QVERIFY(!QFile::exists(landIniPath()));
  }

  void smsLoginOfANewNumberLeadsToRegistration() {
    AccountFake fake("{" + kQr +
                     ", \"login\": [{\"status\": 200, \"json\": {\"username\": \"\"}}], "
                     "\"register\": [{\"status\": 200, \"json\": {\"code\": \"ok\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    QTRY_COMPARE_WITH_TIMEOUT(d.qrcodeID, QString("QR9"), 15000);
    d.ui.lineEdit_phNum->setText("13812345678");
    d.ui.lineEdit_code->setText("654321");
    d.ui.Btn_enter_ph->click();
    // A successful reply with an empty user name means that the number has no account yet. The
    // dialog then stays open and turns to its registration page.
    QTRY_COMPARE_WITH_TIMEOUT(d.ui.stackedWidget->currentWidget(), d.ui.page_2, 15000);
    // An SMS login uses the same fields as a password login, with the number as the name and the
    // code as the password; login_type tells them apart. The extra parentheses keep the commas in
    // the list from splitting the macro's arguments.
    QCOMPARE(fieldsOf(fake.requests("login")[0]),
             (QList<QPair<QString, QString>>{{"id", "QR9"},
                                             {"user_name", "13812345678"},
                                             {"user_passwd", "654321"},
                                             {"login_type", "smsCode"},
                                             {"mac", mac()}}));
    d.ui.lineEdit_set_name->setText("小明abc");
    d.ui.lineEdit_set_pass1->setText("newpass1");
    d.ui.lineEdit_set_pass2->setText("newpass1");
    d.ui.Btn_set_up->click();
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 15000);
    QCOMPARE(d.userName, QString("小明abc"));
    // The mobile number was entered on the earlier page and must be carried over to the
    // registration.
    QCOMPARE(fieldsOf(fake.requests("register")[0]),
             (QList<QPair<QString, QString>>{{"id", "QR9"},
                                             {"user_name", "小明abc"},
                                             {"user_passwd", "newpass1"},
                                             {"mobile_number", "13812345678"},
                                             {"mac", mac()}}));
    // Reads the file back with the default key folder. passwordWasPlain being false shows that the
    // password was stored protected, and the Chinese characters in the name must survive the round
    // trip.
    const SavedAccount saved = readAccount(landIniPath());
    QCOMPARE(saved.name, QString("小明abc"));
    QCOMPARE(saved.password, QString("newpass1"));
    QVERIFY(!saved.passwordWasPlain);
  }

  void smsLoginOfAKnownNumberSavesNothing() {
    AccountFake fake("{" + kQr +
                     ", \"login\": [{\"status\": 200, \"json\": {\"username\": \"Known\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    LoginDialog d;
    d.ui.lineEdit_phNum->setText("13812345678");
    d.ui.lineEdit_code->setText("111111");
    d.ui.Btn_enter_ph->click();
    QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 15000);
    QCOMPARE(d.userName, QString("Known"));
    // This login was made with a one-time code, so there is no password to keep and no account
    // file may be written.
    QVERIFY(!QFile::exists(landIniPath()));
  }

  void eyeButtonShowsThePasswordWhileHeld() {
    LoginDialog d;
    // Takes the first push button inside the field, as the search gives no object name.
    auto* eye = d.ui.lineEdit_password->findChild<QPushButton*>();
    QVERIFY(eye);
    QCOMPARE(d.ui.lineEdit_password->echoMode(), QLineEdit::Password);
    // Emits the signals directly, which tests the two halves of the press separately and needs no
    // visible window.
    emit eye->pressed();
    QCOMPARE(d.ui.lineEdit_password->echoMode(), QLineEdit::Normal);
    emit eye->released();
    QCOMPARE(d.ui.lineEdit_password->echoMode(), QLineEdit::Password);
  }

  void escapeDoesNotClose() {
    LoginDialog d;
    d.show();
    // The dialog must be on screen first, since the test is whether it stays visible after the
    // key.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // A plain QDialog rejects itself on Escape; this one must ignore the key and close only
    // through its close button, which still counts as a rejection.
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    d.ui.BtnClose->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }
};

// Supplies main() with a QApplication, which the dialogs need.
QTEST_MAIN(LoginDialogTest)
#include "LoginDialogTest.moc"

// The message board against the fake: the enable rule on the form, the request, the gate.
#include <QDateTime>
#include <QSettings>
#include <QtTest>

#include "LandIni.h"
#include "MessageBoardDialog.h"
#include "MessageBoardRules.h"
#include "StartDialogsSupport.h"

using namespace start_test;

namespace {
// A missing file or key gives an empty string, which the tests take as no post recorded.
QString storedTime() {
  QSettings ini(MessageBoardDialog::messageTimeIniPath(), QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  return ini.value("Time/Time").toString();
}
// The value reaches the disk when `ini` is destroyed at the end, before the caller builds a
// dialog. It must use kMessageTimeFormat, since a time that does not parse makes the gate refuse.
void storeTime(const QDateTime& t) {
  QSettings ini(MessageBoardDialog::messageTimeIniPath(), QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  ini.setValue("Time/Time", t.toString(kMessageTimeFormat));
}
}  // namespace

// Clicks through the real dialog while a fake server records the requests and plays back scripted
// replies. The tests share state through files on disk: the stored post time, the service
// settings, the account and the version. init() removes the program files before each test and
// each data row, so a test that needs an earlier post has to store its time itself.
class MessageBoardDialogTest : public QObject {
  Q_OBJECT
  QTemporaryDir keys_;

 private slots:
  void initTestCase() {
    QVERIFY(keys_.isValid());
    // Set before any dialog exists, so that configuration looked up through this variable lands in
    // the temporary directory, which lives as long as the test object.
    qputenv("XDG_CONFIG_HOME", keys_.path().toUtf8());
  }
  void init() { removeProgramFiles(); }
  void cleanupTestCase() { removeProgramFiles(); }

  void submitButtonFollowsTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two spaces") << "  " << false;
    QTest::newRow("one bang") << "!" << true;
    QTest::newRow("a!!") << "a!!" << true;
    QTest::newRow("a!!!") << "a!!!" << false;
    QTest::newRow("full-width only") << "！" << true;
    // The Chinese character weighs three, its UTF-8 size, against half the text length: five marks
    // make 6 / 2 = 3, which passes, and seven make 8 / 2 = 4, which does not.
    QTest::newRow("chinese five bangs") << "好!!!!!" << true;
    QTest::newRow("chinese seven bangs") << "好!!!!!!!" << false;
    QTest::newRow("s p P") << "spP" << true;
    QTest::newRow("sp!!") << "sp!!" << false;
  }
  void submitButtonFollowsTheText() {
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    MessageBoardDialog d;
    QVERIFY(!d.ui.Btn_ok->isEnabled());
    // Starting from an accepted text makes the refused rows prove that the button is switched off
    // again, and makes the empty row a real change of text.
    d.ui.textEdit->setPlainText("x");
    d.ui.textEdit->setPlainText(text);
    QCOMPARE(d.ui.Btn_ok->isEnabled(), enabled);
  }

  void contactFieldTakesDigitsOnly() {
    MessageBoardDialog d;
    QTest::keyClicks(d.ui.lineEdit, "12a3b");
    QCOMPARE(d.ui.lineEdit->text(), QString("123"));
    // Deleting must still work although the field filters what is typed.
    QTest::keyClick(d.ui.lineEdit, Qt::Key_Backspace);
    QTest::keyClick(d.ui.lineEdit, Qt::Key_Backspace);
    QTest::keyClick(d.ui.lineEdit, Qt::Key_Backspace);
    QCOMPARE(d.ui.lineEdit->text(), QString());
  }

  void firstPostIsSentAndTheSecondWithinADayIsNot() {
    // The version sits one directory above the program; it comes back below as version_id with a
    // "V" in front.
    QVERIFY(writeFile(appDir() + "/../versioninfo.ini", "[PelMar]\nlast_failed_version=2.1.0\n"));
    QVERIFY(saveAccount(landIniPath(), "小明", "pw"));
    AccountFake fake("{\"message\": [{\"status\": 200, \"json\": {\"code\": \"ok\"}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni("ACCESS789");
    {
      MessageBoardDialog d;
      d.ui.textEdit->setPlainText("界面很好用");
      QTest::keyClicks(d.ui.lineEdit, "13800001111");
      d.ui.Btn_ok->click();
      // Page 1 appears within the click itself, before any reply can have been handled.
      QCOMPARE(d.ui.stackedWidget->currentIndex(), 1);
      QVERIFY(!storedTime().isEmpty());  // the gate wrote the attempt's time
      QTRY_COMPARE_WITH_TIMEOUT(fake.requests("message").size(), 1, 15000);
      const QJsonObject request = fake.requests("message")[0];
      QVERIFY(partHeadersAsSent(request));
      // The list is ordered, so the sequence of the form fields is checked along with their
      // values.
      const QList<QPair<QString, QString>> expected{
          {"id", "ACCESS789"},   {"software_name", "pelmar"}, {"version_id", "V2.1.0"},
          {"user_name", "小明"}, {"message", "界面很好用"},   {"contact_info", "13800001111"}};
      QCOMPARE(fieldsOf(request), expected);
    }
    {
      // A new dialog shares nothing with the first but the stored time. It shows page 1 even
      // though the gate refuses, so only the request count tells the two cases apart.
      MessageBoardDialog d;
      d.ui.textEdit->setPlainText("再来一次");
      d.ui.Btn_ok->click();
      QCOMPARE(d.ui.stackedWidget->currentIndex(), 1);
      // A request that should not exist cannot be waited for, so this leaves time for one to
      // arrive.
      QTest::qWait(500);
      QCOMPARE(fake.requests("message").size(), 1);
    }
  }

  void aDayAfterTheStoredTimeItIsSentAndTheReplyTimeStored() {
    // Five seconds more than a day, just enough for the gate to open.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-86400 - 5);
    storeTime(old);
    AccountFake fake("{\"message\": [{\"status\": 200, \"json\": {}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    MessageBoardDialog d;
    d.ui.textEdit->setPlainText("hello");
    d.ui.Btn_ok->click();
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests("message").size(), 1, 15000);
    // The gate leaves an existing time alone, so a changed value means that the accepted reply was
    // recorded.
    QTRY_VERIFY_WITH_TIMEOUT(storedTime() != old.toString(kMessageTimeFormat), 15000);
    const QDateTime written = QDateTime::fromString(storedTime(), kMessageTimeFormat);
    QVERIFY(qAbs(written.secsTo(QDateTime::currentDateTime())) < 60);
    // Without versioninfo.ini and land.ini both fields go empty, without the "V".
    QCOMPARE(fieldsOf(fake.requests("message")[0]).at(2).second, QString());
    QCOMPARE(fieldsOf(fake.requests("message")[0]).at(3).second, QString());
  }

  void refusedOrFailedPostWritesNothing_data() {
    QTest::addColumn<QByteArray>("reply");
    // Although 201 is a success code in HTTP, only 200 counts as accepted here.
    QTest::newRow("201") << QByteArray("{\"status\": 201, \"json\": {}}");
    QTest::newRow("500") << QByteArray("{\"status\": 500, \"json\": {}}");
  }
  void refusedOrFailedPostWritesNothing() {
    QFETCH(QByteArray, reply);
    // Three days back, so the gate lets the post through and the reply alone decides whether the
    // time changes.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    storeTime(old);
    AccountFake fake("{\"message\": [" + reply + "]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    MessageBoardDialog d;
    d.ui.textEdit->setPlainText("hello");
    d.ui.Btn_ok->click();
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests("message").size(), 1, 15000);
    QTest::qWait(500);
    QCOMPARE(storedTime(), old.toString(kMessageTimeFormat));
  }

  void closingBeforeTheReplyDropsIt() {
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    storeTime(old);
    // The delay leaves the dialog time to close between the request and its reply.
    AccountFake fake("{\"message\": [{\"status\": 200, \"delay_ms\": 800, \"json\": {}}]}");
    QVERIFY2(fake.started(), qPrintable(fake.errorText()));
    fake.writeServiceIni();
    {
      MessageBoardDialog d;
      d.ui.textEdit->setPlainText("hello");
      d.ui.Btn_ok->click();
      QTRY_COMPARE_WITH_TIMEOUT(fake.requests("message").size(), 1, 15000);
      d.ui.Btn_know->click();
      QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // Outlasts the 800 ms delay with events still running, so a reply that was still being handled
    // would change the stored time.
    QTest::qWait(1200);
    QCOMPARE(storedTime(), old.toString(kMessageTimeFormat));
  }

  void cancelCloseAndEscapeReject() {
    MessageBoardDialog d;
    // show() returns at once, whereas exec() would block before the key could be sent.
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(MessageBoardDialogTest)
#include "MessageBoardDialogTest.moc"

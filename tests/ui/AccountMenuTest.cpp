/*
 * Drives the account popup as a user would and checks which number it leaves in AccountMenuChoice,
 * how it closes and what it shows. Buttons are looked up by object name. Tests that run the menu
 * modally queue their input with a zero timer first, while the others show it or only read its
 * texts. Data functions supply the rows, and each row gets a newly built menu.
 */
#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "SettingDialog.h"
#include "WidgetTestSupport.h"

namespace {
QPushButton* button(SettingDialog& menu, const QString& name) {
  auto* b = menu.findChild<QPushButton*>(name);
  // qFatal ends the program, so callers can use the result without a null check.
  if (!b) qFatal("no %s", qPrintable(name));
  return b;
}
}  // namespace

class AccountMenuTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { substituteCjkFonts(); }

  void choices_data() {
    QTest::addColumn<QString>("loginText");  // empty: as constructed
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("choice");
    QTest::newRow("contact") << ""
                             << "Btn_call" << 1;
    QTest::newRow("settings") << ""
                              << "Btn_setting" << 2;
    QTest::newRow("about") << ""
                           << "Btn_about" << 3;
    QTest::newRow("log in") << "立即登录"
                            << "Btn_enter" << 4;
    // An empty loginText means setLoginText() is not called, which checks that a new menu starts
    // in the logged-out state.
    QTest::newRow("log in, as constructed") << ""
                                            << "Btn_enter" << 4;
    // The same button gives 4 when logged out and 5 when a name is shown.
    QTest::newRow("account entry with a name logs out") << "王小明"
                                                        << "Btn_enter" << 5;
    QTest::newRow("log out") << "王小明"
                             << "Btn_quit" << 5;
    QTest::newRow("message board") << ""
                                   << "Btn_board" << 6;
    QTest::newRow("message board, logged in") << "王小明"
                                              << "Btn_board" << 6;
  }
  void choices() {
    QFETCH(QString, loginText);
    QFETCH(QString, button);
    QFETCH(int, choice);
    SettingDialog menu(nullptr);
    if (!loginText.isEmpty()) menu.setLoginText(loginText);
    QCOMPARE(menu.AccountMenuChoice, 0);
    // The fetched string `button` hides the helper of the same name, hence the leading colons.
    QPushButton* target = ::button(menu, button);
    // exec() blocks in its own event loop, so the click is queued beforehand and delivered once
    // that loop runs. The captured locals stay valid because exec() returns before they go out of
    // scope.
    QTimer::singleShot(0, &menu, [&] {
      QVERIFY(target->isVisible());
      QTest::mouseClick(target, Qt::LeftButton);
    });
    QCOMPARE(menu.exec(), int(QDialog::Accepted));
    QCOMPARE(menu.AccountMenuChoice, choice);
  }

  // Escape or a press outside the popup: Rejected, no choice, and the closing press is not
  // replayed to the widget under the pointer.
  void closedWithoutChoice_data() {
    QTest::addColumn<bool>("outsideClick");
    QTest::newRow("Escape") << false;
    QTest::newRow("click outside") << true;
  }
  void closedWithoutChoice() {
    QFETCH(bool, outsideClick);
    SettingDialog menu(nullptr);
    menu.setLoginText("王小明");
    menu.move(300, 200);
    QTimer::singleShot(0, &menu, [&] {
      if (outsideClick) {
        // The position is relative to the menu. With the menu moved to (300, 200), the press lands
        // at (260, 170), outside its upper left corner.
        QTest::mousePress(&menu, Qt::LeftButton, Qt::NoModifier, QPoint(-40, -30));
      } else {
        QTest::keyClick(&menu, Qt::Key_Escape);
      }
    });
    QCOMPARE(menu.exec(), int(QDialog::Rejected));
    QCOMPARE(menu.AccountMenuChoice, 0);
    QVERIFY(!menu.isVisible());
    // The attribute is expected only after the outside press; closing with Escape must leave it
    // unset.
    QCOMPARE(menu.testAttribute(Qt::WA_NoMouseReplay), outsideClick);
  }

  void loginText_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("loggedIn");
    // Text equal to the login label of the current language means logged out; other text is taken
    // as a user name.
    QTest::newRow("logged out") << ""
                                << "立即登录"
                                << "立即登录" << false;
    QTest::newRow("five characters whole") << ""
                                           << "张三丰李四"
                                           << "张三丰李四" << true;
    // Names longer than five characters keep the first five and gain two dots, so "alicia" becomes
    // "alici..". The count is in characters, the same for Chinese and Latin text.
    QTest::newRow("six characters cut") << ""
                                        << "张三丰李四五"
                                        << "张三丰李四.." << true;
    QTest::newRow("latin six characters") << ""
                                          << "alicia"
                                          << "alici.." << true;
    QTest::newRow("short name") << ""
                                << "Li"
                                << "Li" << true;
    QTest::newRow("English logged out") << "EN"
                                        << "Login"
                                        << "Login" << false;
    QTest::newRow("Korean logged out") << "KR"
                                       << "로그인"
                                       << "로그인" << false;
    // In English, the Chinese text is just a name.
    QTest::newRow("English, Chinese text is a name") << "EN"
                                                     << "立即登录"
                                                     << "立即登录" << true;
  }
  void loginText() {
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, loggedIn);
    // The translation has to be in place before the menu is built, since this test does not ask
    // the menu to retranslate itself later.
    auto translator = installTranslation(language);
    QVERIFY(translator);
    SettingDialog menu(nullptr);
    menu.setLoginText(text);
    menu.show();
    // isVisible() on a child is true only when its window is shown too, so the checks below need
    // the menu on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(button(menu, "Btn_enter")->text(), shown);
    QCOMPARE(button(menu, "Btn_quit")->isVisible(), loggedIn);
    // The second frame and the logout button appear together, only for a logged-in user.
    QCOMPARE(menu.findChild<QFrame*>("frame_2")->isVisible(), loggedIn);
    QVERIFY(menu.findChild<QFrame*>("frame")->isVisible());
    for (const char* always : {"Btn_call", "Btn_setting", "Btn_about", "Btn_board"}) {
      QVERIFY2(button(menu, always)->isVisible(), always);
    }

    // The account entry's click follows the look.
    QTest::mouseClick(button(menu, "Btn_enter"), Qt::LeftButton);
    QCOMPARE(menu.AccountMenuChoice, loggedIn ? 5 : 4);
    // The menu was opened with show(), so the outcome is read from result() instead of a return
    // value of exec().
    QCOMPARE(menu.result(), int(QDialog::Accepted));
  }

  void translatedEntries_data() {
    QTest::addColumn<QString>("language");
    // The order must match `names` in translatedEntries(), which pairs the two lists by index.
    QTest::addColumn<QStringList>("texts");  // enter, call, setting, about, board, quit
    QTest::newRow("CH") << "CH" << QStringList{"立即登录", "联系我们", "设置",
                                               "关于珀玛", "留言板",   "退出登录"};
    QTest::newRow("EN") << "EN" << QStringList{"Login", "Contact US",    "Settings",
                                               "About", "Message Board", "Logout"};
    QTest::newRow("KR") << "KR"
                        << QStringList{"로그인", "연락처", "설치", "정보", "방명록", "로그인 종료"};
  }
  void translatedEntries() {
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    SettingDialog menu(nullptr);
    const QStringList names{"Btn_enter", "Btn_call",  "Btn_setting",
                            "Btn_about", "Btn_board", "Btn_quit"};
    // Each row needs six texts, because the loop runs over the six names and indexes `texts` with
    // the same i.
    for (int i = 0; i < names.size(); ++i) QCOMPARE(button(menu, names[i])->text(), texts[i]);
  }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(AccountMenuTest)
#include "AccountMenuTest.moc"

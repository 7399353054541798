/*
 * Checks the seven kinds of warning dialog: their texts, which buttons show, how the texts fit and
 * what exec() returns. The tests are table driven, each _data() function feeding the function of
 * the same name, and a new dialog is built for each kind under test. Texts can be read straight
 * after construction, but visibility and sizes are checked only once the window is exposed.
 * Translations are installed before the dialog is made, and the widgets are found by their object
 * names in the form.
 */
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QtTest>

#include "WarnDialog.h"
#include "WidgetTestSupport.h"

namespace {
// A missing widget ends the whole program through qFatal(), because QVERIFY cannot be used in a
// function that returns a value. Callers can therefore use the result without a null check.
template <typename T>
T* part(QDialog& dialog, const char* name) {
  T* w = dialog.findChild<T*>(name);
  if (!w) qFatal("no %s in the form", name);
  return w;
}
}  // namespace

class WarnDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before the first dialog exists, since the font decides the text widths and line breaks
  // measured below.
  void initTestCase() { substituteCjkFonts(); }

  // The last two columns say whether the cancel and close buttons are visible. Kinds 4 and 5 leave
  // only the OK button, and kinds 2 and 7 can be cancelled but have no close button. The texts are
  // those shown with no translation installed.
  void kinds_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("close");
    QTest::newRow("1 back unsaved") << 1 << "返回"
                                    << "当前图像并未保存，是否确定要返回首页？" << true << true;
    QTest::newRow("2 reset module")
        << 2 << "重置"
        << "按钮将重置当前模块的所有操作，确认要重置吗" << true << false;
    QTest::newRow("3 close unsaved") << 3 << "关闭"
                                     << "当前图像并未保存，是否确定要关闭软件？" << true << true;
    QTest::newRow("4 no complete face")
        << 4 << "返回"
        << "未能检测到完整的人脸，无法进行操作，请重新选择图片" << false << false;
    QTest::newRow("5 side face offline")
        << 5 << "返回"
        << "侧脸功能需联网使用，请检查网络或重新选择图片" << false << false;
    QTest::newRow("6 log out") << 6 << "退出"
                               << "是否退出登录" << true << true;
    QTest::newRow("7 clear all") << 7 << "清理"
                                 << "按钮将清空你之前所有的操作，确认要清理吗" << true << false;
  }
  void kinds() {
    QFETCH(int, kind);
    QFETCH(QString, ok);
    QFETCH(QString, message);
    QFETCH(bool, cancel);
    QFETCH(bool, close);
    WarnDialog dialog(kind, nullptr);
    dialog.show();
    // isVisible() is true only when the parents are shown as well, so the dialog has to be on
    // screen before the visibility checks.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(part<QPushButton>(dialog, "BtnOk")->text(), ok);
    QCOMPARE(part<QLabel>(dialog, "label")->text(), message);
    QCOMPARE(part<QLabel>(dialog, "label_2")->text(), QString("提示"));
    // The text is compared for kinds 4 and 5 too, where the button exists but is hidden.
    QCOMPARE(part<QPushButton>(dialog, "BtnCancel")->text(), QString("取消"));
    QVERIFY(part<QPushButton>(dialog, "BtnOk")->isVisible());
    QCOMPARE(part<QPushButton>(dialog, "BtnCancel")->isVisible(), cancel);
    QCOMPARE(part<QPushButton>(dialog, "BtnClose")->isVisible(), close);
    QVERIFY(!part<QLabel>(dialog, "label_reset")->isVisible());

    // The message wraps inside the panel.
    QWidget* panel = part<QWidget>(dialog, "widget");
    QLabel* label = part<QLabel>(dialog, "label");
    QVERIFY(label->wordWrap());
    // The label may sit in a nested widget, so its corner is mapped to the panel's coordinates
    // first. A label at 20,40 of 200 x 50 covers x 20 to 219 and needs a panel at least 220 wide.
    const QRect inPanel(label->mapTo(panel, QPoint(0, 0)), label->size());
    QVERIFY2(panel->rect().contains(inPanel), qPrintable(QString("label %1,%2 %3x%4")
                                                             .arg(inPanel.x())
                                                             .arg(inPanel.y())
                                                             .arg(inPanel.width())
                                                             .arg(inPanel.height())));
  }

  void translated_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("EN 6") << "EN" << 6 << "Logout"
                          << "Logout or not"
                          << "warning"
                          << "Cancel";
    QTest::newRow("KR 6") << "KR" << 6 << "로그아웃"
                          << "로그인 종료 여부"
                          << "warning"
                          << "취소";
    QTest::newRow("EN 2") << "EN" << 2 << "Reset"
                          << "Button will reset all actions of the current module. Are you sure "
                             "you want to reset"
                          << "warning"
                          << "Cancel";
    QTest::newRow("KR 5") << "KR" << 5 << "반환"
                          << "측면 기능은 네트워크로 연결해야 합니다. 네트워크를 확인하거나 "
                             "그림을 다시 선택하십시오"
                          << "warning"
                          << "취소";
    // With CH the expected texts are the same as those without a translation.
    QTest::newRow("CH 7") << "CH" << 7 << "清理"
                          << "按钮将清空你之前所有的操作，确认要清理吗"
                          << "提示"
                          << "取消";
  }
  void translated() {
    QFETCH(QString, language);
    QFETCH(int, kind);
    QFETCH(QString, ok);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, cancel);
    // Has to come before the dialog, whose texts are compared right after it is built with no
    // language change in between. The local keeps the translator for the whole test.
    auto translator = installTranslation(language);
    QVERIFY(translator);
    WarnDialog dialog(kind, nullptr);
    QCOMPARE(part<QPushButton>(dialog, "BtnOk")->text(), ok);
    QCOMPARE(part<QLabel>(dialog, "label")->text(), message);
    QCOMPARE(part<QLabel>(dialog, "label_2")->text(), title);
    QCOMPARE(part<QPushButton>(dialog, "BtnCancel")->text(), cancel);
  }

  // Every button of every kind in every language is at least 60 x 32 and holds its text inside
  // the style's contents rectangle, at least 12 px clear of each rounded end; the Chinese
  // buttons keep the form's 60 x 32.
  void buttonsFitTheirTexts_data() {
    QTest::addColumn<QString>("language");
    for (const char* language : {"CH", "EN", "KR"}) QTest::newRow(language) << language;
  }
  void buttonsFitTheirTexts() {
    QFETCH(QString, language);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    // All kinds share one row per language, and the first failure ends that row. The text in where
    // tells which kind and button it was.
    for (int kind = 1; kind <= 7; ++kind) {
      WarnDialog dialog(kind, nullptr);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      for (const char* name : {"BtnOk", "BtnCancel"}) {
        auto* button = part<QPushButton>(dialog, name);
        // Kinds 4 and 5 hide the cancel button, and the size of a hidden button says nothing about
        // the layout.
        if (button->isHidden()) continue;
        const QString where = QStringLiteral("%1 kind %2 %3 \"%4\" %5x%6")
                                  .arg(language)
                                  .arg(kind)
                                  .arg(name, button->text())
                                  .arg(button->width())
                                  .arg(button->height());
        qInfo("%s", qPrintable(where));  // the widths, for the record
        QVERIFY2(button->width() >= 60 && button->height() >= 32, qPrintable(where));
        // The option carries the button's state, size and font to the style, which answers with
        // the rectangle left for the text after borders and padding.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        // QRect::right() is left + width - 1, hence the extra 1. In a button 60 wide, contents
        // from 12 with a width of 36 end at 47, and 60 - 1 - 47 leaves 12 on the right: just
        // enough, for a text of up to 36 px.
        QVERIFY2(contents.left() >= 12 && button->width() - 1 - contents.right() >= 12,
                 qPrintable(where));
        QVERIFY2(textWidth <= contents.width(), qPrintable(where));
        // Only Chinese has a fixed size; the other languages may grow beyond the minimum.
        if (language == "CH") QCOMPARE(button->size(), QSize(60, 32));
      }
    }
  }

  // Which button ends exec() with which result.
  void buttons_data() {
    // The result is 1 for accepted and 0 for rejected. The rows name only buttons that their kind
    // shows, so there is no close row for kind 2.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("1 ok") << 1 << "BtnOk" << 1;
    QTest::newRow("1 cancel") << 1 << "BtnCancel" << 0;
    QTest::newRow("1 close") << 1 << "BtnClose" << 0;
    QTest::newRow("2 cancel") << 2 << "BtnCancel" << 0;
    QTest::newRow("3 close") << 3 << "BtnClose" << 0;
    QTest::newRow("4 ok") << 4 << "BtnOk" << 1;
    QTest::newRow("6 cancel") << 6 << "BtnCancel" << 0;
    QTest::newRow("7 ok") << 7 << "BtnOk" << 1;
  }
  void buttons() {
    QFETCH(int, kind);
    QFETCH(QString, button);
    QFETCH(int, result);
    WarnDialog dialog(kind, nullptr);
    QPushButton* target = dialog.findChild<QPushButton*>(button);
    QVERIFY(target);
    // exec() blocks, so the click is queued beforehand and fires inside the dialog's own event
    // loop. Without it the test would hang. The captured pointer stays valid because exec()
    // returns before this function does.
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(target, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), result);
  }
};

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(WarnDialogTest)
#include "WarnDialogTest.moc"

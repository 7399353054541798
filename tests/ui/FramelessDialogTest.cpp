/*
 * Checks the drag helper, the shared frameless set-up and the dialogs built on it. Window flags
 * and modality are read from freshly made dialogs, while the key and result tests run each dialog
 * in exec(), with the input queued on a zero timer beforehand because exec() blocks the caller.
 * Data rows carry a factory instead of a dialog, so each row works on a new object. The drag tests
 * use a small dialog of their own and send it press and move events directly, with the hover state
 * set by hand.
 */
#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "FramelessDialog.h"
#include "ProcessBarDialog.h"
#include "SettingDialog.h"
#include "WarnDialog.h"
#include "WidgetTestSupport.h"
#include "loadDialog.h"

using DialogFactory = std::function<std::unique_ptr<QDialog>()>;
// The test data tables hold their cells as meta-type values, so the factory type has to be
// declared before addColumn() and QFETCH can use it.
Q_DECLARE_METATYPE(DialogFactory)

namespace {

// A draggable dialog as the settings and message-board dialogs build it: a title bar that
// drags the window, a close button on it that does not.
class DragDialog : public QDialog {
 public:
  // The button is a child of the title bar, so its position is relative to the bar. The bar covers
  // the top 40 pixels and the body the 160 below, which together fill the 300 by 200 window.
  DragDialog() {
    titleBar = new QWidget(this);
    titleBar->setGeometry(0, 0, 300, 40);
    closeButton = new QPushButton(titleBar);
    closeButton->setGeometry(260, 8, 24, 24);
    body = new QWidget(this);
    body->setGeometry(0, 40, 300, 160);
    resize(300, 200);
    setMouseTracking(true);  // so that moves without a button arrive too
    // The dialog passes itself as the panel too, since it has no inner panel widget.
    setUpFramelessDialog(this, Qt::FramelessWindowHint, this);
  }
  QWidget* titleBar;
  QPushButton* closeButton;
  QWidget* body;
  // Outcome of the latest move event; the drag test compares it with its "accepted" column.
  bool lastMoveAccepted = false;

 protected:
  void mousePressEvent(QMouseEvent* e) override { m_drag.press(e); }
  void mouseMoveEvent(QMouseEvent* e) override {
    // A mouse event starts out accepted. Ignoring it first means that a later isAccepted() reports
    // what the drag helper did and not the default.
    e->ignore();
    // The first list holds the areas that drag the window, the second the widgets on them that do
    // not. Both the returned value and the event's own flag must be true for the move to count as
    // accepted.
    lastMoveAccepted = m_drag.move(this, e, {titleBar}, {closeButton}) && e->isAccepted();
  }

 private:
  WindowDrag m_drag;
};

// Sends one key to the dialog while it runs exec(); returns exec()'s result, or -1 when the
// key left the dialog open (it is then closed by reject()).
int execWithKey(QDialog* dialog, int key) {
  bool stillOpen = false;
  // Queued before exec() and delivered by its event loop, so the key arrives while the dialog is
  // running. With the dialog as context, a call still pending when the dialog is destroyed is
  // dropped.
  QTimer::singleShot(0, dialog, [&] {
    // Key_Enter is the keypad's key and carries the keypad modifier; the main Enter key is
    // Key_Return and carries none.
    QTest::keyClick(dialog, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Looks at the dialog one turn of the event loop after the key. If it is still visible,
    // done(-1) ends exec() with a code that neither accept() (1) nor reject() (0) gives.
    QTimer::singleShot(0, dialog, [&] {
      stillOpen = dialog->isVisible();
      if (stillOpen) dialog->done(-1);
    });
  });
  const int result = dialog->exec();
  return stillOpen ? -1 : result;
}

}  // namespace

class FramelessDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void windowSetUp() {
    QDialog dialog;
    QWidget panel(&dialog);
    // Given a panel, the helper returns the shadow it put on that panel. The effect's parent is
    // the dialog, not the panel.
    QGraphicsDropShadowEffect* shadow =
        setUpFramelessDialog(&dialog, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, &panel);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // A window without a parent is of the window kind.
    QCOMPARE(dialog.windowFlags(), Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(shadow);
    QCOMPARE(shadow->parent(), &dialog);
    QCOMPARE(panel.graphicsEffect(), shadow);
    QCOMPARE(shadow->offset(), QPointF(0, 0));
    QCOMPARE(shadow->color(), QColor(80, 80, 80, 255));
    QCOMPARE(shadow->blurRadius(), 20.0);

    QDialog plain;
    // Without a panel there is no shadow and the result is null. The frameless hint is still
    // added, although the caller passed only Qt::Dialog.
    QVERIFY(!setUpFramelessDialog(&plain, Qt::Dialog));
    QCOMPARE(plain.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
  }

  // Each dialog's window kind.
  void dialogFlags_data() {
    QTest::addColumn<DialogFactory>("make");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("modal");
    // The flags are compared as whole integers, so an extra hint fails a row just as a missing one
    // does.
    const int tip = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    QTest::newRow("WarnDialog") << DialogFactory([] {
      return std::make_unique<WarnDialog>(1, nullptr);
    }) << tip << false;
    // Asking for Qt::Window must not change the outcome: the dialog still comes out as a tooltip
    // window that stays on top.
    QTest::newRow("loadDialog") << DialogFactory([] {
      return std::make_unique<loadDialog>(nullptr, Qt::Window);
    }) << tip << false;
    QTest::newRow("ProcessBarDialog")
        << DialogFactory([] { return std::make_unique<ProcessBarDialog>(nullptr); })
        << int(Qt::Dialog | Qt::FramelessWindowHint) << true;
    QTest::newRow("SettingDialog")
        << DialogFactory([] { return std::make_unique<SettingDialog>(nullptr); })
        << int(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) << false;
  }
  void dialogFlags() {
    QFETCH(DialogFactory, make);
    QFETCH(int, flags);
    QFETCH(bool, modal);
    auto dialog = make();
    QCOMPARE(int(dialog->windowFlags()), flags);
    QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog->isModal(), modal);
  }

  // Escape and keypad Enter do nothing in the filtered dialogs; Return reaches the dialog's
  // default button. The account menu keeps the dialog base's keys.
  void keyFilter_data() {
    // The result column is what execWithKey() returns: -1 when the key left the dialog open, 1
    // when it was accepted, 0 when it was rejected.
    QTest::addColumn<DialogFactory>("make");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    const DialogFactory warn = [] {
      auto d = std::make_unique<WarnDialog>(1, nullptr);
      // Return needs a default button to press, so the factory names one. The swallowed-key rows
      // then also show that keypad Enter does not reach it.
      d->findChild<QPushButton*>("BtnOk")->setDefault(true);
      return d;
    };
    const DialogFactory warnOkOnly = [] { return std::make_unique<WarnDialog>(5, nullptr); };
    const DialogFactory load = [] {
      auto d = std::make_unique<loadDialog>(nullptr);
      // A visible default button, to see that Return still reaches it.
      auto* ok = new QPushButton("ok", d.get());
      // Clicking the added button accepts the dialog, so a Return that gets through shows as
      // result 1.
      QObject::connect(ok, &QPushButton::clicked, d.get(), &QDialog::accept);
      ok->setDefault(true);
      return d;
    };
    const DialogFactory spinner = [] {
      auto d = std::make_unique<ProcessBarDialog>(nullptr);
      auto* ok = new QPushButton("ok", d.get());
      QObject::connect(ok, &QPushButton::clicked, d.get(), &QDialog::accept);
      ok->setDefault(true);
      return d;
    };
    const DialogFactory menu = [] { return std::make_unique<SettingDialog>(nullptr); };
    struct Row {
      const char* name;
      DialogFactory make;
    };
    // Four dialogs with two keys each give eight rows that expect -1. The four rows after the loop
    // are the keys that must get through.
    for (const Row& row : {Row{"WarnDialog", warn}, Row{"WarnDialog kind 5", warnOkOnly},
                           Row{"loadDialog", load}, Row{"ProcessBarDialog", spinner}}) {
      QTest::newRow(qPrintable(QString(row.name) + ": Escape swallowed"))
          << row.make << int(Qt::Key_Escape) << -1;
      QTest::newRow(qPrintable(QString(row.name) + ": keypad Enter swallowed"))
          << row.make << int(Qt::Key_Enter) << -1;
    }
    QTest::newRow("WarnDialog: Return presses BtnOk") << warn << int(Qt::Key_Return) << 1;
    QTest::newRow("loadDialog: Return passes") << load << int(Qt::Key_Return) << 1;
    QTest::newRow("ProcessBarDialog: Return passes") << spinner << int(Qt::Key_Return) << 1;
    QTest::newRow("SettingDialog: Escape rejects") << menu << int(Qt::Key_Escape) << 0;
  }
  void keyFilter() {
    QFETCH(DialogFactory, make);
    QFETCH(int, key);
    QFETCH(int, result);
    auto dialog = make();
    QCOMPARE(execWithKey(dialog.get(), key), result);
  }

  // accept() and reject() end exec() with 1 and 0, as the dialog base does.
  void forwarders_data() {
    QTest::addColumn<DialogFactory>("make");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<int>("result");
    const DialogFactory warn = [] { return std::make_unique<WarnDialog>(6, nullptr); };
    const DialogFactory load = [] { return std::make_unique<loadDialog>(nullptr); };
    const DialogFactory menu = [] { return std::make_unique<SettingDialog>(nullptr); };
    QTest::newRow("WarnDialog accept") << warn << true << 1;
    QTest::newRow("WarnDialog reject") << warn << false << 0;
    QTest::newRow("loadDialog accept") << load << true << 1;
    QTest::newRow("loadDialog reject") << load << false << 0;
    QTest::newRow("SettingDialog accept") << menu << true << 1;
    QTest::newRow("SettingDialog reject") << menu << false << 0;
  }
  void forwarders() {
    QFETCH(DialogFactory, make);
    QFETCH(bool, accepting);
    QFETCH(int, result);
    auto dialog = make();
    // Queued first, because exec() does not return until something ends it. The captured locals
    // are still alive then, as exec() runs inside this function.
    QTimer::singleShot(0, dialog.get(), [&] {
      // Through the dialog base's interface, as the callers reach them.
      QDialog* base = dialog.get();
      accepting ? base->accept() : base->reject();
    });
    QCOMPARE(dialog->exec(), result);
    QVERIFY(!dialog->isVisible());
    // It can be run again.
    QTimer::singleShot(0, dialog.get(), [&] { dialog->accept(); });
    // The second run must give 1 even after a first run that was rejected, so no earlier result
    // may stick.
    QCOMPARE(dialog->exec(), 1);
  }

  // Press with one button, move with some buttons held, over the title bar or not.
  void drag_data() {
    // Moving and accepting are separate outcomes. A right drag on the title bar leaves the window
    // where it is, yet the event counts as accepted; over the close button, or when maximised or
    // minimised, it is neither moved nor accepted.
    QTest::addColumn<int>("pressButton");
    QTest::addColumn<int>("heldButtons");
    QTest::addColumn<QString>("under");  // "title", "close", "body"
    QTest::addColumn<QString>("state");  // "normal", "maximised", "minimised"
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("accepted");
    const int L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
    QTest::newRow("left drag on the title bar") << L << L << "title"
                                                << "normal" << true << true;
    QTest::newRow("right drag") << R << R << "title"
                                << "normal" << false << true;
    QTest::newRow("middle drag") << M << M << "title"
                                 << "normal" << false << true;
    // The left button must be the only one held: left and right together are a different button
    // set, so the window stays put.
    QTest::newRow("left and right held") << L << (L | R) << "title"
                                         << "normal" << false << true;
    QTest::newRow("no button held") << L << 0 << "title"
                                    << "normal" << false << true;
    QTest::newRow("over the close button") << L << L << "close"
                                           << "normal" << false << false;
    QTest::newRow("over the body") << L << L << "body"
                                   << "normal" << false << true;
    QTest::newRow("maximised") << L << L << "title"
                               << "maximised" << false << false;
    QTest::newRow("minimised") << L << L << "title"
                               << "minimised" << false << false;
  }
  void drag() {
    QFETCH(int, pressButton);
    QFETCH(int, heldButtons);
    QFETCH(QString, under);
    QFETCH(QString, state);
    QFETCH(bool, moves);
    QFETCH(bool, accepted);

    DragDialog dialog;
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (state == "maximised") dialog.setWindowState(Qt::WindowMaximized);
    if (state == "minimised") dialog.setWindowState(Qt::WindowMinimized);

    // The pointer's hover state, as the enter and leave events would leave it.
    if (under == "title" || under == "close") dialog.titleBar->setAttribute(Qt::WA_UnderMouse);
    // The title bar was marked for this case as well, since a pointer over a child is also over
    // its parent. The row therefore tests that the button is excluded, not that the bar was
    // missed.
    if (under == "close") dialog.closeButton->setAttribute(Qt::WA_UnderMouse);
    if (under == "body") dialog.body->setAttribute(Qt::WA_UnderMouse);

    // Read after the window state was changed, so the maximised and minimised rows compare with
    // the position that state gave.
    const QPoint before = dialog.pos();
    const QPoint press(30, 20);
    sendMouse(&dialog, QEvent::MouseButtonPress, press, Qt::MouseButton(pressButton),
              Qt::MouseButtons(pressButton));
    // A move event names no button of its own; the held ones are in the last argument. From (100,
    // 100), a travel of (25, 15) should bring the window to (125, 115).
    sendMouse(&dialog, QEvent::MouseMove, press + QPoint(25, 15), Qt::NoButton,
              Qt::MouseButtons(heldButtons));
    QCOMPARE(dialog.lastMoveAccepted, accepted);
    if (moves) {
      QCOMPARE(dialog.pos(), before + QPoint(25, 15));
    } else {
      QCOMPARE(dialog.pos(), before);
    }
  }

  // The pressed point stays under the pointer through several moves; a right-button press
  // does not change the remembered press position.
  void dragKeepsPressedPointUnderPointer() {
    DragDialog dialog;
    dialog.move(200, 150);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.titleBar->setAttribute(Qt::WA_UnderMouse);

    const QPoint press(40, 10);
    sendMouse(&dialog, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // If this press at (5, 5) replaced the first one at (40, 10), the window would end up off by
    // (35, 5) in the moves below.
    sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton,
              Qt::LeftButton | Qt::RightButton);
    const QPoint globalPress = dialog.mapToGlobal(press);
    // Each travel is measured from the first press, not from the previous move. With the window at
    // (200, 150) the press is at (240, 160) on screen, so the pointer visits (250, 160), (265,
    // 155) and (210, 200).
    for (const QPoint travel : {QPoint(10, 0), QPoint(25, -5), QPoint(-30, 40)}) {
      const QPoint pointer = globalPress + travel;
      // Event positions are window-relative, as the window stands at each move.
      sendMouse(&dialog, QEvent::MouseMove, dialog.mapFromGlobal(pointer), Qt::NoButton,
                Qt::LeftButton);
      QCOMPARE(dialog.mapToGlobal(press), pointer);
    }
    // Only the last travel counts for the final position: (170, 190), with no drift left from the
    // moves between.
    QCOMPARE(dialog.pos(), QPoint(200, 150) + QPoint(-30, 40));
  }
};

// Creates the QApplication that widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FramelessDialogTest)
#include "FramelessDialogTest.moc"

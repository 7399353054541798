/*
 * Drives a touch-aware button, a slider that ignores groove clicks, a wheel filter and a touch
 * text browser with synthetic events. Some tests call an event filter directly and read its return
 * value, where true means swallowed; others send events to shown widgets and check signals, values
 * or scroll position. The touch tests share one device, which has to be created before the first
 * of them runs. Small helper subclasses expose what the widgets do not offer publicly: the custom
 * events reaching a parent and the rectangle of the slider handle.
 */
#include <QScrollBar>
#include <QScroller>
#include <QStyleOptionSlider>
#include <QTouchDevice>
#include <QWheelEvent>
#include <QtTest>

#include "SliderEvFilter.h"
#include "TouchHoldButton.h"
#include "TouchTextBrowser.h"
#include "UnclickableSlider.h"
#include "WidgetTestSupport.h"

namespace {

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
 public:
  explicit EventCounter(int type) : m_type(type) {}
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == m_type) ++count;
    return false;
  }

 private:
  int m_type;
};

// A container that records the custom events sent to it.
class RecordingParent : public QWidget {
 public:
  QList<int> customTypes;

 protected:
  // Notes the type first and then passes the event on, so normal handling is unchanged.
  // QEvent::User is 1000, so the slider's 1001 is recorded while ordinary Qt events are not.
  bool event(QEvent* e) override {
    if (e->type() >= QEvent::User) customTypes << e->type();
    return QWidget::event(e);
  }
};

class ProbeSlider : public UnclickableSlider {
 public:
  using UnclickableSlider::UnclickableSlider;
  // Asks the current style for the handle's place, so the tests need no fixed pixel positions.
  // `initStyleOption()` is protected, which is why this takes a subclass.
  QRect handleRect() {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  }
};

}  // namespace

class TouchSliderWidgetsTest : public QObject {
  Q_OBJECT
 private:
  // Created once in `initTestCase()` and used by all the synthetic touch events below.
  QTouchDevice* m_touch = nullptr;

 private slots:
  void initTestCase() { m_touch = QTest::createTouchDevice(); }

  // One finger tap, then the mouse press and release the platform would synthesise from it.
  void touchTap_data() {
    // The last two columns count the signals after one mouse press and release that follow the
    // tap, if there is one. They do not include the extra click at the end of the test.
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("tap");
    QTest::addColumn<int>("begins");
    QTest::addColumn<int>("ends");
    QTest::addColumn<int>("pressedAfter");
    QTest::addColumn<int>("releasedAfter");
    // The synthesised press is swallowed, so the button is not down and its release is silent.
    QTest::newRow("tap swallows the first mouse event") << false << true << 1 << 1 << 0 << 0;
    QTest::newRow("touch disabled: silent, nothing swallowed") << true << true << 0 << 0 << 1 << 1;
    QTest::newRow("mouse only: ordinary button") << false << false << 0 << 0 << 1 << 1;
  }
  void touchTap() {
    QFETCH(bool, disabled);
    QFETCH(bool, tap);
    QFETCH(int, begins);
    QFETCH(int, ends);
    QFETCH(int, pressedAfter);
    QFETCH(int, releasedAfter);

    QWidget window;
    window.resize(200, 100);
    auto* button = new TouchHoldButton(&window);
    button->setGeometry(10, 10, 120, 40);
    button->m_touchDisabled = disabled;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy beginSpy(button, &TouchHoldButton::touchBegin);
    QSignalSpy endSpy(button, &TouchHoldButton::touchEnd);
    QSignalSpy pressedSpy(button, &QPushButton::pressed);
    QSignalSpy releasedSpy(button, &QPushButton::released);

    const QPoint centre = button->rect().center();
    if (tap) {
      // The touch sequence is sent when the temporary object dies at the end of the statement, so
      // press and release arrive as two separate events.
      QTest::touchEvent(button, m_touch).press(0, centre, button);
      QTest::touchEvent(button, m_touch).release(0, centre, button);
      QCOMPARE(beginSpy.count(), begins);
      QCOMPARE(endSpy.count(), ends);
      QCOMPARE(pressedSpy.count(), 0);  // the touch itself never presses
    }
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, centre);
    // In the tap row the press is swallowed, so the button never goes down and the release that
    // follows emits nothing: 0 and 0. In the other rows both events get through: 1 and 1.
    QCOMPARE(pressedSpy.count(), pressedAfter);
    QCOMPARE(releasedSpy.count(), releasedAfter);

    // Only one mouse event per touch is swallowed: a later click is ordinary.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(pressedSpy.count(), pressedAfter + 1);
    QCOMPARE(releasedSpy.count(), releasedAfter + 1);
  }

  // Exactly one mouse event, press or release, is swallowed per touch end.
  void oneMouseEventSwallowedPerTouch() {
    TouchHoldButton button;
    QTouchEvent end(QEvent::TouchEnd, m_touch);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // With no touch before it, a mouse press passes. The touch end is then consumed and arms the
    // filter, the release uses that up, and the last two events pass again.
    QVERIFY(!button.eventFilter(&button, &press));
    QVERIFY(button.eventFilter(&button, &end));
    QVERIFY(button.eventFilter(&button, &release));
    QVERIFY(!button.eventFilter(&button, &press));
    QVERIFY(!button.eventFilter(&button, &release));
  }

  void touchUpdateAndCancelPassThrough() {
    TouchHoldButton button;
    QTouchEvent update(QEvent::TouchUpdate, m_touch);
    QTouchEvent cancel(QEvent::TouchCancel, m_touch);
    // False leaves the event to the widget's ordinary handling.
    QVERIFY(!button.eventFilter(&button, &update));
    QVERIFY(!button.eventFilter(&button, &cancel));
  }

  // Press on the groove (far from the handle) and on the handle, then drag.
  void sliderPress_data() {
    QTest::addColumn<bool>("onHandle");
    QTest::addColumn<int>("dragBy");
    QTest::addColumn<bool>("valueMoves");
    QTest::newRow("groove click keeps the value") << false << 0 << false;
    QTest::newRow("handle drag moves the value") << true << 60 << true;
    QTest::newRow("handle press without drag") << true << 0 << false;
  }
  void sliderPress() {
    QFETCH(bool, onHandle);
    QFETCH(int, dragBy);
    QFETCH(bool, valueMoves);

    RecordingParent parent;
    parent.resize(320, 60);
    auto* slider = new ProbeSlider(&parent);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setPageStep(10);
    slider->setValue(50);
    // At 300 pixels for 100 steps, less the handle's own width, one step takes under 3 pixels. A
    // drag of 60 pixels therefore moves the value by 20 steps or more.
    slider->setGeometry(10, 10, 300, 30);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    const QRect handle = slider->handleRect();
    const QPoint press =
        onHandle ? handle.center() : QPoint(3, handle.center().y());  // groove, left end
    // Checks the test's own setup: the groove point must miss the handle in whatever style is
    // active, or the row would prove nothing.
    QVERIFY(onHandle == handle.contains(press));

    sendMouse(slider, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // A plain slider would move on a groove press, for instance by the page step from 50 to 40.
    // The parent is still told of the press in all rows.
    QCOMPARE(slider->value(), 50);
    QCOMPARE(parent.customTypes, QList<int>{1001});
    if (dragBy) {
      sendMouse(slider, QEvent::MouseMove, press + QPoint(dragBy, 0), Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(slider, QEvent::MouseButtonRelease, press + QPoint(dragBy, 0), Qt::LeftButton,
              Qt::NoButton);
    QCOMPARE(slider->value() != 50, valueMoves);
    // Moving to the right must raise the value, not merely change it.
    if (valueMoves) QVERIFY(slider->value() > 50);
    QCOMPARE(parent.customTypes.size(), 1);  // release and move send nothing
  }

  void sliderWithoutParentIsSafe() {
    UnclickableSlider slider;
    slider.resize(200, 30);
    slider.setValue(10);
    // The press lands on the groove far to the right of the handle, with no parent there to
    // receive the custom event.
    sendMouse(&slider, QEvent::MouseButtonPress, QPoint(190, 15), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(slider.value(), 10);
  }

  void sliderFilterSwallowsOnlyWheel() {
    SliderEvFilter filter;
    // A bare QObject is enough as the target, because the filter decides by the type of the event.
    QObject target;
    // An angle delta of 120 is one notch of an ordinary wheel, enough to move an unfiltered
    // slider.
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QVERIFY(filter.eventFilter(&target, &wheel));
    QVERIFY(!filter.eventFilter(&target, &key));

    // Installed on a slider, the wheel no longer changes the value.
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setValue(50);
    slider.installEventFilter(&filter);
    QApplication::sendEvent(&slider, &wheel);
    QCOMPARE(slider.value(), 50);
  }

  void textBrowserDragScrolls() {
    QTextBrowser plain;
    // The plain browser is the counter-example: it has no scroller, so the one found below was set
    // up by TouchTextBrowser.
    QVERIFY(!QScroller::hasScroller(&plain));

    TouchTextBrowser browser;
    QVERIFY(QScroller::hasScroller(&browser));
    QStringList lines;
    // 300 lines are far taller than the 200 pixel window, so there is something to scroll.
    for (int i = 0; i < 300; ++i) lines << QString("line %1 of the help text").arg(i);
    browser.setPlainText(lines.join('\n'));
    browser.resize(300, 200);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QCOMPARE(browser.verticalScrollBar()->value(), 0);

    // Drag upwards with the left button in small steps, as a finger would.
    QWidget* vp = browser.viewport();
    QPoint pos(100, 180);
    sendMouse(vp, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    // Fifteen steps of 10 pixels take the pointer from y = 180 to y = 30, still inside the window.
    // The short waits spread the moves over time, since a scroller works from their timing as well
    // as their distance.
    for (int i = 0; i < 15; ++i) {
      QTest::qWait(10);
      pos.ry() -= 10;
      sendMouse(vp, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(vp, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    // Scrolling is animated and may continue after the release, so the position is polled and not
    // read once.
    QTRY_VERIFY(browser.verticalScrollBar()->value() > 0);
    // In a plain text browser a drag with the left button selects text; here it must only scroll.
    QVERIFY(!browser.textCursor().hasSelection());
  }
};

QTEST_MAIN(TouchSliderWidgetsTest)
#include "TouchSliderWidgetsTest.moc"

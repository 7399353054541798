#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QtTest>

#include "MessageTips.h"
#include "WidgetTestSupport.h"

namespace {
// Waits until `ms` milliseconds have passed on `clock`, processing events meanwhile.
void waitUntil(const QElapsedTimer& clock, qint64 ms) {
  const qint64 left = ms - clock.elapsed();
  if (left > 0) QTest::qWait(int(left));
}
}  // namespace

class MessageTipsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { substituteCjkFonts(); }

  void lookAndInput() {
    QPointer<MessageTips> tips = new MessageTips("长按图片进行拖动", nullptr);
    const Qt::WindowFlags wanted =
        Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    QCOMPARE(tips->windowFlags() & wanted, wanted);
    QVERIFY(tips->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(tips->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(tips->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(tips->windowOpacity(), 1.0);

    auto* label = tips->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QString("长按图片进行拖动"));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->font().family(), QString("微软雅黑"));
    QCOMPARE(label->font().pointSize(), 18);
    QVERIFY(label->font().bold());
    QCOMPARE(label->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::white));

    // Centred on the whole desktop by the size it had before its layout ran.
    QWidget reference(nullptr, tips->windowFlags());
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QCOMPARE(tips->pos(), QPoint((desktop.width() - reference.width()) / 2,
                                 (desktop.height() - reference.height()) / 2));

    // Closing deletes it.
    tips->show();
    tips->close();
    QTRY_VERIFY(tips.isNull());
  }

  // Shown for 3.5 s, then one opacity step every 200 ms; gone after the twelfth tick.
  void fadesAndDeletesItself() {
    QElapsedTimer clock;
    clock.start();
    QPointer<MessageTips> tips = new MessageTips("长按图片进行拖动", nullptr);
    tips->show();

    waitUntil(clock, 3400);
    QVERIFY(tips);
    QVERIFY(tips->isVisible());
    QCOMPARE(tips->windowOpacity(), 1.0);

    waitUntil(clock, 3800);
    QVERIFY(tips);
    QVERIFY(tips->windowOpacity() < 1.0);

    // Ten steps leave a tiny positive remainder: not yet closed after the tenth tick.
    waitUntil(clock, 5600);
    QVERIFY(tips);

    waitUntil(clock, 6100);
    QVERIFY(tips.isNull());
  }

  // Gone with its parent; the pending start of the fade then does nothing.
  void diesWithItsParent() {
    QElapsedTimer clock;
    clock.start();
    auto* parent = new QWidget;
    QPointer<MessageTips> tips = new MessageTips("长按图片进行拖动", parent);
    tips->show();
    QTest::qWait(100);
    delete parent;
    QVERIFY(tips.isNull());
    waitUntil(clock, 3900);  // past the delayed start: nothing runs on the deleted toast
  }
};

QTEST_MAIN(MessageTipsTest)
#include "MessageTipsTest.moc"

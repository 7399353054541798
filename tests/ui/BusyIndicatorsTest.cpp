/*
 * Tests the progress bar with its moving highlight, the rotating ring and the loading dialog built
 * around such a bar. State is checked by stepping the widgets by hand, and appearance by rendering
 * to an image and measuring pixels. Timers fire only while an event loop runs, so the hand-stepped
 * tests get exact counts and the timer tests wait with QTRY_VERIFY. Geometry and colours are
 * compared with small tolerances to absorb antialiasing and rounding.
 */
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionProgressBar>
#include <QTimer>
#include <QtTest>

#include "FramelessDialog.h"
#include "MyProgressBar.h"
#include "ProcessBarDialog.h"
#include "WidgetTestSupport.h"
#include "loadDialog.h"

namespace {

// Deriving from the bar gives access to the protected initStyleOption(), which contents() needs to
// ask the style where the bar's interior lies.
class ProbeBar : public MyProgressBar {
 public:
  using MyProgressBar::MyProgressBar;
  QRect contents() {
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
  }
  QTimer* timer() { return findChild<QTimer*>(); }
};

// Bounding box of the pixels whose alpha is above `minAlpha`.
QRect opaqueBounds(const QImage& image, int minAlpha = 0) {
  // A default QRect is null, and uniting it with a pixel yields just that pixel. An image with no
  // pixel above the limit therefore returns a null rectangle.
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > minAlpha) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

bool sameColour(QRgb a, QRgb b, int tolerance) {
  // Each channel is compared on its own, so a colour may differ by up to `tolerance` in all three
  // at once.
  return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
         qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

class BusyIndicatorsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { substituteCjkFonts(); }

  // 0, 1, ..., 6, 0, ...: seven ticks per sweep.
  void progressStepCycle_data() {
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("step");
    QTest::newRow("start") << 0 << 0;
    QTest::newRow("first tick") << 1 << 1;
    QTest::newRow("last step") << 6 << 6;
    QTest::newRow("back to 0 after step 6") << 7 << 0;
    QTest::newRow("second sweep") << 8 << 1;
    QTest::newRow("two sweeps") << 14 << 0;
    // 353 ticks are 50 full sweeps of seven plus 3, so the step is 3.
    QTest::newRow("many") << 7 * 50 + 3 << 3;
  }
  void progressStepCycle() {
    QFETCH(int, ticks);
    QFETCH(int, step);
    ProbeBar bar;
    // Six is the highest step, not the number of states: 0 to 6 makes seven.
    QCOMPARE(bar.stepCount(), 6);
    for (int i = 0; i < ticks; ++i) bar.advanceStep();
    QCOMPARE(bar.step(), step);
  }

  void progressTimerRuns() {
    ProbeBar bar;
    QTimer* timer = bar.timer();
    QVERIFY(timer);
    // The timer already runs on a bar that has not been shown.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 100);
    // It animates whether shown or not.
    QTRY_VERIFY(bar.step() > 0);
  }

  void highlightStops_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("stops");
    QTest::addColumn<double>("middle");
    // The -1 is a filler, as the middle position is compared only when there are three stops.
    QTest::newRow("narrower than 40: no middle stop") << 20.0 << 2 << -1.0;
    QTest::newRow("just below 40") << 39.9 << 2 << -1.0;
    QTest::newRow("just above 40") << 41.0 << 3 << 1.0 / 41.0;
    QTest::newRow("80: middle halfway") << 80.0 << 3 << 0.5;
    // The middle stop sits 40 pixels before the end: 1 - 40/245 is about 0.837, and for a width of
    // 80 the same formula gives 0.5.
    QTest::newRow("full bar 245") << 245.0 << 3 << 1.0 - 40.0 / 245.0;
  }
  void highlightStops() {
    QFETCH(double, x);
    QFETCH(int, stops);
    QFETCH(double, middle);
    const QLinearGradient g = MyProgressBar::highlightGradient(x, 16);
    QCOMPARE(g.finalStop(), QPointF(x, 16));
    const QGradientStops s = g.stops();
    QCOMPARE(s.size(), stops);
    QCOMPARE(s.first().second, QColor(232, 232, 232, 255));
    QCOMPARE(s.last().second, QColor(232, 232, 232, 255));
    if (stops == 3) {
      // qFuzzyCompare is relative and unreliable near zero, so both sides are shifted by 1.
      QVERIFY(qFuzzyCompare(1 + s[1].first, 1 + middle));
      QCOMPARE(s[1].second, QColor(254, 193, 190, 255));
    }
  }

  // Step 0 is a plain bar; at step 6 the highlight spans the contents; a highlight under 40
  // pixels is a plain grey band.
  void highlightPainting_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("coveredFraction");  // of the contents width
    QTest::addColumn<bool>("pinkSeen");
    QTest::newRow("step 0 plain") << 245 << 0 << 0.0 << false;
    // The covered part is step / 6 of the contents, here 3 / 6.
    QTest::newRow("step 3 half") << 245 << 3 << 0.5 << true;
    QTest::newRow("step 6 whole") << 245 << 6 << 1.0 << true;
    // One sixth of 120 pixels is about 20, under the 40 needed for the pink stop.
    QTest::newRow("narrow: grey band") << 120 << 1 << 1.0 / 6 << false;
  }
  void highlightPainting() {
    QFETCH(int, width);
    QFETCH(int, step);
    QFETCH(double, coveredFraction);
    QFETCH(bool, pinkSeen);
    ProbeBar bar;
    // With the timer stopped, the step depends only on the advanceStep() calls below.
    bar.timer()->stop();
    // A dark groove, so the pale highlight stands out from it.
    bar.setStyleSheet("QProgressBar{border:none;background:#202020;}");
    // Text and filled progress would add bright pixels to the scanned row, so the text is off and
    // the value is 0.
    bar.setTextVisible(false);
    bar.setValue(0);
    bar.setFixedSize(width, 16);
    for (int i = 0; i < step; ++i) bar.advanceStep();
    const QImage image = bar.grab().toImage();
    const QRect c = bar.contents();
    const int y = c.center().y();
    int lastLit = -1;
    bool pink = false;
    for (int x = c.left(); x <= c.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      // The groove's red is 32 and the highlight's is at least 232, so 100 separates them. Red
      // minus green is 0 for the grey and 61 for the full pink, which leaves room for the limit of
      // 12.
      if (qRed(p) > 100) {
        lastLit = x;
        // Highlight pixels are grey (232) or shades towards the pale pink (254, 193, 190).
        if (qRed(p) - qGreen(p) > 12) pink = true;
        if (!pinkSeen) QVERIFY(sameColour(p, qRgb(232, 232, 232), 2));
      }
    }
    // lastLit is an inclusive position, hence the added 1; -1 means that no highlight was found.
    const int covered = lastLit < 0 ? 0 : lastLit - c.left() + 1;
    QVERIFY2(qAbs(covered - coveredFraction * c.width()) <= 2,
             qPrintable(QString("covered %1 of %2").arg(covered).arg(c.width())));
    QCOMPARE(pink, pinkSeen);
  }

  // The ring advances one degree per tick and never reaches 360.
  void ringWraps() {
    ProcessBarDialog dialog(nullptr);
    QCOMPARE(dialog.rotation(), 0.0);
    // The slot is invoked by name through the meta-object, one degree per call. After 359 calls
    // the angle is 359, and the next call brings it back to 0.
    for (int i = 0; i < 359; ++i) QMetaObject::invokeMethod(&dialog, "updaterRotation");
    QCOMPARE(dialog.rotation(), 359.0);
    QMetaObject::invokeMethod(&dialog, "updaterRotation");
    QCOMPARE(dialog.rotation(), 0.0);
    QMetaObject::invokeMethod(&dialog, "updaterRotation");
    QCOMPARE(dialog.rotation(), 1.0);
  }

  void ringTurnsWhileHidden() {
    ProcessBarDialog dialog(nullptr);
    QCOMPARE(dialog.size(), QSize(400, 400));
    QVERIFY(!dialog.isVisible());
    // QTRY_VERIFY processes events while it waits, which lets the dialog's own timer turn the
    // ring.
    QTRY_VERIFY(dialog.rotation() > 0);
  }

  // Centred and sized by the shorter side: 160 across at 400 x 400 (80 units of 200).
  void ringGeometry_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("ring");
    QTest::newRow("400 x 400") << QSize(400, 400) << QRect(120, 120, 160, 160);
    // The shorter side, 300, stands for 200 units, so 80 units are 120 pixels. Centring gives left
    // (600 - 120) / 2 = 240 and top (300 - 120) / 2 = 90.
    QTest::newRow("600 x 300") << QSize(600, 300) << QRect(240, 90, 120, 120);
    QTest::newRow("200 x 500") << QSize(200, 500) << QRect(60, 210, 80, 80);
  }
  void ringGeometry() {
    QFETCH(QSize, size);
    QFETCH(QRect, ring);
    ProcessBarDialog dialog(nullptr);
    dialog.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the window background from filling the image, so the
    // transparent areas can be checked.
    dialog.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The alpha limit of 8 leaves faint antialiased edges out of the box.
    const QRect box = opaqueBounds(image, 8);
    QVERIFY2(qAbs(box.left() - ring.left()) <= 2 && qAbs(box.top() - ring.top()) <= 2 &&
                 qAbs(box.right() - ring.right()) <= 2 && qAbs(box.bottom() - ring.bottom()) <= 2,
             qPrintable(QString("ring at %1,%2 %3x%4")
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())));
    // The centre and the open quarter (lower right at rotation 0) stay transparent.
    const QPoint centre(size.width() / 2, size.height() / 2);
    QCOMPARE(qAlpha(image.pixel(centre)), 0);
    // For a ring 160 wide, r is 70. The factor 7/10 approximates the diagonal, so the probes lie
    // 49 pixels off in x and y, about 69 from the centre.
    const int r = ring.width() * 7 / 16;  // inside the ring's width
    QVERIFY(qAlpha(image.pixel(centre + QPoint(r * 7 / 10, r * 7 / 10))) == 0);
    QVERIFY(qAlpha(image.pixel(centre + QPoint(-r * 7 / 10, -r * 7 / 10))) > 0);
  }

  // Without a compositing manager the spinner is an opaque window cut to the ring's disc, so no
  // black square shows around the ring; with one it stays translucent.
  void ringWithoutCompositor() {
    for (const bool composited : {false, true}) {
      // The probe is replaced only around the constructor, so the dialog must settle its window
      // mode there. Resetting it at once keeps the fake answer away from later code.
      setCompositingProbe([composited] { return composited; });
      ProcessBarDialog dialog(nullptr);
      setCompositingProbe({});
      dialog.show();  // the size set while hidden reaches the dialog here
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QCOMPARE(dialog.testAttribute(Qt::WA_TranslucentBackground), composited);
      if (composited) {
        // An empty region means that no mask is set, so the window is not cut.
        QVERIFY(dialog.mask().isEmpty());
        continue;
      }
      const QRegion disc = dialog.mask();
      QVERIFY(disc.contains(QPoint(200, 200)));
      // The disc's radius is 80 around (200, 200): 79 pixels to the left is inside, 90 is outside.
      QVERIFY(disc.contains(QPoint(200 - 79, 200)));  // the ring's outer edge, 9 o'clock
      QVERIFY(!disc.contains(QPoint(5, 5)));
      QVERIFY(!disc.contains(QPoint(200 - 90, 200)));
    }
  }

  void loadDialogForm() {
    loadDialog dialog(nullptr, Qt::Window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(378, 189));
    QCOMPARE(dialog.findChild<QLabel*>("label")->text(), QString("功能正在加载中..."));
    QVERIFY(!dialog.findChild<QPushButton*>("BtnClose")->isVisible());
    QVERIFY(!dialog.findChild<QPushButton*>("BtnCancel")->isVisible());
    auto* bar = dialog.findChild<MyProgressBar*>("progressBar");
    // The bar is dereferenced below, so a missing child has to stop the test here.
    QVERIFY(bar);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!bar->isTextVisible());
    QCOMPARE(bar->size(), QSize(245, 16));
  }

  void loadDialogRetranslates_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("EN") << "EN"
                        << "Loading features..."
                        << "Cancel";
    QTest::newRow("KR") << "KR"
                        << "기능 로드 중..."
                        << "취소";
  }
  void loadDialogRetranslates() {
    QFETCH(QString, language);
    QFETCH(QString, label);
    QFETCH(QString, cancel);
    loadDialog dialog(nullptr);
    // The dialog is built before the translation is installed, so it starts with its source text
    // and the later change must come from retranslateUi().
    QCOMPARE(dialog.findChild<QLabel*>("label")->text(), QString("功能正在加载中..."));
    auto translator = installTranslation(language);
    QVERIFY(translator);
    dialog.retranslateUi();
    QCOMPARE(dialog.findChild<QLabel*>("label")->text(), label);
    QCOMPARE(dialog.findChild<QPushButton*>("BtnCancel")->text(), cancel);
  }

  // Only the owner ends it; Escape leaves it open; it can be run again.
  void loadDialogRunsUntilOwnerEndsIt() {
    loadDialog dialog(nullptr);
    QDialog& base = dialog;  // accept() and reject() are reached through the base
    dialog.setModal(true);
    bool openAfterEscape = false;
    // The steps run inside exec(). The visibility is stored and checked afterwards, because a
    // failing QVERIFY here would leave only the lambda, skip accept() and keep exec() waiting.
    QTimer::singleShot(0, &dialog, [&] {
      QTest::keyClick(&dialog, Qt::Key_Escape);
      openAfterEscape = dialog.isVisible();
      base.accept();
    });
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(openAfterEscape);
    // The second run on the same object ends by reject(), so exec() returns 0 where accept() gave
    // 1.
    QTimer::singleShot(0, &dialog, [&] { base.reject(); });
    QCOMPARE(dialog.exec(), 0);
  }
};

QTEST_MAIN(BusyIndicatorsTest)
#include "BusyIndicatorsTest.moc"

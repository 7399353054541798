// The edit history (commit, the 20-step cap, re-render, undo and redo with their guard,
// clear-all, the panel reset) and the card framework (validators, folding, sections, silent
// checks, the order of a card switch) with the face-shape card as the pilot.
#include <QButtonGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QtTest>

#include "EngineDouble.h"
#include "GraphicCanvas.h"
#include "ImageConversion.h"
#include "MainWindowProbe.h"
#include "TouchHoldButton.h"
#include "WindowTestPictures.h"

using window_test::gradient;
using window_test::sameMat;

namespace {

// Both ends are included, and the list is empty when last is below first: range(2, 21) gives
// twenty keys.
QList<int> range(int first, int last) {
  QList<int> keys;
  for (int k = first; k <= last; ++k) keys << k;
  return keys;
}

}  // namespace

// One window serves all the tests, since building it is not repeated; init() opens a fresh picture
// before each test, and a test that leaves the window in an unusual state has to put it back
// itself.
class MainWindowHistoryTest : public QObject {
  Q_OBJECT
  std::unique_ptr<WindowFolders> folders_;
  // Declared after the folders so that it is destroyed before them; cleanupTestCase resets the two
  // in the same order, because the window's teardown still works on the work folder.
  std::unique_ptr<MainWindow> window_;
  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  // A fresh frontal picture with the face-shape card open.
  void load() {
    // Reset before the picture is opened, so that the calls made by the opening itself are
    // recorded afresh.
    engine_double::reset();
    const QString path = folders_->root() + "/face.png";
    gradient(90, 60).save(path);
    probe().openImage(path);
    // QVERIFY leaves just this helper, but the failure is recorded during init(), and Qt Test then
    // skips the test function.
    QVERIFY(probe().ui().BtnCard_lianxing->isChecked());
  }

  // History keys {0, first..last}, each step's picture filled with its number.
  void fakeHistory(int first, int last) {
    // Since every pixel equals its key, a shown picture tells which step it came from. Key 0 gets
    // the unedited picture but no mask, so the mask keys start at first. The current step is not
    // set here: a caller sets p.step() itself. Pictures are 90 x 60 like the one load() opens.
    auto p = probe();
    p.history().clear();
    p.historyMasks().clear();
    p.history().insert(0, HistoryEntry{p.originMat(), p.originLandmarks()});
    for (int k = first; k <= last; ++k) {
      p.history().insert(k, HistoryEntry{cv::Mat(60, 90, CV_8UC3, cv::Scalar(k, k, k)), {}});
      p.historyMasks().insert(k, cv::Mat(60, 90, CV_8UC1, cv::Scalar(k)));
    }
  }

 private slots:
  void initTestCase() {
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
    // The short guard keeps the tests that wait for the undo button quick. The durations are
    // global, so cleanupTestCase puts the defaults back.
    window_seams::Durations quick;
    quick.buttonGuard = 60;
    window_seams::setDurations(quick);
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    window_seams::setDurations(window_seams::Durations());
  }
  void init() { load(); }

  // The slider stays at 10, so every commit makes a step with the same picture. Twenty-one commits
  // number the steps 1 to 21 and the cap drops step 1, leaving 0 and 2..21; one more drops step 2.
  // Step 0 is outside the count and survives, and the masks keep the same keys as the pictures.
  void commitsKeepTwentyStepsAfterTheUnedited() {
    auto p = probe();
    p.ui().Slider_lianxing_taiyangxue->setValue(10);
    const cv::Mat edited = p.workImage().clone();
    for (int i = 0; i < 21; ++i) p.commitSliderEdits();
    QCOMPARE(p.historyKeys(), QList<int>{0} + range(2, 21));
    QCOMPARE(p.historyMasks().keys(), QList<int>{0} + range(2, 21));
    p.commitSliderEdits();
    QCOMPARE(p.historyKeys(), QList<int>{0} + range(3, 22));
    QCOMPARE(p.historyMasks().keys(), QList<int>{0} + range(3, 22));
    QVERIFY(p.ui().Btn_undo->isEnabled());
    QVERIFY(!p.saved());
    QVERIFY(sameMat(edited, p.history().value(22).image));
    // The engine was re-based on the committed step.
    QCOMPARE(engine_double::last("setImage").inputSum, cv::sum(edited));
  }

  // Two cases in one: first a commit with nothing moved, then one with tool sliders at 5. These
  // set up a tool and do not change the face, so neither commit may add a key, enable undo or
  // clear the saved flag.
  void slidersAtZeroOrToolSlidersMakeNoStep() {
    const char* toolSliders[] = {"Slider_mirrorPos",         "Slider_mirrorAlpha",
                                 "Slider_cankao_cuxi",       "Slider_EJAlpha",
                                 "Slider_shoulianBrushSize", "Slider_mopiBrushStrength",
                                 "Slider_quHYQEraserSize"};
    auto p = probe();
    p.saved() = true;
    p.commitSliderEdits();
    for (const char* name : toolSliders) {
      if (auto* slider = p.window().findChild<QSlider*>(name)) slider->setValue(5);
    }
    // Their line edits marked the picture unsaved; the commit itself must not.
    p.saved() = true;
    p.commitSliderEdits();
    QCOMPARE(p.historyKeys(), QList<int>{0});
    QVERIFY(!p.ui().Btn_undo->isEnabled());
    QVERIFY(p.saved());
  }

  // A stored step keeps its pixels when the working picture is brushed later.
  void aStoredStepNeverChanges() {
    auto p = probe();
    p.ui().Slider_lianxing_taiyangxue->setValue(20);
    p.commitSliderEdits();
    // A deep copy is needed: a plain cv::Mat assignment shares pixels, and a stroke that wrongly
    // reached the stored step would change both sides of the comparison.
    const cv::Mat stored = p.history().value(1).image.clone();
    p.brushSize() = 5;
    p.manualDraw({QPoint(10, 10), QPoint(10, 10)}, 4);
    // Shows that the stroke did change the working picture; without this the next check would pass
    // even if nothing had been drawn.
    QVERIFY(!sameMat(p.workImage(), stored));
    QVERIFY(sameMat(p.history().value(1).image, stored));
    QVERIFY(!p.saved());
  }

  void renderKeepsTheZoomAndClearAllKeepsTheFittedViewOnce() {
    auto p = probe();
    GraphicCanvas* canvas = p.ui().wCanvas;
    // Scale 1 with no scroll gives the fitted view. Its real canvas scale depends on the widget's
    // size, so the later checks compare the ratio to it, 1.44, and not an absolute number.
    p.setCanvasView(1.0f, QPoint());
    p.renderHistoryStep();
    const double fitted = canvas->currentScale();
    p.setCanvasView(1.44f, QPoint(3, 2));
    p.renderHistoryStep();
    QVERIFY(qAbs(canvas->currentScale() / fitted - 1.44) < 1e-3);
    QVERIFY(sameMat(p.workImage(), p.originMat()));

    ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
    // Clearing sets the stored scale to 1 and raises keepViewOnce. The next render uses the flag
    // up, and the one after it follows the stored zoom again, which is why the render is called
    // twice below.
    p.clearAllSteps();
    QCOMPARE(p.canvasScale(), 1.0f);
    QVERIFY(p.keepViewOnce());
    p.renderHistoryStep();  // kept once: the fitted view
    QVERIFY(!p.keepViewOnce());
    const double refitted = canvas->currentScale();
    p.setCanvasView(1.44f, QPoint());
    p.renderHistoryStep();  // then the zoom again
    QVERIFY(qAbs(canvas->currentScale() / refitted - 1.44) < 1e-3);
  }

  void undoAndRedoWalkTheSteps() {
    // Keys 0 and 5..24 are what the cap leaves after 24 commits. The gap matters: undo from 5 must
    // land on 0 and not on a missing 4, and redo from 0 must land on 5.
    fakeHistory(5, 24);
    auto p = probe();
    const struct {
      int from;
      bool undo;
      int to;
    } moves[] = {{5, true, 0}, {0, false, 5},   {24, true, 23},
                 {6, true, 5}, {23, false, 24}, {24, false, 24}};
    for (const auto& m : moves) {
      p.step() = m.from;
      p.saved() = true;
      m.undo ? p.undoStep() : p.redoStep();
      QCOMPARE(p.step(), m.to);
      // A move that goes nowhere, such as redo at 24, must leave the picture marked as saved; any
      // real move marks it unsaved.
      QCOMPARE(p.saved(), m.from == m.to);
      const cv::Mat expected = m.to == 0 ? p.originMat() : p.history().value(m.to).image.clone();
      QVERIFY(sameMat(p.workImage(), expected));
      // The arrow cursor comes back when the guard time is over, so each move starts with the
      // previous guard finished.
      QTRY_COMPARE(p.window().cursor().shape(), Qt::ArrowCursor);
    }
    p.step() = 24;
    // From 24, nineteen undos reach step 5 and the twentieth jumps the gap to 0. They run without
    // waiting, as the guard locks the button and not the method.
    for (int i = 0; i < 20; ++i) p.undoStep();
    QCOMPARE(p.step(), 0);
    QTRY_COMPARE(p.window().cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!p.ui().Btn_undo->isEnabled());
    QVERIFY(p.ui().Btn_redo->isEnabled());
  }

  // Undo and redo read the neighbouring steps back ahead on a thread; an edit committed right
  // after an undo, while they are being read, changes the history under them. The next undo
  // shows the step below the edit, a redo the edit, and the engine is re-based on each.
  void anUndoRightAfterACommitShowsTheStepBelow() {
    // Even rounds go on at once, so that the moves can meet the read-ahead still at work; odd
    // rounds pause after each move. Both timings must show the same pictures.
    for (int round = 0; round < 4; ++round) {
      fakeHistory(1, 6);
      auto p = probe();
      // Builds the same picture that fakeHistory stores for key k, so a step is recognised by its
      // fill.
      const auto filled = [](int k) { return cv::Mat(60, 90, CV_8UC3, cv::Scalar(k, k, k)); };
      p.step() = 6;
      p.undoStep();
      QVERIFY(sameMat(p.workImage(), filled(5)));
      // The edit: a new picture on step 5, committed as step 6.
      p.workImage() = filled(100 + round);
      // Marks the picture as edited, because the sliders are at zero and a commit would otherwise
      // make no step. Committed from step 5, it replaces the old step 6. Its fill of 100 to 103
      // matches no faked step and differs from round to round, so a stale picture cannot pass.
      p.editPending() = true;
      p.commitSliderEdits();
      QCOMPARE(p.step(), 6);
      // The walk from step 6 is 5, 6, 5, 4, 5, 6, 5: it crosses the replaced step from both sides
      // and goes one further down, where the read-ahead has to move on.
      const struct {
        bool undo;
        int step;
        cv::Mat shown;
      } moves[] = {{true, 5, filled(5)},  {false, 6, filled(100 + round)},
                   {true, 5, filled(5)},  {true, 4, filled(4)},
                   {false, 5, filled(5)}, {false, 6, filled(100 + round)},
                   {true, 5, filled(5)}};
      for (const auto& m : moves) {
        m.undo ? p.undoStep() : p.redoStep();
        QCOMPARE(p.step(), m.step);
        QVERIFY2(sameMat(p.workImage(), m.shown),
                 qPrintable(QString("round %1, step %2").arg(round).arg(m.step)));
        QCOMPARE(engine_double::last("setImage").inputSum, cv::sum(m.shown));
        if (round % 2 == 1) QTest::qWait(5);  // let the thread finish in some rounds
      }
    }
  }

  // Undo and redo put exactly the step's picture on the canvas, as shown and as the restore
  // texture. The canvas writes it over the pixels it showed when nothing else holds them; a copy
  // of the shown picture kept elsewhere keeps its pixels.
  void undoAndRedoShowTheStepAndSpareACopyHeldElsewhere() {
    fakeHistory(1, 5);
    auto p = probe();
    p.step() = 5;
    // Goes from 5 to 4 before the table starts, so that the canvas already shows a picture set by
    // an undo and the first row can check that its pixels are reused.
    p.undoStep();
    const struct {
      bool undo;
      int step;
      bool held;
    } moves[] = {{true, 3, false},  {true, 2, true},  {false, 3, true},
                 {false, 4, false}, {true, 3, false}, {true, 2, false}};
    GraphicCanvas& canvas = *p.ui().wCanvas;
    for (const auto& m : moves) {
      // QImage shares its pixels, so holding this copy is enough to make the canvas's picture
      // shared. The deep copy on the next line records what the held one must still contain
      // afterwards.
      const QImage held = m.held ? canvas.workImage() : QImage();
      const QImage heldBefore = held.copy();
      // constBits() does not detach, so the address can be read without causing a copy. The
      // temporary image is gone by the end of the line and does not count as a holder during the
      // move.
      const uchar* before = canvas.workImage().constBits();
      m.undo ? p.undoStep() : p.redoStep();
      QCOMPARE(p.step(), m.step);
      const QImage expected =
          mainwindow::matToImage(cv::Mat(60, 90, CV_8UC3, cv::Scalar::all(m.step)));
      QCOMPARE(canvas.workImage(), expected);
      QCOMPARE(canvas.restoreTexture(), expected);
      QGraphicsPixmapItem* shown = nullptr;
      // The last match wins; as the scene lists its items from the top down, that is the lowest
      // pixmap item.
      for (QGraphicsItem* item : canvas.scene()->items())
        if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item)) shown = pixmap;
      QVERIFY(shown != nullptr);
      // QImage equality includes the format, so the pixmap is brought to RGB32 before it is
      // compared.
      QCOMPARE(shown->pixmap().toImage().convertToFormat(QImage::Format_RGB32), expected);
      QCOMPARE(held, heldBefore);
      // Same address when nobody held the picture, meaning it was overwritten in place; a
      // different one when a copy was held, because the old pixels still belong to that copy.
      QCOMPARE(canvas.workImage().constBits() == before, !m.held);
    }
  }

  // The pressed button stays locked, with the wait cursor, for the guard time.
  void undoLocksItsButtonForTheGuard() {
    fakeHistory(1, 3);
    auto p = probe();
    p.step() = 3;
    p.undoStep();
    QVERIFY(!p.ui().Btn_undo->isEnabled());
    QCOMPARE(p.window().cursor().shape(), Qt::WaitCursor);
    // Going from 3 to 2 leaves steps below, so the button comes back once the guard is over. An
    // undo that reaches step 0 leaves it disabled.
    QTRY_VERIFY(p.ui().Btn_undo->isEnabled());
    QCOMPARE(p.window().cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(p.step(), 2);
  }

  // After undo the open card is prepared again on the restored picture.
  void theOpenCardIsPreparedAgainAfterUndo() {
    // The calls are listed in the order they must come. The face-shape card prepares nothing, so
    // its list is empty and any extra call fails it.
    const struct {
      const char* card;
      std::vector<std::string> calls;
    } cards[] = {
        {"BtnCard_quzhou", {"prepareWrinkleLayer", "applyColourOverlay"}},
        {"BtnCard_liangyan", {"prepareBrightEyeLayers"}},
        {"BtnCard_wocan", {"prepareAegyoSalLayer"}},
        {"BtnCard_meibai", {"prepareWhiteningLayers"}},
        {"BtnCard_shuangyanpi", {"openEyesForDoubleEyelid", "setSegMask"}},
        {"BtnCard_pingguoji", {"prepareBrightenLayer", "prepareAppleCheekMask"}},
        {"BtnCard_xiaba_2", {"prepareBrightenLayer", "prepareChinFillMask"}},
        {"BtnCard_leigou", {"prepareBrightenLayer", "prepareTearTroughMask"}},
        {"BtnCard_renzhonggou", {"prepareBrightenLayer", "preparePhiltrumMask"}},
        {"BtnCard_quheiyanquan", {"prepareDarkCircleMask", "prepareDarkCircleLayer"}},
        {"BtnCard_yandai", {"prepareEyeBagLayer", "prepareEyeBagMask"}},
        {"BtnCard_lianxing", {}},
    };
    for (const auto& c : cards) {
      fakeHistory(1, 2);
      auto p = probe();
      p.window().findChild<QAbstractButton*>(c.card)->setChecked(true);
      p.step() = 2;
      // Opening the card has made calls of its own; they are dropped so that what remains was
      // caused by the undo.
      engine_double::calls().clear();
      p.undoStep();
      // After the re-base (setImage, setLandmarks, setSegMask) come the card's preparations.
      std::vector<std::string> names = engine_double::callNames();
      // The first setSegMask closes the re-base. The double-eyelid card calls setSegMask once more
      // as part of its own preparation, and searching from the front keeps that second call in the
      // compared tail.
      auto rebase = std::find(names.begin(), names.end(), "setSegMask");
      QVERIFY2(rebase != names.end(), c.card);
      std::vector<std::string> after(rebase + 1, names.end());
      QVERIFY2(after == c.calls, c.card);
    }
  }

  // The two cards whose sliders and canvas tools undo gives their start values again.
  void theMirrorAndReferenceLineCardsAfterUndo() {
    const cv::Mat step1(60, 90, CV_8UC3, cv::Scalar(1, 1, 1));
    // The mirror: its sliders at 0 and 150, the restored picture shown.
    // Opening a card drops the steps above the current one: the history comes after.
    auto p = probe();
    p.ui().BtnCard_jingxiang->setChecked(true);
    fakeHistory(1, 2);
    p.step() = 2;
    // Both sliders are moved off their start values, so that 0 and 150 after the undo can only
    // come from the reset.
    p.ui().Slider_mirrorPos->setValue(30);
    p.ui().Slider_mirrorAlpha->setValue(90);
    p.undoStep();
    QCOMPARE(p.step(), 1);
    QCOMPARE(p.ui().Slider_mirrorPos->value(), 0);
    QCOMPARE(p.ui().Slider_mirrorAlpha->value(), 150);
    QCOMPARE(p.ui().LineEdit_mirrorAlpha->text(), QStringLiteral("150"));
    QCOMPARE(p.ui().wCanvas->workImage(), MainWindow::matToImage(step1));

    // The reference line: straight line tool on the restored picture, a white pen of 2 at full
    // alpha, the straight shape and the first colour.
    p.ui().BtnCard_cankaoxian->setChecked(true);
    fakeHistory(1, 2);
    p.step() = 2;
    // Width, alpha, shape, colour and draw mode are all set to something other than their start
    // values; a setting the undo forgot would keep the value given here.
    p.ui().Slider_cankao_cuxi->setValue(7);
    p.ui().Slider_cankaoAlpha->setValue(100);
    p.ui().BtnAM_cankaoqu->setChecked(true);
    p.ui().btn_cankaoCol3->setChecked(true);
    p.ui().wCanvas->setDrawMode(3);
    p.undoStep();
    QCOMPARE(p.step(), 1);
    QCOMPARE(p.ui().wCanvas->drawMode(), 1);
    QCOMPARE(p.ui().wCanvas->lineImage(), MainWindow::matToImage(step1));
    QCOMPARE(p.ui().wCanvas->penWidth(), 2);
    QCOMPARE(p.ui().wCanvas->penColor(), QColor(255, 255, 255, 255));
    QCOMPARE(p.ui().Slider_cankao_cuxi->value(), 2);
    QCOMPARE(p.ui().Slider_cankaoAlpha->value(), 255);
    QVERIFY(p.ui().BtnAM_cankaozhi->isChecked());
    QVERIFY(p.ui().btn_cankaoCol1->isChecked());
    // The window is shared, so the reference-line card and its drawing tool are left before the
    // next test.
    p.ui().BtnCard_lianxing->setChecked(true);
  }

  // With step 3 current, opening the card drops steps 4 and 5 from pictures and masks alike. The
  // masks run from 1 because fakeHistory stores none for step 0.
  void aCardOpeningDropsTheUndoneStepsAndSetsTheBrushSliders() {
    fakeHistory(1, 5);
    auto p = probe();
    p.step() = 3;
    // Enabled by hand, since the faked history did not do it; otherwise the check that redo is
    // disabled would prove nothing.
    p.ui().Btn_redo->setEnabled(true);
    // The fractions show that the sliders get the whole part and are not rounded: 2.7 becomes 2
    // and 40.9 becomes 40.
    p.brushSize() = 2.7f;
    p.brushStrength() = 40.9f;
    p.ui().BtnCard_mopi->setChecked(true);
    QCOMPARE(p.historyKeys(), range(0, 3));
    QCOMPARE(p.historyMasks().keys(), range(1, 3));
    QVERIFY(!p.ui().Btn_redo->isEnabled());
    QCOMPARE(p.ui().Slider_mopiBrushSize->value(), 2);
    QCOMPARE(p.ui().LineEdit_mopiBrushSize->text(), QStringLiteral("2"));
    QCOMPARE(p.ui().Slider_mopiBrushStrength->value(), 40);
    QCOMPARE(p.ui().LineEdit_mopiBrushStrength->text(), QStringLiteral("40"));
    QVERIFY(p.ui().BtnAM_mopiA->isChecked());
  }

  void clearAllAsksFirst() {
    fakeHistory(1, 4);
    auto p = probe();
    p.step() = 4;
    {
      // Refusing must leave the keys and the current step alone. The scripted answer is confined
      // to its block, so that the accepting one below takes over for the second call.
      ScriptedDialogs no([](QDialog*) { return int(QDialog::Rejected); });
      p.clearAllSteps();
      QCOMPARE(no.seen.size(), 1);
    }
    QCOMPARE(p.historyKeys(), QList<int>{0} + range(1, 4));
    QCOMPARE(p.step(), 4);
    {
      ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
      p.clearAllSteps();
      QVERIFY(yes.seen.first().contains(QStringLiteral("按钮将清空你之前所有的操作")));
    }
    QCOMPARE(p.historyKeys(), QList<int>{0});
    QCOMPARE(p.step(), 0);
    QVERIFY(!p.ui().Btn_undo->isEnabled());
    QVERIFY(!p.ui().Btn_redo->isEnabled());
    QVERIFY(sameMat(p.workImage(), p.originMat()));
    QVERIFY(p.overlay()->isHidden());
  }

  // Text is typed key by key because setText() is not held back by a validator. A refused key is
  // simply dropped and the rest goes on: "-5" becomes "5" where a minus is not allowed, and "100"
  // stops at "10" when the last zero would pass the upper limit.
  void lineEditsTakeTheirRanges() {
    auto p = probe();
    const struct {
      const char* edit;
      const char* typed;
      const char* shown;
    } cases[] = {{"LineEdit_shoulianBrushSize", "-5", "5"},
                 {"LineEdit_xiahe", "-5", "-5"},
                 {"LineEdit_shoulianBrushSize", "100", "10"},
                 {"LineEdit_xiahe", "100", "10"},
                 {"LineEdit_mirrorAlpha", "200", "20"},
                 // The strength fields take 0..99, as the brush fields do.
                 {"LineEdit_dayanAutoStrength", "-5", "5"},
                 {"LineEdit_leigouStrength", "-7", "7"},
                 {"LineEdit_meibaiStrength", "-3", "3"},
                 {"LineEdit_pingguojiStrength", "100", "10"},
                 {"LineEdit_quHYQAutoStrength", "99", "99"}};
    for (const auto& c : cases) {
      auto* edit = p.window().findChild<QLineEdit*>(c.edit);
      QVERIFY2(edit != nullptr, c.edit);
      edit->clear();
      QTest::keyClicks(edit, c.typed);
      QCOMPARE(edit->text(), QString(c.shown));
    }
  }

  void cardsFoldAndSectionsSwitch() {
    auto p = probe();
    const FoldAnimation& fold = p.cardTable().at(0);  // the face-shape card
    QVERIFY(p.cardTable().at(8).collapse == nullptr && p.cardTable().at(8).expand == nullptr);
    // The 45 is the part of the frame that stays visible when the card is folded. Folding
    // therefore ends at 45, and unfolding runs from 45 to the body's height plus 45.
    const int h = p.ui().wTCCard1_2->sizeHint().height();
    QCOMPARE(fold.collapse->endValue().toInt(), 45);
    QCOMPARE(fold.expand->startValue().toInt(), 45);
    QCOMPARE(fold.expand->endValue().toInt(), h + 45);
    QCOMPARE(fold.expand->duration(), 150);
    int filled = 0;
    for (const FoldAnimation& f : p.cardTable()) filled += f.expand != nullptr ? 1 : 0;
    // The table has 44 slots and slot 8 is empty, which leaves 43 with animations.
    QCOMPARE(filled, 43);

    p.ui().tBSection_5->setChecked(true);
    QCOMPARE(p.ui().wTool_2->currentIndex(), 4);
    // The compare button is off on this section, and its touch handling is blocked separately, so
    // both states must follow a section change in each direction.
    QVERIFY(!p.ui().Btn_compare->isEnabled());
    QVERIFY(p.ui().Btn_compare->m_touchDisabled);
    p.ui().tBSection->setChecked(true);
    QVERIFY(p.ui().Btn_compare->isEnabled());
    QVERIFY(!p.ui().Btn_compare->m_touchDisabled);

    // Face value 2 enables the side-view cards and disables the frontal ones; value 1 does the
    // reverse and leaves the shared window in its frontal state.
    p.enableCardsForFace(2);
    for (const char* side :
         {"wTCCard0_41", "wTCCard0_42", "wTCCard0_43", "wTCCard0_44", "wTCCard0_36"}) {
      QVERIFY2(p.window().findChild<QWidget*>(side)->isEnabled(), side);
    }
    QVERIFY(!p.ui().wTCCard0_2->isEnabled());
    p.enableCardsForFace(1);
    QVERIFY(!p.ui().wTCCard0_41->isEnabled());
    QVERIFY(p.ui().wTCCard0_2->isEnabled());
  }

  // Every slot of the card table folds its own card's frame, to its body's height, on its own
  // button; the frame lies on its section's page. Slot 8 stays empty.
  void everyCardSlotFoldsItsOwnFrame() {
    // The frame number names both the frame wTCCard0_N and its body wTCCard1_N; section is the
    // page index in wTool_2. Slot and frame numbers do not run in parallel: slot 19 folds frame
    // 33, and slot 21 folds frame 21. A new card needs a row here and a new size in the check
    // below.
    const struct {
      int slot;
      const char* button;
      int frame;
      int section;
    } rows[] = {
        {0, "BtnCard_lianxing", 2, 0},
        {1, "BtnCard_yanjing", 3, 0},
        {2, "BtnCard_bizi", 4, 0},
        {3, "BtnCard_zuichun", 5, 0},
        {4, "BtnCard_shoulian", 6, 0},
        {5, "BtnCard_mopi", 7, 1},
        {6, "BtnCard_meibai", 8, 1},
        {7, "BtnCard_quban", 9, 1},
        {9, "BtnCard_quzhou", 11, 1},
        {10, "BtnCard_quheiyanquan", 12, 2},
        {11, "BtnCard_dayan", 13, 2},
        {12, "BtnCard_liangyan", 14, 2},
        {13, "BtnCard_shuangyanpi", 15, 2},
        {14, "BtnCard_leigou", 16, 3},
        {15, "BtnCard_pingguoji", 17, 3},
        {16, "BtnCard_xiaba_2", 18, 3},
        {17, "BtnCard_meitong", 19, 4},
        {18, "BtnCard_jingxiang", 20, 4},
        {19, "BtnCard_xiaba", 33, 0},
        {20, "BtnCard_wocan", 35, 2},
        {21, "BtnCard_lunkuoxian", 21, 4},
        {22, "BtnCard_bizi_daxiao", 22, 5},
        {23, "BtnCard_bizi_biyi", 23, 5},
        {24, "BtnCard_bizi_shangen", 24, 5},
        {25, "BtnCard_bizi_biliang", 25, 5},
        {26, "BtnCard_bizi_bijian", 26, 5},
        {27, "BtnCard_bizi_bixing", 34, 5},
        {28, "BtnCard_fengshangchun", 27, 6},
        {29, "BtnCard_fengxiachun", 28, 6},
        {30, "BtnCard_Mchun", 29, 6},
        {31, "BtnCard_weixiaochun", 30, 6},
        {32, "BtnCard_xiahe", 10, 0},
        {33, "BtnCard_kaiyanjiao", 38, 2},
        {34, "BtnCard_meixing", 37, 2},
        {35, "BtnCard_bizi_bixiaozhu", 32, 5},
        {36, "BtnCard_cankaoxian", 36, 4},
        {37, "BtnCard_renzhonggou", 39, 7},
        {38, "BtnCard_renzhong_length", 40, 7},
        {39, "BtnCard_etou", 41, 8},
        {40, "BtnCard_xiaheyuan", 42, 8},
        {41, "BtnCard_xiaba_side", 43, 8},
        {42, "BtnCard_bizi_side", 44, 8},
        {43, "BtnCard_yandai", 45, 2},
    };
    auto p = probe();
    QCOMPARE(p.cardTable().size(), 44);
    QVERIFY(p.cardTable().at(8).collapse == nullptr && p.cardTable().at(8).expand == nullptr);
    for (const auto& c : rows) {
      const QString frameName = QStringLiteral("wTCCard0_%1").arg(c.frame);
      const QString where = QStringLiteral("slot %1 %2").arg(c.slot).arg(c.button);
      auto* frame = p.window().findChild<QWidget*>(frameName);
      auto* body = p.window().findChild<QWidget*>(QStringLiteral("wTCCard1_%1").arg(c.frame));
      auto* button = p.window().findChild<QAbstractButton*>(c.button);
      QVERIFY2(frame != nullptr && body != nullptr && button != nullptr, qPrintable(where));
      const FoldAnimation& fold = p.cardTable().at(c.slot);
      QVERIFY2(fold.expand != nullptr && fold.collapse != nullptr, qPrintable(where));
      // Checked for both animations, as a wrong target would fold some other card while this one's
      // button reacts.
      QVERIFY2(fold.expand->targetObject() == frame, qPrintable(where));
      QVERIFY2(fold.collapse->targetObject() == frame, qPrintable(where));
      QCOMPARE(fold.expand->propertyName(), QByteArray("maximumHeight"));
      QCOMPARE(fold.expand->endValue().toInt(), body->maximumHeight() + 45);
      QCOMPARE(fold.collapse->startValue().toInt(), body->maximumHeight() + 45);
      QVERIFY2(p.ui().wTool_2->widget(c.section)->isAncestorOf(frame), qPrintable(where));
      QVERIFY2(button->parentWidget() == frame || frame->isAncestorOf(button), qPrintable(where));
      // Its own button runs it (another card is opened first when this one is open).
      if (button->isChecked()) {
        (button == p.ui().BtnCard_lianxing ? p.ui().BtnCard_yanjing : p.ui().BtnCard_lianxing)
            ->setChecked(true);
      }
      // Stopped first, so that a running state afterwards comes from this check and not from an
      // earlier opening. The button must be unchecked at this point, because setChecked(true) on a
      // checked button emits nothing.
      fold.expand->stop();
      button->setChecked(true);
      QVERIFY2(fold.expand->state() == QAbstractAnimation::Running, qPrintable(where));
    }
    p.ui().BtnCard_lianxing->setChecked(true);
  }

  // A silent check runs the buttons' own reactions (a card's fold animation) but not the
  // group's (the section switch).
  void aSilentCheckRunsNoGroupReaction() {
    auto p = probe();
    QCOMPARE(p.ui().wTool_2->currentIndex(), 0);
    // Counts the button's own toggled signal, which must still come once; that separates a silent
    // check from one that blocks the button's signals altogether.
    QSignalSpy toggled(p.ui().tBSection_3, &QAbstractButton::toggled);
    p.checkButtonSilently(p.sectionGroup(), 2);
    QVERIFY(p.ui().tBSection_3->isChecked());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(p.ui().wTool_2->currentIndex(), 0);  // switchSection did not run
    // The page stayed at 0 throughout, so this brings the checked section button back in line with
    // it.
    p.checkButtonSilently(p.sectionGroup(), 0);

    QAbstractButton* eyes = p.ui().BtnCard_yanjing;
    eyes->setChecked(true);
    QCOMPARE(p.cardTable().at(1).expand->state(), QAbstractAnimation::Running);
  }

  // Switching from card A to card B: A's commit, then B's panel reset, then B's own click.
  void aCardSwitchCommitsBeforeTheNextCardOpens() {
    auto p = probe();
    QStringList order;
    QObject listening;  // the recorders go with this case
    QAbstractButton* a = p.ui().BtnCard_lianxing;
    QAbstractButton* b = p.ui().BtnCard_yanjing;
    // The recorders run after slots connected earlier to the same signal, so they see what those
    // have already done. "steps 2" means that the commit was in the history, as keys 0 and 1, when
    // A went off.
    connect(a, &QAbstractButton::toggled, &listening, [&](bool on) {
      order << QString("A %1 steps %2").arg(on).arg(p.historyKeys().size());
    });
    connect(b, &QAbstractButton::toggled, &listening, [&](bool on) {
      order << QString("B %1 slider %2").arg(on).arg(p.ui().Slider_lianxing_taiyangxue->value());
    });
    connect(b, &QAbstractButton::clicked, &listening, [&] { order << "B clicked"; });
    p.ui().Slider_lianxing_taiyangxue->setValue(25);
    // A real mouse click is used because setChecked() does not emit clicked, and the last entry of
    // the order needs it. The slider at 25 gives A something to commit, and its 0 when B goes on
    // shows that the panel was reset by then.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(order, (QStringList{"A 0 steps 2", "B 1 slider 0", "B clicked"}));
  }

  void thePilotCardsSlotFamilies() {
    auto p = probe();
    QSlider* slider = p.ui().Slider_lianxing_taiyangxue;
    QLineEdit* edit = p.ui().LineEdit_lianxing_taiyangxue;
    slider->setValue(-33);
    QCOMPARE(edit->text(), QStringLiteral("-33"));
    QCOMPARE(engine_double::last("applyTempleReshape").args, std::vector<double>{-33});
    // The double adds the value to the blue channel: 40 in the test picture.
    QVERIFY(qAbs(cv::mean(p.workImage())[0] - (40 - 33)) < 2.0);

    edit->setText(QStringLiteral("42"));
    // setText() does not emit editingFinished, so the signal is sent by hand as if the user had
    // left the field.
    emit edit->editingFinished();
    QCOMPARE(slider->value(), 42);
    // "042" reads as 42, the value the slider already has. The slider therefore reports no change,
    // and the typed text is not rewritten.
    edit->setText(QStringLiteral("042"));
    emit edit->editingFinished();
    QCOMPARE(slider->value(), 42);
    QCOMPARE(edit->text(), QStringLiteral("042"));

    {
      ScriptedDialogs no([](QDialog*) { return int(QDialog::Rejected); });
      // Reset asks first. A refusal keeps the 42, while an acceptance sets the slider to 0 and
      // brings back the unedited picture, as nothing had been committed.
      p.ui().BtnReset_lianxing->click();
      QCOMPARE(no.seen.size(), 1);
      QVERIFY(no.seen.first().contains(QStringLiteral("按钮将重置当前模块的所有操作")));
    }
    QCOMPARE(slider->value(), 42);
    {
      ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
      p.ui().BtnReset_lianxing->click();
    }
    QCOMPARE(slider->value(), 0);
    QVERIFY(sameMat(p.workImage(), p.originMat()));
    QVERIFY(p.overlay()->isHidden());
  }
};

QTEST_MAIN(MainWindowHistoryTest)
#include "MainWindowHistoryTest.moc"

// The effect sliders on the recording engine: every slider's line edit, engine call and value
// against the operation table, the card test with its three exceptions, results that never
// accumulate, the two-slider cards, the brushed base of face slimming, and the mirror preview.
#include <QButtonGroup>
#include <QLineEdit>
#include <QtTest>
#include <cmath>
#include <functional>

#include "EngineDouble.h"
#include "FaceBeautyProcess.h"
#include "MainWindowProbe.h"
#include "MirrorStrip.h"
#include "SliderWindowFixture.h"

namespace {

LandmarkList shifted(LandmarkList points, double dx) {
  for (cv::Point2d& p : points) p.x += dx;
  return points;
}

// The engine's slider operations, as the double names them.
bool isOperation(const std::string& name) {
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  // The two setters count as operations because re-basing the engine between effects is part of
  // what the order check has to see; other recorded calls, such as levelFace, are left out.
  return name.rfind("apply", 0) == 0 || name == "setImage" || name == "setLandmarks";
}

// Keeps the order of the calls since the log was last cleared, which is what lets a row check that
// the partner ran before the moved slider.
std::vector<std::string> operationCalls() {
  std::vector<std::string> out;
  for (const std::string& n : engine_double::callNames()) {
    if (isOperation(n)) out.push_back(n);
  }
  return out;
}

// Decides which picture a row is loaded with; the same slider may need a row for each kind.
enum Picture { kFrontal, kSide };
// What the operation does to the landmarks: with kImage they stay those of the step, with kWarp
// the result carries the engine's moved ones, which the double shifts by a hundredth of the value.
enum Stored { kImage, kWarp };
// kCard handlers act only while their card is open; kAlways handlers act with another card open as
// well.
enum Gate { kCard, kAlways };

// The operation table, typed out here by hand (never read from the window's own table).
struct Expected {
  const char* slider;
  const char* lineEdit;
  const char* card;
  Picture picture;
  const char* operation;
  // Factor from slider value to engine argument: with -1 a slider at 23 must reach the engine as
  // -23.
  double sign;
  Stored stored;
  Gate gate;
  // Both partner fields are set or both are null. Here only null or not matters: the partner
  // slider itself is never moved, so its operation is expected with 0.
  const char* partnerSlider;  // the other slider of the card, applied first
  const char* partnerOperation;
};

// Every row is independent, since the picture is loaded anew for each one. A card with several
// sliders has partners only where its handler applies both effects in turn; the sliders of
// BtnCard_bizi_side share a card but each run alone. Slider_bizi_biyi has two rows, because the
// kind of picture picks its operation.
const Expected kTable[] = {
    {"Slider_lianxing_taiyangxue", "LineEdit_lianxing_taiyangxue", "BtnCard_lianxing", kFrontal,
     "applyTempleReshape", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_yanjing_size", "LineEdit_yanjing_size", "BtnCard_yanjing", kFrontal, "applyEyeSize", 1,
     kWarp, kCard, "Slider_yanjing_length", "applyEyeLength"},
    {"Slider_yanjing_length", "LineEdit_yanjing_length", "BtnCard_yanjing", kFrontal,
     "applyEyeLength", 1, kWarp, kCard, "Slider_yanjing_size", "applyEyeSize"},
    {"Slider_biziSize", "LineEdit_biziSize", "BtnCard_bizi", kFrontal, "applyNoseSize", 1, kWarp,
     kCard, "Slider_biziBiyi", "applyNoseWings"},
    {"Slider_biziBiyi", "LineEdit_biziBiyi", "BtnCard_bizi", kFrontal, "applyNoseWings", 1, kWarp,
     kCard, "Slider_biziSize", "applyNoseSize"},
    {"Slider_zuichun_fengchun", "LineEdit_zuichun_fengchun", "BtnCard_zuichun", kFrontal,
     "applyLipPlump", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_xiaba_changdu", "LineEdit_xiaba_changdu", "BtnCard_xiaba", kFrontal, "applyChinLength",
     -1, kWarp, kCard, nullptr, nullptr},
    {"Slider_shoulianAutoSize", "LineEdit_shoulianAutoSize", "BtnCard_shoulian", kFrontal,
     "applyFaceSlimming", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_xiahe", "LineEdit_xiahe", "BtnCard_xiahe", kFrontal, "applyJawReshape", 1, kWarp,
     kCard, nullptr, nullptr},
    {"Slider_quHYQAutoStrength", "LineEdit_quHYQAutoStrength", "BtnCard_quheiyanquan", kFrontal,
     "applyDarkCircleRemoval", 1, kImage, kCard, nullptr, nullptr},
    {"Slider_dayanAutoStrength", "LineEdit_dayanAutoStrength", "BtnCard_dayan", kFrontal,
     "applyBigEyes", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_liangyanAutoStrength", "LineEdit_liangyanAutoStrength", "BtnCard_liangyan", kFrontal,
     "applyBrightEyes", 1, kImage, kCard, nullptr, nullptr},
    {"Slider_wocan", "LineEdit_wocan", "BtnCard_wocan", kFrontal, "applyAegyoSal", 1, kImage, kCard,
     nullptr, nullptr},
    {"Slider_kaiyanjiao_nei", "LineEdit_kaiyanjiao_nei", "BtnCard_kaiyanjiao", kFrontal,
     "applyInnerEyeCorner", 1, kWarp, kCard, "Slider_kaiyanjiao_wai", "applyOuterEyeCorner"},
    {"Slider_kaiyanjiao_wai", "LineEdit_kaiyanjiao_wai", "BtnCard_kaiyanjiao", kFrontal,
     "applyOuterEyeCorner", 1, kWarp, kCard, "Slider_kaiyanjiao_nei", "applyInnerEyeCorner"},
    {"Slider_meixing_meikuan", "LineEdit_meixing_meikuan", "BtnCard_meixing", kFrontal,
     "applyEyebrowWidth", 1, kWarp, kCard, "Slider_meixing_meiwei", "applyEyebrowTail"},
    {"Slider_meixing_meiwei", "LineEdit_meixing_meiwei", "BtnCard_meixing", kFrontal,
     "applyEyebrowTail", 1, kWarp, kCard, "Slider_meixing_meikuan", "applyEyebrowWidth"},
    {"Slider_yandai", "LineEdit_yandai", "BtnCard_yandai", kFrontal, "applyEyeBagRemoval", 1,
     kImage, kCard, nullptr, nullptr},
    {"Slider_leigouStrength", "LineEdit_leigouStrength", "BtnCard_leigou", kFrontal,
     "applyTearTroughFill", 1, kImage, kCard, nullptr, nullptr},
    {"Slider_pingguojiStrength", "LineEdit_pingguojiStrength", "BtnCard_pingguoji", kFrontal,
     "applyAppleCheek", 1, kImage, kCard, nullptr, nullptr},
    {"Slider_xiabaStrength", "LineEdit_xiabaStrength", "BtnCard_xiaba_2", kFrontal, "applyChinFill",
     1, kImage, kCard, nullptr, nullptr},
    {"Slider_bizi_size", "LineEdit_bizi_size", "BtnCard_bizi_daxiao", kFrontal, "applyNoseSize", 1,
     kWarp, kCard, nullptr, nullptr},
    {"Slider_bizi_biyi", "LineEdit_bizi_biyi", "BtnCard_bizi_biyi", kFrontal, "applyNoseWings", 1,
     kWarp, kAlways, nullptr, nullptr},
    {"Slider_bizi_shangen", "LineEdit_bizi_shangen", "BtnCard_bizi_shangen", kFrontal,
     "applyNoseRoot", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_bizi_biliang", "LineEdit_bizi_biliang", "BtnCard_bizi_biliang", kFrontal,
     "applyNoseBridge", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_bizi_bijian", "LineEdit_bizi_bijian", "BtnCard_bizi_bijian", kFrontal, "applyNoseTip",
     1, kWarp, kCard, nullptr, nullptr},
    {"Slider_fengshangchun", "LineEdit_fengshangchun", "BtnCard_fengshangchun", kFrontal,
     "applyUpperLipPlump", 1, kWarp, kAlways, nullptr, nullptr},
    {"Slider_fengxiachun", "LineEdit_fengxiachun", "BtnCard_fengxiachun", kFrontal,
     "applyLowerLipPlump", 1, kWarp, kAlways, nullptr, nullptr},
    {"Slider_Mchun", "LineEdit_Mchun", "BtnCard_Mchun", kFrontal, "applyMLip", 1, kWarp, kAlways,
     nullptr, nullptr},
    {"Slider_chunzhu", "LineEdit_chunzhu", "BtnCard_weixiaochun", kFrontal, "applySmileLip", 1,
     kWarp, kAlways, nullptr, nullptr},
    {"Slider_renzhonggou_deep", "LineEdit_renzhonggou_deep", "BtnCard_renzhonggou", kFrontal,
     "applyPhiltrumDeepen", 1, kImage, kCard, nullptr, nullptr},
    {"Slider_renzhong_length", "LineEdit_renzhong_length", "BtnCard_renzhong_length", kFrontal,
     "applyPhiltrumLength", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_lianxing_etou", "LineEdit_lianxing_etou", "BtnCard_etou", kSide, "applySideForehead",
     1, kWarp, kCard, nullptr, nullptr},
    {"Slider_lianxing_xiaheyuan", "LineEdit_lianxing_xiaheyuan", "BtnCard_xiaheyuan", kSide,
     "applySideJawline", 1, kWarp, kCard, nullptr, nullptr},
    {"Slider_xiaba_changdu_side", "LineEdit_xiaba_changdu_side", "BtnCard_xiaba_side", kSide,
     "applySideChinLength", 1, kWarp, kCard, "Slider_xiaba_qiaodu", "applySideChinTilt"},
    {"Slider_xiaba_qiaodu", "LineEdit_xiaba_qiaodu", "BtnCard_xiaba_side", kSide,
     "applySideChinTilt", 1, kWarp, kCard, "Slider_xiaba_changdu_side", "applySideChinLength"},
    {"Slider_bixing_zhibi", "LineEdit_bixing_zhibi", "BtnCard_bizi_side", kSide,
     "applySideStraightNose", 1, kWarp, kAlways, nullptr, nullptr},
    {"Slider_bixing_yinggou", "LineEdit_bixing_yinggou", "BtnCard_bizi_side", kSide,
     "applySideHookedNose", 1, kWarp, kAlways, nullptr, nullptr},
    {"Slider_bixing_tuofeng", "LineEdit_bixing_tuofeng", "BtnCard_bizi_side", kSide,
     "applySideNoseHump", 1, kWarp, kAlways, nullptr, nullptr},
    {"Slider_bixiaozhu", "LineEdit_bixiaozhu", "BtnCard_bizi_side", kSide, "applySideColumella", 1,
     kWarp, kAlways, nullptr, nullptr},
    {"Slider_bigao", "LineEdit_bigao", "BtnCard_bizi_side", kSide, "applySideNoseHeight", 1, kWarp,
     kAlways, nullptr, nullptr},
    {"Slider_bizi_biyi_side", "LineEdit_bizi_biyi_side", "BtnCard_bizi_side", kSide,
     "applySideNoseWings", 1, kWarp, kAlways, nullptr, nullptr},
    // The frontal wings slider on a side picture: the side operation.
    {"Slider_bizi_biyi", "LineEdit_bizi_biyi", "BtnCard_bizi_biyi", kSide, "applySideNoseWings", 1,
     kWarp, kAlways, nullptr, nullptr},
};

// Must not be 0: QSlider emits valueChanged only when the value really changes, and the expected
// picture has to differ from the step.
constexpr int kValue = 23;

}  // namespace

// One window serves all cases, so each case loads its own picture first and must not count on what
// an earlier one left. QObject has to stay the first base, as moc requires. The cases drive the
// widgets or the probe, then compare the engine double's call log and the window's working picture
// with values worked out here.
class MainWindowSlidersTest : public QObject, SliderWindowFixture {
  Q_OBJECT
  void open(const char* card) {
    // Opening a card can itself reach the engine, for instance by committing the edits of the card
    // that was open. The log is therefore cleared after the click, and what is counted later comes
    // from the test's own moves alone.
    widget<QAbstractButton>(card)->setChecked(true);
    engine_double::calls().clear();
  }

 private slots:
  void initTestCase() { makeWindow(); }
  void cleanupTestCase() { dropWindow(); }

  void everySliderRunsItsOperation() {
    for (const Expected& row : kTable) {
      const QByteArray what = QByteArray(row.slider) + " -> " + row.operation;
      // A fresh load for each row makes step 0 the base of everything that follows in the row.
      row.picture == kFrontal ? loadFrontal() : loadSide();
      auto p = probe();
      // A cv::Mat copy shares its pixels; the clone keeps the reference unchanged whatever the
      // window later writes into that memory.
      const cv::Mat step = p.history().value(0).image.clone();
      const LandmarkList stepPoints = p.history().value(0).landmarks;
      auto* slider = widget<QSlider>(row.slider);
      auto* edit = widget<QLineEdit>(row.lineEdit);

      open(row.card);
      slider->setValue(kValue);
      QVERIFY2(edit->text() == QString::number(kValue), what);
      const double x = kValue * row.sign;
      // One slider move must give one engine call; a second would mean that the handler ran twice,
      // for example through the line edit writing back to the slider.
      QVERIFY2(engine_double::count(row.operation) == 1, what);
      QVERIFY2(engine_double::last(row.operation).args == std::vector<double>{x}, what);
      if (row.partnerSlider == nullptr) {
        // A single operation never re-bases the engine.
        QVERIFY2(operationCalls() == std::vector<std::string>{row.operation}, what);
      } else {
        // The engine is put on the step, runs the partner, is put on that result and only then
        // runs the moved slider. For Slider_yanjing_size this reads setImage, setLandmarks,
        // applyEyeLength(0), setImage, setLandmarks, applyEyeSize(23).
        const std::vector<std::string> order = {"setImage", "setLandmarks", row.partnerOperation,
                                                "setImage", "setLandmarks", row.operation};
        QVERIFY2(operationCalls() == order, what);
        // A partner standing at 0 is still run, not skipped.
        QVERIFY2(engine_double::last(row.partnerOperation).args == std::vector<double>{0}, what);
      }
      QVERIFY2(sameMat(p.workImage(), engine_double::tinted(step, x)), what);
      // For x = 23 a warp moves each point 0.23 to the right, for the negated chin slider 0.23 to
      // the left; an image operation leaves the step's points.
      const LandmarkList expected = row.stored == kWarp ? shifted(stepPoints, x / 100) : stepPoints;
      QVERIFY2(p.workLandmarks() == expected, what);
      // The canvas has to show the same pixels as the working picture, not an earlier state.
      QVERIFY2(sameMat(MainWindow::imageToMat(p.ui().wCanvas->workImage()), p.workImage()), what);

      // 0 gives the step, with the step's landmarks.
      slider->setValue(0);
      // Going back to 0 must restore the step exactly; a handler that worked on its own last
      // result would keep the tint of 23.
      QVERIFY2(sameMat(p.workImage(), step), what);
      QVERIFY2(p.workLandmarks() == stepPoints, what);

      // With another card open only the three handlers without a card test act.
      open("BtnCard_quzhou");
      // Taken after the card switch, so that a difference can come only from the slider move
      // below.
      const cv::Mat before = p.workImage().clone();
      slider->setValue(kValue);
      // The line edit follows the slider even when the card test stops the effect.
      QVERIFY2(edit->text() == QString::number(kValue), what);
      if (row.gate == kCard) {
        QVERIFY2(engine_double::count(row.operation) == 0, what);
        QVERIFY2(sameMat(p.workImage(), before), what);
      } else {
        // The result is again the step tinted once by x, so acting outside its card does not add
        // to an earlier result either.
        QVERIFY2(engine_double::count(row.operation) == 1, what);
        QVERIFY2(sameMat(p.workImage(), engine_double::tinted(step, x)), what);
      }
      // Left at kValue, the slider would emit nothing when set to kValue again, and
      // Slider_bizi_biyi is used by two rows.
      slider->setValue(0);
    }
  }

  // The skin handlers, called as the skin section's slots call them: buffing with the value,
  // whitening with both sliders whichever moved, the one-click spot removal on the brushed
  // picture while strokes are in effect.
  void theSkinHandlers() {
    loadFrontal();
    auto p = probe();
    const cv::Mat step = p.originMat().clone();
    open("BtnCard_mopi");
    // No slider is moved here: the argument itself has to reach the engine, and the landmarks stay
    // those of the step.
    p.applyMopi(23);
    QCOMPARE(engine_double::last("applySkinBuffing").args, std::vector<double>{23});
    QVERIFY(sameMat(p.workImage(), engine_double::tinted(step, 23)));
    QCOMPARE(p.workLandmarks(), p.history().value(0).landmarks);

    open("BtnCard_meibai");
    p.ui().Slider_meibaiStrength->setValue(30);
    p.ui().Slider_meibaiSkinColor->setValue(-40);
    // Drops whatever the two slider moves recorded, so that the checks see only the direct call.
    engine_double::calls().clear();
    p.applyMeibai();
    QCOMPARE(engine_double::last("applyWhitening").args, (std::vector<double>{30, -40}));
    // Both values go into a single engine call, so no intermediate picture is needed and the
    // engine is not re-based.
    QCOMPARE(engine_double::count("setImage"), 0);

    open("BtnCard_quban");
    // Puts the window into the state of strokes being in effect by writing the members directly,
    // without drawing any.
    p.brushResult() = engine_double::tinted(step, 5);
    p.brushApplied() = true;
    p.applyQuban();
    QCOMPARE(engine_double::count("applyAutoBlemishRemoval"), 1);

    // All three handlers have the card test: with another card open none may call the engine or
    // touch the working picture.
    open("BtnCard_quzhou");
    const cv::Mat before = p.workImage().clone();
    p.applyMopi(10);
    p.applyMeibai();
    p.applyQuban();
    QCOMPARE(engine_double::count("applySkinBuffing"), 0);
    QCOMPARE(engine_double::count("applyWhitening"), 0);
    QCOMPARE(engine_double::count("applyAutoBlemishRemoval"), 0);
    QVERIFY(sameMat(p.workImage(), before));
  }

  // Each slider goes 30, 60, 30, and the second 30 must match the first in working picture, canvas
  // and landmarks. A handler that started from its previous result would pile the effects up. The
  // three cards cover a single warp, a single image operation and a card with a partner slider.
  void aValueAlwaysGivesTheSamePicture() {
    const struct {
      const char* card;
      const char* slider;
    } cards[] = {{"BtnCard_shoulian", "Slider_shoulianAutoSize"},
                 {"BtnCard_pingguoji", "Slider_pingguojiStrength"},
                 {"BtnCard_kaiyanjiao", "Slider_kaiyanjiao_wai"}};
    for (const auto& c : cards) {
      loadFrontal();
      auto p = probe();
      open(c.card);
      auto* slider = widget<QSlider>(c.slider);
      slider->setValue(30);
      const cv::Mat first = p.workImage().clone();
      const QImage shown = p.ui().wCanvas->workImage();
      const LandmarkList points = p.workLandmarks();
      slider->setValue(60);
      // Without a visible change at 60 the comparison after the return to 30 would prove nothing.
      QVERIFY2(!sameMat(p.workImage(), first), c.slider);
      slider->setValue(30);
      QVERIFY2(sameMat(p.workImage(), first), c.slider);
      QVERIFY2(p.ui().wCanvas->workImage() == shown, c.slider);
      QVERIFY2(p.workLandmarks() == points, c.slider);
    }
  }

  // Both directions are checked, since a handler that took an absolute value would pass with 40
  // alone. This is the only slider of the table with sign -1.
  void theChinLengthIsNegated() {
    loadFrontal();
    auto p = probe();
    open("BtnCard_xiaba");
    p.ui().Slider_xiaba_changdu->setValue(40);
    QCOMPARE(engine_double::last("applyChinLength").args, std::vector<double>{-40.0});
    p.ui().Slider_xiaba_changdu->setValue(-40);
    QCOMPARE(engine_double::last("applyChinLength").args, std::vector<double>{40.0});
  }

  // Brow width 40, tail -20, then tail -10: the tail at -10 on the width-40 picture.
  void aTwoSliderCardKeepsTheOtherSlidersEffect() {
    loadFrontal();
    auto p = probe();
    const cv::Mat step = p.originMat().clone();
    open("BtnCard_meixing");
    p.ui().Slider_meixing_meikuan->setValue(40);
    p.ui().Slider_meixing_meiwei->setValue(-20);
    // From here the log holds only the recomputation caused by the last move, in which the width
    // must run again although its slider did not move.
    engine_double::calls().clear();
    p.ui().Slider_meixing_meiwei->setValue(-10);
    QCOMPARE(engine_double::last("applyEyebrowWidth").args, std::vector<double>{40});
    QCOMPARE(engine_double::last("applyEyebrowTail").args, std::vector<double>{-10});
    const cv::Mat width40 = engine_double::tinted(step, 40);
    // The engine was re-based on the width-40 picture before the tail ran.
    QCOMPARE(engine_double::last("setImage").inputSum, cv::sum(width40));
    // The tint of -10 lies on the width-40 picture; an earlier -20 must not be left underneath.
    QVERIFY(sameMat(p.workImage(), engine_double::tinted(width40, -10)));
  }

  // After the wings slider moved with the size at 30, the engine's base is the size-30 picture.
  void theNoseCardLeavesTheEngineOnTheIntermediatePicture() {
    loadFrontal();
    auto p = probe();
    const cv::Mat step = p.originMat().clone();
    open("BtnCard_bizi");
    p.ui().Slider_biziSize->setValue(30);
    engine_double::calls().clear();
    p.ui().Slider_biziBiyi->setValue(-15);
    const std::vector<engine_double::Call>& calls = engine_double::calls();
    // The first setImage must bring back the untouched step and the last one must carry the
    // size-30 result. Starting from anything else would apply the size twice.
    const auto first = std::find_if(calls.begin(), calls.end(), [](const engine_double::Call& c) {
      return c.name == "setImage";
    });
    // Has to come before the dereference below, because find_if returns end() when there was no
    // setImage.
    QVERIFY(first != calls.end());
    QCOMPARE(first->inputSum, cv::sum(step));
    QCOMPARE(engine_double::last("setImage").inputSum, cv::sum(engine_double::tinted(step, 30)));
    QCOMPARE(engine_double::last("applyNoseSize").args, std::vector<double>{30});
  }

  // A face-slimming drag and then the return to automatic (its slider back to 0): the step
  // committed carries the dragged landmarks, not those of the step before.
  void theBrushedFaceKeepsItsLandmarks() {
    loadFrontal();
    auto p = probe();
    open("BtnCard_shoulian");
    p.ui().Slider_shoulianAutoSize->setValue(20);
    // Strength and size are written straight into the window, as the drag below depends on them
    // and no brush slider is moved here.
    p.brushStrength() = 50;
    p.brushSize() = 6;
    p.manualDraw({QPoint(20, 20), QPoint(25, 22)}, 1);
    QVERIFY(p.brushApplied());
    // The dragged landmarks and the brushed picture become the reference for the rest of the case,
    // in place of the step's.
    const LandmarkList dragged = p.workLandmarks();
    const cv::Mat brushed = p.brushResult().clone();
    // If the drag moved no landmark, the later checks could not tell the brushed base from the
    // step.
    QVERIFY(dragged != p.history().value(0).landmarks);

    // On the brushed picture with its landmarks, also at 0.
    p.ui().Slider_shoulianAutoSize->setValue(30);
    // While a brush result is in effect the slider builds on it: 30 tints the brushed picture, not
    // the step, and shifts the dragged points by 30 / 100 = 0.3.
    QVERIFY(sameMat(p.workImage(), engine_double::tinted(brushed, 30)));
    QCOMPARE(p.workLandmarks(), shifted(dragged, 0.3));
    p.ui().Slider_shoulianAutoSize->setValue(0);
    // At 0 the brushed picture remains; falling back to the step would lose the drag.
    QVERIFY(sameMat(p.workImage(), brushed));
    QCOMPARE(p.workLandmarks(), dragged);

    // The slider stands at 0, yet the drag alone is an edit worth a step: key 1 must appear with
    // the brushed picture and its landmarks.
    p.commitSliderEdits();
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1}));
    QVERIFY(sameMat(p.history().value(1).image, brushed));
    QCOMPARE(p.history().value(1).landmarks, dragged);
    // After the commit the slider works from the new step again.
    QVERIFY(!p.brushApplied());
  }

  void anEmptyStepChangesNothing() {
    loadFrontal();
    auto p = probe();
    open("BtnCard_xiahe");
    p.ui().Slider_xiahe->setValue(10);
    const cv::Mat shown = p.workImage().clone();
    // The window's history and the engine's own picture are both emptied, so the handler has no
    // base left to work from. The log is cleared afterwards because setImage is recorded too.
    p.history().clear();
    p.engine()->setImage(cv::Mat());
    engine_double::calls().clear();
    p.ui().Slider_xiahe->setValue(20);
    // The engine is still called; what must not happen is that its result replaces the working
    // picture.
    QCOMPARE(engine_double::count("applyJawReshape"), 1);
    QVERIFY(sameMat(p.workImage(), shown));
  }

  // Nose tip x 400.6, position -99: axis 390.7, W 390; columns 0-389 onto 390-779.
  void theMirrorPreviewLeavesTheEditAlone() {
    // The script has to be set before the picture is opened, since the landmarks are taken over
    // during the set-up.
    engine_double::reset();
    LandmarkList points = engine_double::gridLandmarks(800, 40);
    // Point 54 carries the axis. The position slider counts in tenths of a pixel: 400.6 - 99 / 10
    // = 390.7, cut to 390. Reflected columns then end at 2 * 390 - 1 = 779, which leaves 780 to
    // 799 uncovered.
    points[54] = cv::Point2d(400.6, 20);
    engine_double::script().landmarks = points;
    const QString path = folders_->root() + "/wide.png";
    QVERIFY(sliderTestPicture(800, 40).save(path));
    auto p = probe();
    p.openImage(path);
    // Read back from the window, because the set-up takes the picture through origin.jpg and the
    // pixels of the saved PNG may differ.
    const QImage original = MainWindow::matToImage(p.originMat());
    open("BtnCard_jingxiang");
    p.ui().Slider_mirrorPos->setValue(-99);
    // Working picture and landmarks before any preview; they are compared after each case.
    const cv::Mat work = p.workImage().clone();
    const LandmarkList workPoints = p.workLandmarks();

    const struct {
      int side;
      int alpha;
    } cases[] = {{0, 255}, {1, 255}, {0, 0}, {1, 0}, {0, 128}};
    for (const auto& c : cases) {
      p.ui().Slider_mirrorAlpha->setValue(c.alpha);
      engine_double::calls().clear();
      p.previewMirror(c.side);
      // A preview may ask for the levelled face, but must not re-base the engine: the next edit
      // would then start from the mirrored picture.
      QCOMPARE(engine_double::count("levelFace"), 1);
      QCOMPARE(engine_double::count("setImage"), 0);
      QCOMPARE(engine_double::count("setLandmarks"), 0);
      const QImage shown = p.ui().wCanvas->workImage().convertToFormat(QImage::Format_RGB32);
      QCOMPARE(shown.size(), original.size());
      int wrong = 0;
      for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
          QRgb expected = original.pixel(x, y);
          // Side 0 covers the columns right of the axis, side 1 those left of it. Columns from 780
          // on have no counterpart and keep the original in both cases.
          const bool mirrored = c.side == 0 ? (x >= 390 && x < 780) : x < 390;
          if (mirrored && c.alpha > 0) {
            // Column 390 takes column 389 and column 779 takes column 0. A reflection is its own
            // inverse, so the same formula serves both directions.
            const QRgb from = original.pixel(c.side == 0 ? 779 - x : 779 - x, y);
            const double a = c.alpha / 255.0;
            // Ordinary blending of source over destination: at alpha 128 a source of 200 over 100
            // gives 150.2, rounded to 150.
            auto mix = [a](int s, int d) { return int(std::lround(s * a + d * (1 - a))); };
            expected = qRgb(mix(qRed(from), qRed(expected)), mix(qGreen(from), qGreen(expected)),
                            mix(qBlue(from), qBlue(expected)));
          }
          const QRgb got = shown.pixel(x, y);
          // Each channel may be off by 2, which leaves room for rounding in the premultiplied
          // strip and in the blending. Wrong pixels are counted so that a failure gives one
          // message with its extent.
          if (std::abs(qRed(got) - qRed(expected)) > 2 ||
              std::abs(qGreen(got) - qGreen(expected)) > 2 ||
              std::abs(qBlue(got) - qBlue(expected)) > 2) {
            ++wrong;
          }
        }
      }
      QVERIFY2(
          wrong == 0,
          qPrintable(QString("side %1 alpha %2: %3 pixels").arg(c.side).arg(c.alpha).arg(wrong)));
      QVERIFY(sameMat(p.workImage(), work));
      QCOMPARE(p.workLandmarks(), workPoints);
    }

    // Without a full face there is no axis: the canvas keeps what it shows.
    const QImage before = p.ui().wCanvas->workImage();
    // Fifty points do not reach index 54, so there is no nose tip to place the axis by.
    p.engine()->setLandmarks(LandmarkList(50, cv::Point2d(1, 1)));
    p.previewMirror(0);
    QVERIFY(p.ui().wCanvas->workImage() == before);
    // The card closed: nothing.
    p.engine()->setLandmarks(points);
    // The full landmarks are back, which leaves the closed card as the only reason to do nothing.
    // That levelFace is not called shows that the card is tested before the engine is used.
    open("BtnCard_quzhou");
    p.previewMirror(0);
    QCOMPARE(engine_double::count("levelFace"), 0);
  }

  // Undo keeps the mirror card open and the undone step in the history: every preview after it
  // (either slider, a side button) starts from the current step.
  void theMirrorPreviewTakesTheCurrentStep() {
    engine_double::reset();
    LandmarkList points = engine_double::gridLandmarks(800, 40);
    points[54] = cv::Point2d(400.6, 20);
    engine_double::script().landmarks = points;
    const QString path = folders_->root() + "/wide.png";
    QVERIFY(sliderTestPicture(800, 40).save(path));
    auto p = probe();
    p.openImage(path);
    open("BtnCard_lianxing");
    p.ui().Slider_lianxing_taiyangxue->setValue(40);
    open("BtnCard_jingxiang");  // commits step 1
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1}));
    p.undoStep();
    QCOMPARE(p.step(), 0);
    // Undo only moves the current step back; step 1 stays stored, so a preview that took the
    // newest entry instead of the current one would show the wrong picture.
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1}));
    const QImage step0 = MainWindow::matToImage(p.originMat());
    // The two steps must differ, or a preview of the wrong one would go unnoticed.
    QVERIFY(MainWindow::matToImage(p.history().value(1).image) != step0);
    // At alpha 0 a preview is the step's picture itself.
    const struct {
      const char* what;
      std::function<void()> act;
    } moves[] = {
        {"alpha", [&p] { p.ui().Slider_mirrorAlpha->setValue(0); }},
        {"position", [&p] { p.ui().Slider_mirrorPos->setValue(-20); }},
        {"side button", [&p] { p.ui().BtnAM_mirrorR->setChecked(true); }},
    };
    // The order counts: the first move sets alpha to 0 and it stays there, so the position and
    // side-button previews must also show the bare step.
    for (const auto& m : moves) {
      m.act();
      QVERIFY2(p.ui().wCanvas->workImage().convertToFormat(QImage::Format_RGB32) == step0, m.what);
    }
    // Leaves the shared window with the mirror card closed.
    open("BtnCard_lianxing");
  }

  // The strip itself: flipped, premultiplied, and every pixel carrying the slider's alpha (the
  // engine's RGB32 pictures have no alpha of their own to fade).
  void theMirrorStripCarriesItsAlpha() {
    // Red differs in each column (15, 45, up to 225) and green in each row (40 and 130), so a
    // strip that is not flipped or takes the wrong row shows up.
    QImage picture(8, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) picture.setPixel(x, y, qRgb(30 * x + 15, 90 * y + 40, 200));
    // Both ends and their neighbours are included, where rounding and special treatment of clear
    // or opaque strips would show.
    for (int alpha : {0, 1, 64, 128, 254, 255}) {
      // Only the left four of the eight columns are taken, so the flip is within the rectangle:
      // strip column 0 holds picture column 3, not 7.
      const QImage strip = mainwindow::fadedMirrorStrip(picture, QRect(0, 0, 4, 2), alpha);
      QCOMPARE(strip.format(), QImage::Format_ARGB32_Premultiplied);
      QCOMPARE(strip.size(), QSize(4, 2));
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
          const QRgb source = picture.pixel(3 - x, y);
          const QRgb got = strip.pixel(x, y);  // premultiplied values as stored
          QCOMPARE(qAlpha(got), alpha);
          const int sourceChannels[] = {qRed(source), qGreen(source), qBlue(source)};
          const int gotChannels[] = {qRed(got), qGreen(got), qBlue(got)};
          for (int c = 0; c < 3; ++c) {
            // Premultiplied storage scales each colour by alpha: red 105 of column 3 at alpha 64
            // is 105 * 64 / 255 = 26.35, so 26, with 1 allowed for another way of rounding.
            const int expected = int(std::lround(sourceChannels[c] * alpha / 255.0));
            QVERIFY2(std::abs(gotChannels[c] - expected) <= 1,
                     qPrintable(QStringLiteral("alpha %1 at %2,%3").arg(alpha).arg(x).arg(y)));
          }
        }
      }
    }
  }

  // The strip is faded through its alpha before it is laid over the other side: with partial
  // alpha over coloured pixels both colours show.
  void theMirrorStripBlendsWithWhatItCovers() {
    engine_double::reset();
    LandmarkList points = engine_double::gridLandmarks(200, 20);
    // With the position slider at 0 the axis is exactly 100, so columns 0-99 and 100-199 mirror
    // onto each other through 199 - x.
    points[54] = cv::Point2d(100.0, 10);
    engine_double::script().landmarks = points;
    // The two halves differ strongly in every channel, so a strip laid on opaque, or not at all,
    // cannot pass for a blend.
    QImage halves(200, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 200; ++x)
        halves.setPixel(x, y, x < 100 ? qRgb(240, 40, 20) : qRgb(10, 200, 90));
    const QString path = folders_->root() + "/halves.png";
    QVERIFY(halves.save(path));
    auto p = probe();
    p.openImage(path);
    open("BtnCard_jingxiang");
    p.ui().Slider_mirrorPos->setValue(0);
    // The step's picture went through origin.jpg: its own pixels are the reference.
    const QImage origin = MainWindow::matToImage(p.originMat());
    const struct {
      int side;
      int alpha;
      // Column 150 takes column 49, column 50 takes column 149, and the outermost column 199 takes
      // column 0.
      QPoint at;  // a covered pixel; the strip's pixel there comes from column 199 - x
    } cases[] = {{0, 128, {150, 10}}, {1, 64, {50, 10}}, {0, 200, {199, 0}}};
    for (const auto& c : cases) {
      p.ui().Slider_mirrorAlpha->setValue(c.alpha);
      p.previewMirror(c.side);
      const QRgb from = origin.pixel(199 - c.at.x(), c.at.y());
      const QRgb under = origin.pixel(c.at);
      // Drawn as 40 and 200, the greens are 160 apart; the limit of 100 leaves room for what JPEG
      // changes.
      QVERIFY(std::abs(qGreen(from) - qGreen(under)) > 100);  // the two sides differ
      const QRgb got = p.ui().wCanvas->workImage().pixel(c.at);
      const double a = c.alpha / 255.0;
      auto mix = [a](int s, int d) { return int(std::lround(s * a + d * (1 - a))); };
      // For the first case green comes to about 40 * 0.502 + 200 * 0.498 = 119.7, so near 120:
      // clearly neither of the two sides.
      const QRgb expected = qRgb(mix(qRed(from), qRed(under)), mix(qGreen(from), qGreen(under)),
                                 mix(qBlue(from), qBlue(under)));
      const QString what = QStringLiteral("side %1 alpha %2: got %3, expected %4")
                               .arg(c.side)
                               .arg(c.alpha)
                               .arg(got, 8, 16)
                               .arg(expected, 8, 16);
      QVERIFY2(std::abs(qRed(got) - qRed(expected)) <= 2 &&
                   std::abs(qGreen(got) - qGreen(expected)) <= 2 &&
                   std::abs(qBlue(got) - qBlue(expected)) <= 2,
               qPrintable(what));
      // What is not covered stays.
      const QPoint other(c.at.x() < 100 ? 150 : 50, c.at.y());
      // Forcing the alpha byte to opaque on both sides compares the colours alone, whatever format
      // the canvas picture has. Here no tolerance is given, as these pixels must not be blended.
      QCOMPARE(p.ui().wCanvas->workImage().pixel(other) | 0xff000000u,
               origin.pixel(other) | 0xff000000u);
    }
    open("BtnCard_lianxing");
  }
};

// Makes a main that creates the application object the widgets need and runs the private slots in
// the order they are declared. As the Q_OBJECT class lives in this .cpp, its moc output has to be
// included after it.
QTEST_MAIN(MainWindowSlidersTest)
#include "MainWindowSlidersTest.moc"

// The wiring of the reshaping, eye, filling, nose, lip, philtrum and side-face sections on the
// recording engine: help pages through the translator double with each card's preparations,
// the resets in their order, the line edits, the big-eye mode switch and the side-face nose
// card with its tabs and its three shapes that exclude one another.
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QValidator>
#include <QtTest>
#include <algorithm>

#include "EngineDouble.h"
#include "HelpKeyTranslator.h"
#include "LogCapture.h"
#include "MainWindowProbe.h"
#include "SliderWindowFixture.h"

namespace {

// rfind with position 0 can match at the very start alone, which makes it a prefix test. Order and
// repeats are kept, so comparing the result with a list also checks the sequence and the number of
// calls.
std::vector<std::string> callsStartingWith(const char* prefix) {
  std::vector<std::string> out;
  for (const std::string& n : engine_double::callNames()) {
    if (n.rfind(prefix, 0) == 0) out.push_back(n);
  }
  return out;
}

// The apply calls with their value, "applyInnerEyeCorner 0".
QStringList applyCalls() {
  // Shows the first argument and drops the others. A call without arguments prints 0, the same as
  // a call with the value 0.
  QStringList out;
  for (const engine_double::Call& c : engine_double::calls()) {
    if (c.name.rfind("apply", 0) != 0) continue;
    out << QString::fromStdString(c.name) + " " + QString::number(c.args.empty() ? 0 : c.args[0]);
  }
  return out;
}

}  // namespace

// Drives the window through its widgets and compares what the recording engine, the text browser
// and the history hold afterwards. The tests share one window and run in the order they are
// declared, so each begins by loading a picture instead of relying on what the one before left
// behind. The usual pattern is to set a starting state, clear the recorded calls, do one action
// and compare the calls that follow. QObject has to stay the first base, as moc requires.
class MainWindowSectionsTest : public QObject, SliderWindowFixture {
  Q_OBJECT
  QString shownPage() { return probe().ui().textBrowser->source().fileName(); }

 private slots:
  // Qt Test calls this once before the first test and cleanupTestCase once after the last, so
  // values left in sliders or flags would carry over from test to test.
  void initTestCase() { makeWindow(); }
  void cleanupTestCase() { dropWindow(); }

  // The help folder is looked up when a picture is set up, not at every card: without a
  // versioninfo.ini in the working folder, pictures and card clicks log its absence once at most.
  void theHelpFolderIsFoundOncePerPicture() {
    // Set up before the first picture is loaded, so that the messages of the loads are captured
    // along with those of the clicks.
    pelmar::test::LogCapture log;
    for (int picture = 0; picture < 2; ++picture) {
      picture == 0 ? loadFrontal() : loadSide();
      for (const char* card : {"BtnCard_lianxing", "BtnCard_xiaba", "BtnCard_bizi"}) {
        // The list holds frontal names. On the side picture just BtnCard_xiaba passes and is
        // clicked as BtnCard_xiaba_side, which makes three clicks on the first picture and one on
        // the second. The std::string is needed because == on two char pointers would compare
        // addresses.
        if (picture == 1 && std::string(card) != "BtnCard_xiaba") continue;
        widget<QAbstractButton>(picture == 0 ? card : "BtnCard_xiaba_side")->click();
      }
    }
    loadFrontal();
    // Clicks on one and the same card, to cover repeated clicks as well as changes of card. By now
    // there have been three loads and eight clicks, so an absence logged at each click would count
    // eight.
    for (int click = 0; click < 4; ++click) widget<QAbstractButton>("BtnCard_dayan")->click();
    const std::vector<std::string> errors = log.messages(google::GLOG_ERROR);
    // Counts messages equal to the whole text. Zero passes as well, so the test does not depend on
    // whether the absence was already logged before the capture began.
    QVERIFY(std::count(errors.begin(), errors.end(), "There isn't versioninfo.ini !") <= 1);
    // Guards the check above: with nothing captured at all, the count would be zero and pass
    // without proving anything.
    QVERIFY(log.contains(google::GLOG_INFO, "markdown_PATH"));
  }

  // A click that leaves the card open: its help page, then its preparations in order; a click
  // on the open card repeats both.
  void cardsShowTheirHelpAndPrepare() {
    pelmar::test::HelpKeyTranslator chinese;
    // From here on translated keys come back with the double's text. Qt returns a key unchanged
    // when a translator has no entry for it, so a page can also be expected without the CH-
    // prefix.
    QCoreApplication::installTranslator(&chinese);
    const struct {
      bool side;
      const char* card;
      // The file name without its folder and without ".md", which is added at the comparison.
      const char* page;
      // The full list of prepare calls for one click, in order. An empty list is a check too: the
      // card must prepare nothing.
      std::vector<std::string> preparations;
    } cards[] = {
        {false, "BtnCard_lianxing", "CH-face0-lianxing", {}},
        {false, "BtnCard_yanjing", "CH-face0-yanjing", {}},
        {false, "BtnCard_bizi", "CH-face0-bizi", {}},
        {false, "BtnCard_zuichun", "CH-face0-zhuichun", {}},
        {false, "BtnCard_xiaba", "CH-face0-xiaba", {}},
        {false, "BtnCard_shoulian", "CH-face0-shoulian", {}},
        {false, "BtnCard_xiahe", "CH-face0-xiahe", {}},
        {false,
         "BtnCard_quheiyanquan",
         "CH-eye-quheiyanquan",
         {"prepareDarkCircleMask", "prepareDarkCircleLayer"}},
        {false, "BtnCard_dayan", "CH-eye-dayan", {}},
        {false, "BtnCard_liangyan", "CH-eye-dayan", {"prepareBrightEyeLayers"}},
        {false, "BtnCard_wocan", "CH-eye-wocan", {"prepareAegyoSalLayer"}},
        {false, "BtnCard_kaiyanjiao", "CH-eye-kaiyanjiao", {}},
        {false, "BtnCard_meixing", "CH-eye-meixing", {}},
        {false, "BtnCard_yandai", "eye-yandai", {"prepareEyeBagLayer", "prepareEyeBagMask"}},
        {false,
         "BtnCard_leigou",
         "CH-face-leigou",
         {"prepareBrightenLayer", "prepareTearTroughMask"}},
        {false,
         "BtnCard_pingguoji",
         "CH-face-pingguoji",
         {"prepareBrightenLayer", "prepareAppleCheekMask"}},
        {false,
         "BtnCard_xiaba_2",
         "CH-face0-xiaba",
         {"prepareBrightenLayer", "prepareChinFillMask"}},
        {false, "BtnCard_bizi_daxiao", "CH-nose-daxiao", {}},
        {false, "BtnCard_bizi_biyi", "CH-nose-biyi", {}},
        {false, "BtnCard_bizi_shangen", "CH-nose-shangen", {}},
        {false, "BtnCard_bizi_biliang", "CH-nose-biliang", {}},
        {false, "BtnCard_bizi_bijian", "CH-nose-bijian", {}},
        {false, "BtnCard_bizi_bixing", "CH-nose-bixing", {}},
        {false, "BtnCard_fengshangchun", "CH-lip-fengchun", {}},
        {false, "BtnCard_fengxiachun", "CH-lip-fengchun", {}},
        {false, "BtnCard_Mchun", "CH-lip-Mchun", {}},
        {false, "BtnCard_weixiaochun", "CH-lip-Mchun", {}},
        {false,
         "BtnCard_renzhonggou",
         "CH-renzhonggou",
         {"prepareBrightenLayer", "preparePhiltrumMask"}},
        {false, "BtnCard_renzhong_length", "CH-renzhong_length", {}},
        {true, "BtnCard_etou", "CH-face0-lianxing", {}},
        {true, "BtnCard_xiaheyuan", "CH-face0-lianxing", {}},
        {true, "BtnCard_xiaba_side", "CH-face0-xiaba", {}},
        {true, "BtnCard_bizi_side", "CH-nose-biyi", {}},
    };
    // Starts as the opposite of the first row, so the first pass always loads a picture. The rows
    // are grouped by side, so the whole table needs two loads; mixing them would still work but
    // load more often.
    bool side = true;
    for (const auto& c : cards) {
      if (c.side != side) {
        side = c.side;
        side ? loadSide() : loadFrontal();
      }
      auto* card = widget<QAbstractButton>(c.card);
      for (int click = 0; click < 2; ++click) {
        // Any page but the card's, so that a click that shows nothing is seen.
        probe().ui().textBrowser->setSource(QUrl::fromLocalFile(folders_->root() + "/none.md"));
        // Proves the marker page is in place. Without it, the check after the second click could
        // pass on the page left by the first.
        QCOMPARE(shownPage(), QStringLiteral("none.md"));
        // Cleared right before the click, so loading the picture and the previous click add
        // nothing to the compared calls.
        engine_double::calls().clear();
        card->click();
        // Holds after the second click as well: clicking the open card must not uncheck it.
        QVERIFY2(card->isChecked(), c.card);
        // QVERIFY2 instead of QCOMPARE, because the message has to name the row that failed.
        QVERIFY2(shownPage() == QString(c.page) + ".md",
                 qPrintable(QString(c.card) + ": " + shownPage()));
        // Compares whole vectors, so a missing, extra, repeated or swapped call fails. The
        // dark-circle card expects mask then layer, the eye-bag card layer then mask.
        QVERIFY2(callsStartingWith("prepare") == c.preparations, c.card);
      }
    }
    // The bright-eye card's brush picture is the working picture.
    loadFrontal();
    probe().ui().BtnCard_liangyan->click();
    QVERIFY(sameMat(probe().brushSource(), probe().workImage()));
    // Equal pixels in separate buffers. A plain cv::Mat assignment would share one buffer, and a
    // change to the working picture would then alter the brush picture too.
    QVERIFY(probe().brushSource().data != probe().workImage().data);

    // Each tab of the side-face nose card has a page of its own; "nose-bigao" has no entry.
    loadSide();
    QTabWidget* tabs = probe().ui().tabWidget_sideNose;
    const char* const pages[] = {"CH-nose-bixing", "CH-nose-biyi", "CH-nose-bixiaozhu",
                                 "nose-bigao"};
    // The first tab comes last because setCurrentIndex on the tab already shown emits no signal
    // and would show no page. With the widget starting on tab 0, each step of 1, 2, 3, 0 is a real
    // change.
    for (int index : {1, 2, 3, 0}) {
      tabs->setCurrentIndex(index);
      QCOMPARE(shownPage(), QString(pages[index]) + ".md");
    }
    // The translator is a local object and the application holds just a pointer to it; taking it
    // out also gives the following tests untranslated keys again.
    QCoreApplication::removeTranslator(&chinese);
  }

  // The single-slider resets: the slider to 0 and the step shown again, in the card's order.
  void resetsRunInTheirOrder() {
    const struct {
      bool side;
      const char* card;
      const char* slider;
      const char* reset;
      // True when the picture of the step is set on the engine before the slider goes to 0, false
      // when the slider goes first.
      bool renderFirst;
      // Whether the row starts with brushApplied set. The flag must be false after the reset in
      // either case, so for these rows the reset has to clear it.
      bool brushCard;
    } resets[] = {
        {false, "BtnCard_lianxing", "Slider_lianxing_taiyangxue", "BtnReset_lianxing", true, false},
        {false, "BtnCard_zuichun", "Slider_zuichun_fengchun", "BtnReset_zuichun", true, false},
        {false, "BtnCard_xiaba", "Slider_xiaba_changdu", "BtnReset_mianbuxiaba", true, false},
        {false, "BtnCard_shoulian", "Slider_shoulianAutoSize", "BtnReset_shoulian", false, true},
        {false, "BtnCard_xiahe", "Slider_xiahe", "BtnReset_xiahe", true, false},
        {false, "BtnCard_quheiyanquan", "Slider_quHYQAutoStrength", "BtnReset_quHYQ", false, true},
        {false, "BtnCard_dayan", "Slider_dayanAutoStrength", "BtnReset_dayan", false, true},
        {false, "BtnCard_liangyan", "Slider_liangyanAutoStrength", "BtnReset_liangyan", false,
         true},
        {false, "BtnCard_wocan", "Slider_wocan", "BtnReset_wocan", false, false},
        {false, "BtnCard_yandai", "Slider_yandai", "BtnReset_yandai", false, false},
        {false, "BtnCard_leigou", "Slider_leigouStrength", "BtnReset_leigou", false, false},
        {false, "BtnCard_pingguoji", "Slider_pingguojiStrength", "BtnReset_pingguoji", false,
         false},
        {false, "BtnCard_xiaba_2", "Slider_xiabaStrength", "BtnReset_xiaba", true, false},
        {false, "BtnCard_bizi_daxiao", "Slider_bizi_size", "BtnReset_bizi_size", false, false},
        {false, "BtnCard_bizi_biyi", "Slider_bizi_biyi", "BtnReset_bizi_biyi", false, false},
        {false, "BtnCard_bizi_shangen", "Slider_bizi_shangen", "BtnReset_bizi_shangen", false,
         false},
        {false, "BtnCard_bizi_biliang", "Slider_bizi_biliang", "BtnReset_bizi_biliang", false,
         false},
        {false, "BtnCard_bizi_bijian", "Slider_bizi_bijian", "BtnReset_bizi_bijian", false, false},
        {false, "BtnCard_fengshangchun", "Slider_fengshangchun", "BtnReset_fengshangchun", false,
         false},
        {false, "BtnCard_fengxiachun", "Slider_fengxiachun", "BtnReset_fengxiachun", false, false},
        {false, "BtnCard_Mchun", "Slider_Mchun", "BtnReset_Mchun", false, false},
        {false, "BtnCard_weixiaochun", "Slider_chunzhu", "BtnReset_chunzhu", false, false},
        {false, "BtnCard_renzhonggou", "Slider_renzhonggou_deep", "BtnReset_renzhonggou", false,
         false},
        {false, "BtnCard_renzhong_length", "Slider_renzhong_length", "BtnReset_renzhong_length",
         false, false},
        {true, "BtnCard_etou", "Slider_lianxing_etou", "BtnReset_etou", true, false},
        {true, "BtnCard_xiaheyuan", "Slider_lianxing_xiaheyuan", "BtnReset_xiaheyuan", true, false},
        {true, "BtnCard_bizi_side", "Slider_bizi_biyi_side", "BtnReset_bizi_biyi_side", false,
         false},
        {true, "BtnCard_bizi_side", "Slider_bixiaozhu", "BtnReset_bixiaozhu", false, false},
        {true, "BtnCard_bizi_side", "Slider_bigao", "BtnReset_bigao", false, false},
    };
    bool side = true;
    for (const auto& r : resets) {
      if (r.side != side) {
        side = r.side;
        side ? loadSide() : loadFrontal();
      }
      auto p = probe();
      // setChecked emits toggled but not clicked. For the second and third rows of
      // BtnCard_bizi_side the card is already open and this changes nothing.
      widget<QAbstractButton>(r.card)->setChecked(true);
      auto* slider = widget<QSlider>(r.slider);
      // A value other than 0, so that the reset really moves the slider; QSlider emits
      // valueChanged only on a change, and the engine call looked for below depends on it.
      slider->setValue(12);
      p.brushApplied() = r.brushCard;
      {
        // The inner block ends this script before the accepting one starts. With both alive, two
        // timers would compete to answer the same dialog.
        ScriptedDialogs no([](QDialog*) { return int(QDialog::Rejected); });
        widget<QAbstractButton>(r.reset)->click();
        // Exactly one question per reset: none would mean no confirmation, two a second dialog
        // that the refusal should have prevented.
        QVERIFY2(no.seen.size() == 1, r.reset);
      }
      // The refused reset must leave the value alone. This also shows that 12 lay within the
      // slider's range, since setValue would have clamped it otherwise.
      QVERIFY2(slider->value() == 12, r.reset);
      QVERIFY2(p.overlay()->isHidden(), r.reset);

      // Drops what setValue(12) and the refused reset recorded, so the order below is that of the
      // accepted reset alone.
      engine_double::calls().clear();
      {
        ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
        widget<QAbstractButton>(r.reset)->click();
      }
      QVERIFY2(slider->value() == 0, r.reset);
      // value() is used for the lookup because it does not insert an entry when the step is
      // missing.
      QVERIFY2(sameMat(p.workImage(), p.history().value(p.step()).image), r.reset);
      QVERIFY2(p.overlay()->isHidden(), r.reset);
      QVERIFY2(!p.brushApplied(), r.reset);
      // The render is the one setSegMask; the slider's 0 is its operation's call.
      const std::vector<std::string> names = engine_double::callNames();
      const auto render = std::find(names.begin(), names.end(), "setSegMask");
      const auto zero = std::find_if(names.begin(), names.end(),
                                     [](const std::string& n) { return n.rfind("apply", 0) == 0; });
      // Both calls must be found before their places are compared: a missing one would be end(),
      // which sorts after everything and could fake an order.
      QVERIFY2(render != names.end() && zero != names.end(), r.reset);
      // Compares places in the call list. With setImage, setLandmarks, setSegMask, applyX the
      // render is at 2 and the zero at 3, so the left side is true and renderFirst has to be true.
      QVERIFY2((render < zero) == r.renderFirst, r.reset);
    }
  }

  // Both sliders non-zero: the step again, then the inner corner to 0 (the outer applied
  // alone), then the outer to 0; the side chin likewise, the render first.
  void twoSliderResets() {
    loadFrontal();
    auto p = probe();
    p.ui().BtnCard_kaiyanjiao->setChecked(true);
    // Different values with opposite signs, so the recorded calls show which slider each one came
    // from.
    p.ui().Slider_kaiyanjiao_nei->setValue(30);
    p.ui().Slider_kaiyanjiao_wai->setValue(-20);
    engine_double::calls().clear();
    {
      ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
      p.ui().BtnReset_kaiyanjiao->click();
    }
    std::vector<std::string> names = engine_double::callNames();
    // The render's three calls come first, before either slider moves. The extra parentheses keep
    // the preprocessor from splitting the braced list at its commas.
    QCOMPARE(std::vector<std::string>(names.begin(), names.begin() + 3),
             (std::vector<std::string>{"setImage", "setLandmarks", "setSegMask"}));
    // Each slider change applies the other corner's value first and then its own. Inner to 0 while
    // outer is still -20 gives "outer -20, inner 0"; outer to 0 then gives "inner 0, outer 0".
    // Zeroing the sliders in the other order would change the first pair.
    QCOMPARE(applyCalls(), (QStringList{"applyOuterEyeCorner -20", "applyInnerEyeCorner 0",
                                        "applyInnerEyeCorner 0", "applyOuterEyeCorner 0"}));
    QCOMPARE(p.ui().Slider_kaiyanjiao_nei->value(), 0);
    QCOMPARE(p.ui().Slider_kaiyanjiao_wai->value(), 0);
    // No edit has been committed on this fresh picture, so the step shown again is the original.
    QVERIFY(sameMat(p.workImage(), p.originMat()));

    // The brow card and the reshaping cards of two sliders reset the same way.
    const struct {
      const char* card;
      const char* first;
      const char* second;
      const char* reset;
    } pairs[] = {
        {"BtnCard_meixing", "Slider_meixing_meikuan", "Slider_meixing_meiwei", "BtnReset_meixing"},
        {"BtnCard_yanjing", "Slider_yanjing_size", "Slider_yanjing_length", "BtnReset_yanjing"},
        {"BtnCard_bizi", "Slider_biziSize", "Slider_biziBiyi", "BtnReset_bizi"},
    };
    // Checks the end state and not the calls. The picture is compared with the current step
    // instead of the original, so the check does not depend on whether changing cards added a
    // step.
    for (const auto& pair : pairs) {
      widget<QAbstractButton>(pair.card)->setChecked(true);
      widget<QSlider>(pair.first)->setValue(15);
      widget<QSlider>(pair.second)->setValue(-15);
      ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
      widget<QAbstractButton>(pair.reset)->click();
      QVERIFY2(widget<QSlider>(pair.first)->value() == 0, pair.reset);
      QVERIFY2(widget<QSlider>(pair.second)->value() == 0, pair.reset);
      QVERIFY2(sameMat(p.workImage(), p.history().value(p.step()).image), pair.reset);
    }

    loadSide();
    p.ui().BtnCard_xiaba_side->setChecked(true);
    p.ui().Slider_xiaba_changdu_side->setValue(30);
    p.ui().Slider_xiaba_qiaodu->setValue(10);
    engine_double::calls().clear();
    {
      ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
      p.ui().BtnReset_xiaba_side->click();
    }
    names = engine_double::callNames();
    QCOMPARE(std::vector<std::string>(names.begin(), names.begin() + 3),
             (std::vector<std::string>{"setImage", "setLandmarks", "setSegMask"}));
    // The same pattern as the eye corners: length to 0 while the tilt is still 10 gives "tilt 10,
    // length 0", then tilt to 0 gives "length 0, tilt 0".
    QCOMPARE(applyCalls(), (QStringList{"applySideChinTilt 10", "applySideChinLength 0",
                                        "applySideChinLength 0", "applySideChinTilt 0"}));
    QCOMPARE(p.ui().Slider_xiaba_changdu_side->value(), 0);
    QCOMPARE(p.ui().Slider_xiaba_qiaodu->value(), 0);

    // The nose-shape reset zeroes the three shapes, then shows the step.
    p.ui().BtnCard_bizi_side->setChecked(true);
    // One of the three shapes is enough here, because they exclude one another and cannot be
    // non-zero together.
    p.ui().Slider_bixing_tuofeng->setValue(40);
    {
      ScriptedDialogs yes([](QDialog*) { return int(QDialog::Accepted); });
      p.ui().BtnReset_bizi_bixing->click();
    }
    QCOMPARE(p.ui().Slider_bixing_tuofeng->value(), 0);
    QCOMPARE(p.ui().LineEdit_bixing_tuofeng->text(), QStringLiteral("0"));
    QVERIFY(sameMat(p.workImage(), p.originMat()));
  }

  void lineEditsMoveTheirSliders() {
    loadFrontal();
    auto p = probe();
    p.ui().BtnCard_wocan->setChecked(true);
    QLineEdit* edit = p.ui().LineEdit_wocan;
    // validate() takes the text and the cursor position by non-const reference, so both have to be
    // variables.
    QString typed = QStringLiteral("150");
    int pos = 0;
    QVERIFY(edit->validator()->validate(typed, pos) != QValidator::Acceptable);
    edit->clear();
    // Sends the digits one by one, as typing does, so the validator judges "1", "15" and "150" in
    // turn. setText, used further down, bypasses the validator.
    QTest::keyClicks(edit, QStringLiteral("150"));
    QCOMPARE(edit->text(), QStringLiteral("15"));  // the third digit is refused

    // -5 on a slider of 0..99 already at 0: no value slot, the typed text stays.
    edit->setText(QStringLiteral("-5"));
    // Emitted by hand: QLineEdit sends it on Return or loss of focus, and withholds it while the
    // validator does not accept the text. This way the test needs neither focus nor an accepted
    // text.
    emit edit->editingFinished();
    QCOMPARE(p.ui().Slider_wocan->value(), 0);
    QCOMPARE(edit->text(), QStringLiteral("-5"));
    // From 10 the typed -5 is clamped to 0, which is a change this time, so valueChanged fires and
    // the edit is rewritten to "0".
    p.ui().Slider_wocan->setValue(10);
    edit->setText(QStringLiteral("-5"));
    emit edit->editingFinished();
    QCOMPARE(p.ui().Slider_wocan->value(), 0);
    QCOMPARE(edit->text(), QStringLiteral("0"));

    // A slider of -99..99 takes -5 as it is.
    p.ui().BtnCard_xiahe->setChecked(true);
    p.ui().LineEdit_xiahe->setText(QStringLiteral("-5"));
    emit p.ui().LineEdit_xiahe->editingFinished();
    QCOMPARE(p.ui().Slider_xiahe->value(), -5);
    // The negative value has to reach the engine as well, not just the slider.
    QCOMPARE(engine_double::last("applyJawReshape").args, std::vector<double>{-5});

    loadSide();
    // Starts at 10 for the same reason as above: -50 clamps to 0, and the edit is corrected only
    // if the slider moves.
    p.ui().Slider_bixiaozhu->setValue(10);
    p.ui().LineEdit_bixiaozhu->setText(QStringLiteral("-50"));
    emit p.ui().LineEdit_bixiaozhu->editingFinished();
    QCOMPARE(p.ui().Slider_bixiaozhu->value(), 0);
    QCOMPARE(p.ui().LineEdit_bixiaozhu->text(), QStringLiteral("0"));
  }

  void theBigEyeModeSwitch() {
    loadFrontal();
    auto p = probe();
    p.ui().BtnCard_dayan->setChecked(true);
    // 20 and the flag below are markers: a mode switch that reset the card would wipe them and
    // fail the checks at the end.
    p.ui().Slider_dayanAutoStrength->setValue(20);
    p.brushApplied() = true;
    p.ui().BtnAM_dayanM->setChecked(true);
    // The manual mode shows page 1 of the stack and the automatic mode page 0; going there and
    // back tests both directions.
    QCOMPARE(p.ui().stackedWidget_dayanAM->currentIndex(), 1);
    p.ui().BtnAM_dayanA->setChecked(true);
    QCOMPARE(p.ui().stackedWidget_dayanAM->currentIndex(), 0);
    // Neither the slider nor the brushed base are touched.
    QCOMPARE(p.ui().Slider_dayanAutoStrength->value(), 20);
    QVERIFY(p.brushApplied());
    // The flag was set without any brush stroke behind it. The window is shared, so it is cleared
    // before the next test could act on it.
    p.brushApplied() = false;
  }

  // yinggou 30, then zhibi 20: zhibi 20, yinggou 0, the straight nose alone at 20.
  void theNoseShapesExcludeEachOther() {
    loadSide();
    auto p = probe();
    p.ui().BtnCard_bizi_side->setChecked(true);
    p.ui().Slider_bixing_yinggou->setValue(30);
    // Removes the call made by yinggou at 30, so the list below holds what the move to zhibi 20
    // caused.
    engine_double::calls().clear();
    p.ui().Slider_bixing_zhibi->setValue(20);
    QCOMPARE(p.ui().Slider_bixing_zhibi->value(), 20);
    QCOMPARE(p.ui().LineEdit_bixing_zhibi->text(), QStringLiteral("20"));
    QCOMPARE(p.ui().Slider_bixing_yinggou->value(), 0);
    QCOMPARE(p.ui().LineEdit_bixing_yinggou->text(), QStringLiteral("0"));
    // A single entry: yinggou went from 30 to 0, but that must not reach the engine as a call of
    // its own, or the discarded shape would be applied again.
    QCOMPARE(applyCalls(), QStringList{"applySideStraightNose 20"});

    // A typed 25 for the small hump while zhibi is -40: the hump alone.
    p.ui().Slider_bixing_zhibi->setValue(-40);
    engine_double::calls().clear();
    p.ui().LineEdit_bixing_tuofeng->setText(QStringLiteral("25"));
    emit p.ui().LineEdit_bixing_tuofeng->editingFinished();
    QCOMPARE(p.ui().Slider_bixing_zhibi->value(), 0);
    QCOMPARE(p.ui().LineEdit_bixing_zhibi->text(), QStringLiteral("0"));
    QCOMPARE(applyCalls(), QStringList{"applySideNoseHump 25"});

    // On a frontal picture the shapes only show their numbers.
    loadFrontal();
    engine_double::calls().clear();
    p.ui().Slider_bixing_yinggou->setValue(30);
    QCOMPARE(p.ui().LineEdit_bixing_yinggou->text(), QStringLiteral("30"));
    QVERIFY(applyCalls().isEmpty());
    // Puts the shared window's slider back to 0, so that a later test does not start with a shape
    // already set.
    p.ui().Slider_bixing_yinggou->setValue(0);
  }

  // Leaving a tab commits its edit and starts the next tab from 0.
  void aTabChangeCommitsTheTab() {
    loadSide();
    auto p = probe();
    QTabWidget* tabs = p.ui().tabWidget_sideNose;
    // Chosen before the card is opened, so that this change of tab is not part of what is tested;
    // Slider_bigao belongs to tab 3.
    tabs->setCurrentIndex(3);
    p.ui().BtnCard_bizi_side->setChecked(true);
    // Baseline: opening the card has added no step, so the step 1 found later must come from the
    // change of tab.
    QCOMPARE(p.historyKeys(), QList<int>{0});
    p.ui().Slider_bigao->setValue(50);
    // workImage() returns a reference to the window's own matrix. Without clone() the snapshot
    // would share its pixels and could change along with it.
    const cv::Mat edited = p.workImage().clone();
    tabs->setCurrentIndex(1);
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1}));
    // The committed step must hold the picture as edited at 50, so the commit has to come before
    // the slider goes back to 0.
    QVERIFY(sameMat(p.history().value(1).image, edited));
    QCOMPARE(p.ui().Slider_bigao->value(), 0);
    QCOMPARE(p.ui().LineEdit_bigao->text(), QStringLiteral("0"));
    // Leaving a tab without an edit must not add a step, so the keys stay 0 and 1.
    tabs->setCurrentIndex(0);
    QCOMPARE(p.historyKeys(), (QList<int>{0, 1}));
  }
};

// Creates the QApplication that widgets need and runs the private slots. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowSectionsTest)
#include "MainWindowSectionsTest.moc"

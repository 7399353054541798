/*
 * Holds the fixed table that ties each effect slider to its line edit, card, handler and engine
 * operation, and answers lookups in it. A caller comes either from the slider's object name,
 * through findSliderRowBySlider, or from a handler and selector, through findSliderRow; both scan
 * the table from the top and return the first match. Nothing changes the rows after they are
 * built, so the returned pointers stay valid while the program runs. The table is filled during
 * static initialisation, so initialisers of static objects in other source files must not count on
 * it.
 */
#include "SliderRows.h"

#include <cstring>

namespace mainwindow {
namespace {

// Short names that keep the table readable. kBrush marks the rows whose picture may come from
// brush strokes: face slimming, dark circles, big eyes and bright eyes. The other rows use kStep.
constexpr SliderSource kStep = SliderSource::Step;
constexpr SliderSource kBrush = SliderSource::BrushAware;

// Fields are given by position, so a new member in the middle of SliderRow shifts the values in
// every row. Slider names must be unique, since the lookup by slider stops at the first match.
// Operation names are not: applyNoseSize and applyNoseWings each serve two sliders. Partners name
// each other, as Slider_yanjing_size and Slider_yanjing_length do, so a change to one row needs
// its counterpart changed too. Only Slider_xiaba_changdu has factor -1, so a value of 30 reaches
// the engine as -30; the side chin length keeps its sign.
const std::vector<SliderRow> kRows = {
    // Face reshaping.
    {"Slider_lianxing_taiyangxue", "LineEdit_lianxing_taiyangxue", "BtnCard_lianxing",
     "applyLianxing", 1, "applyTempleReshape", 1.0f, kStep, nullptr},
    {"Slider_yanjing_size", "LineEdit_yanjing_size", "BtnCard_yanjing", "applyYanjing", 1,
     "applyEyeSize", 1.0f, kStep, "Slider_yanjing_length"},
    {"Slider_yanjing_length", "LineEdit_yanjing_length", "BtnCard_yanjing", "applyYanjing", 2,
     "applyEyeLength", 1.0f, kStep, "Slider_yanjing_size"},
    {"Slider_biziSize", "LineEdit_biziSize", "BtnCard_bizi", "applyBizi", 1, "applyNoseSize", 1.0f,
     kStep, "Slider_biziBiyi"},
    {"Slider_biziBiyi", "LineEdit_biziBiyi", "BtnCard_bizi", "applyBizi", 2, "applyNoseWings", 1.0f,
     kStep, "Slider_biziSize"},
    {"Slider_zuichun_fengchun", "LineEdit_zuichun_fengchun", "BtnCard_zuichun", "applyZuichun", 1,
     "applyLipPlump", 1.0f, kStep, nullptr},
    {"Slider_xiaba_changdu", "LineEdit_xiaba_changdu", "BtnCard_xiaba", "applyXiaba", 1,
     "applyChinLength", -1.0f, kStep, nullptr},
    {"Slider_shoulianAutoSize", "LineEdit_shoulianAutoSize", "BtnCard_shoulian", "applyShoulian", 1,
     "applyFaceSlimming", 1.0f, kBrush, nullptr},
    {"Slider_xiahe", "LineEdit_xiahe", "BtnCard_xiahe", "applyXiahe", 1, "applyJawReshape", 1.0f,
     kStep, nullptr},
    // Skin. Whitening reads both of its sliders on every move.
    {"Slider_mopiAutoStrength", "LineEdit_mopiAutoStrength", "BtnCard_mopi", "applyMopi", 0,
     "applySkinBuffing", 1.0f, kStep, nullptr},
    {"Slider_meibaiStrength", "LineEdit_meibaiStrength", "BtnCard_meibai", "applyMeibai", 0,
     "applyWhitening", 1.0f, kStep, nullptr},
    {"Slider_meibaiSkinColor", "LineEdit_meibaiSkinColor", "BtnCard_meibai", "applyMeibai", 0,
     "applyWhitening", 1.0f, kStep, nullptr},
    // Eyes.
    {"Slider_quHYQAutoStrength", "LineEdit_quHYQAutoStrength", "BtnCard_quheiyanquan",
     "applyQuheiyanquan", 0, "applyDarkCircleRemoval", 1.0f, kBrush, nullptr},
    {"Slider_dayanAutoStrength", "LineEdit_dayanAutoStrength", "BtnCard_dayan", "applyDayan", 0,
     "applyBigEyes", 1.0f, kBrush, nullptr},
    {"Slider_liangyanAutoStrength", "LineEdit_liangyanAutoStrength", "BtnCard_liangyan",
     "applyLiangyan", 0, "applyBrightEyes", 1.0f, kBrush, nullptr},
    {"Slider_wocan", "LineEdit_wocan", "BtnCard_wocan", "applyWocan", 0, "applyAegyoSal", 1.0f,
     kStep, nullptr},
    {"Slider_kaiyanjiao_nei", "LineEdit_kaiyanjiao_nei", "BtnCard_kaiyanjiao", "applyKaiyanjiao", 1,
     "applyInnerEyeCorner", 1.0f, kStep, "Slider_kaiyanjiao_wai"},
    {"Slider_kaiyanjiao_wai", "LineEdit_kaiyanjiao_wai", "BtnCard_kaiyanjiao", "applyKaiyanjiao", 2,
     "applyOuterEyeCorner", 1.0f, kStep, "Slider_kaiyanjiao_nei"},
    {"Slider_meixing_meikuan", "LineEdit_meixing_meikuan", "BtnCard_meixing", "applyMeixing", 1,
     "applyEyebrowWidth", 1.0f, kStep, "Slider_meixing_meiwei"},
    {"Slider_meixing_meiwei", "LineEdit_meixing_meiwei", "BtnCard_meixing", "applyMeixing", 2,
     "applyEyebrowTail", 1.0f, kStep, "Slider_meixing_meikuan"},
    {"Slider_yandai", "LineEdit_yandai", "BtnCard_yandai", "applyYandai", 0, "applyEyeBagRemoval",
     1.0f, kStep, nullptr},
    // Face filling.
    {"Slider_leigouStrength", "LineEdit_leigouStrength", "BtnCard_leigou", "applyLeigou", 1,
     "applyTearTroughFill", 1.0f, kStep, nullptr},
    {"Slider_pingguojiStrength", "LineEdit_pingguojiStrength", "BtnCard_pingguoji",
     "applyPingguoji", 1, "applyAppleCheek", 1.0f, kStep, nullptr},
    {"Slider_xiabaStrength", "LineEdit_xiabaStrength", "BtnCard_xiaba_2", "applyXiaba2", 1,
     "applyChinFill", 1.0f, kStep, nullptr},
    // Nose. The wings slider sends selector 2 on a side picture: the side row below.
    {"Slider_bizi_size", "LineEdit_bizi_size", "BtnCard_bizi_daxiao", "applyNose", 1,
     "applyNoseSize", 1.0f, kStep, nullptr},
    {"Slider_bizi_biyi", "LineEdit_bizi_biyi", nullptr, "applyBiyi", 1, "applyNoseWings", 1.0f,
     kStep, nullptr},
    {"Slider_bizi_shangen", "LineEdit_bizi_shangen", "BtnCard_bizi_shangen", "applyNose", 3,
     "applyNoseRoot", 1.0f, kStep, nullptr},
    {"Slider_bizi_biliang", "LineEdit_bizi_biliang", "BtnCard_bizi_biliang", "applyNose", 4,
     "applyNoseBridge", 1.0f, kStep, nullptr},
    {"Slider_bizi_bijian", "LineEdit_bizi_bijian", "BtnCard_bizi_bijian", "applyNose", 5,
     "applyNoseTip", 1.0f, kStep, nullptr},
    // Lips.
    {"Slider_fengshangchun", "LineEdit_fengshangchun", nullptr, "applyLipShape", 1,
     "applyUpperLipPlump", 1.0f, kStep, nullptr},
    {"Slider_fengxiachun", "LineEdit_fengxiachun", nullptr, "applyLipShape", 2,
     "applyLowerLipPlump", 1.0f, kStep, nullptr},
    {"Slider_Mchun", "LineEdit_Mchun", nullptr, "applyLipShape", 3, "applyMLip", 1.0f, kStep,
     nullptr},
    {"Slider_chunzhu", "LineEdit_chunzhu", nullptr, "applyLipShape", 4, "applySmileLip", 1.0f,
     kStep, nullptr},
    // Philtrum.
    {"Slider_renzhonggou_deep", "LineEdit_renzhonggou_deep", "BtnCard_renzhonggou",
     "applyRenzhonggou", 0, "applyPhiltrumDeepen", 1.0f, kStep, nullptr},
    {"Slider_renzhong_length", "LineEdit_renzhong_length", "BtnCard_renzhong_length",
     "applyRenzhongLength", 0, "applyPhiltrumLength", 1.0f, kStep, nullptr},
    // Side face.
    {"Slider_lianxing_etou", "LineEdit_lianxing_etou", "BtnCard_etou", "applyEtou", 0,
     "applySideForehead", 1.0f, kStep, nullptr},
    {"Slider_lianxing_xiaheyuan", "LineEdit_lianxing_xiaheyuan", "BtnCard_xiaheyuan",
     "applyXiaheyuan", 0, "applySideJawline", 1.0f, kStep, nullptr},
    {"Slider_xiaba_changdu_side", "LineEdit_xiaba_changdu_side", "BtnCard_xiaba_side",
     "applyXiabaSide", 1, "applySideChinLength", 1.0f, kStep, "Slider_xiaba_qiaodu"},
    {"Slider_xiaba_qiaodu", "LineEdit_xiaba_qiaodu", "BtnCard_xiaba_side", "applyXiabaSide", 2,
     "applySideChinTilt", 1.0f, kStep, "Slider_xiaba_changdu_side"},
    {"Slider_bixing_zhibi", "LineEdit_bixing_zhibi", nullptr, "applyNoseSide", 1,
     "applySideStraightNose", 1.0f, kStep, nullptr},
    {"Slider_bixing_yinggou", "LineEdit_bixing_yinggou", nullptr, "applyNoseSide", 2,
     "applySideHookedNose", 1.0f, kStep, nullptr},
    {"Slider_bixing_tuofeng", "LineEdit_bixing_tuofeng", nullptr, "applyNoseSide", 3,
     "applySideNoseHump", 1.0f, kStep, nullptr},
    {"Slider_bixiaozhu", "LineEdit_bixiaozhu", nullptr, "applyNoseSide", 4, "applySideColumella",
     1.0f, kStep, nullptr},
    {"Slider_bigao", "LineEdit_bigao", nullptr, "applyNoseSide", 5, "applySideNoseHeight", 1.0f,
     kStep, nullptr},
    {"Slider_bizi_biyi_side", "LineEdit_bizi_biyi_side", nullptr, "applyBiyi", 2,
     "applySideNoseWings", 1.0f, kStep, nullptr},
};

}  // namespace

// Gives out the table itself, not a copy, in the order written above; that order also decides
// which row wins in findSliderRow.
const std::vector<SliderRow>& sliderRows() { return kRows; }

// The pair is needed because a handler may serve several sliders: "applyKaiyanjiao" with 1 is the
// inner eye corner, with 2 the outer. "applyNose" with 2 finds nothing, as the wings slider goes
// through "applyBiyi". "applyMeibai" with 0 fits two rows and yields Slider_meibaiStrength; its
// operation, card and factor equal those of the other row, but the slider and line edit do not, so
// use findSliderRowBySlider to tell them apart.
const SliderRow* findSliderRow(const char* handler, int selector) {
  for (const SliderRow& row : kRows) {
    // The text is compared, not the pointer, so `handler` may come from any buffer but must not be
    // null. Case counts.
    if (row.selector == selector && std::strcmp(row.handler, handler) == 0) return &row;
  }
  return nullptr;
}

// Matches the whole name with its case: "Slider_biziSize" and "Slider_bizi_size" are different
// rows, with different cards and handlers. `slider` must not be null. This is also the way to get
// from a row's `partner` to the partner's own row, once that field is known not to be null.
const SliderRow* findSliderRowBySlider(const char* slider) {
  for (const SliderRow& row : kRows) {
    if (std::strcmp(row.slider, slider) == 0) return &row;
  }
  // Callers must test for this before using the row: a slider may exist in the window without
  // having an effect here.
  return nullptr;
}

}  // namespace mainwindow

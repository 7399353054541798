/*
 * Connects the widgets of the editing cards, section by section, to the window's edit operations.
 * A slider's value travels through connectValue into a lambda, which adds an operation number
 * where several sliders share one apply method; connectEdit ties the text field back to its
 * slider, and connectReset takes the steps that undo the card. Cards that need engine masks or
 * layers hand their preparation to connectHelp. The lambdas read window state such as
 * m_faceDirection and m_workImage when they run, so the wiring does not depend on the picture that
 * is loaded. The widgets of the form must exist before any of the init methods is called. Two
 * slots at the end handle the side nose, whose tabs and shapes affect one another.
 */
#include "MainWindow.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>

#include "FaceBeautyProcess.h"
#include "HelpPages.h"
#include "WarnDialog.h"

// None of these cards passes a preparation to connectHelp, unlike the dark circle or fill cards. A
// card added here that needs an engine mask or layer has to pass a callback in place of nullptr.
void MainWindow::initFaceReshapeSection() {
  // Face shape: the temples.
  connectHelp(ui.BtnCard_lianxing, QStringLiteral("face0-lianxing"), nullptr);
  connectValue(ui.Slider_lianxing_taiyangxue, ui.LineEdit_lianxing_taiyangxue,
               [this](int value) { applyLianxing(1, value); });
  connectEdit(ui.LineEdit_lianxing_taiyangxue, ui.Slider_lianxing_taiyangxue);
  // Both steps are needed: setValue(0) signals only when the slider is not at 0 already, whereas
  // renderHistoryStep runs in either case. QSlider also clamps to its range, so the range has to
  // include 0 for the reset to land there.
  connectReset(ui.BtnReset_lianxing, [this] {
    renderHistoryStep();
    ui.Slider_lianxing_taiyangxue->setValue(0);
  });

  // Eyes: size and length.
  connectHelp(ui.BtnCard_yanjing, QStringLiteral("face0-yanjing"), nullptr);
  connectValue(ui.Slider_yanjing_size, ui.LineEdit_yanjing_size,
               [this](int value) { applyYanjing(1, value); });
  connectEdit(ui.LineEdit_yanjing_size, ui.Slider_yanjing_size);
  // Both eye sliders share applyYanjing, and the first argument tells them apart: a value of 30
  // from this slider arrives as applyYanjing(2, 30), the same value from the size slider as
  // applyYanjing(1, 30).
  connectValue(ui.Slider_yanjing_length, ui.LineEdit_yanjing_length,
               [this](int value) { applyYanjing(2, value); });
  connectEdit(ui.LineEdit_yanjing_length, ui.Slider_yanjing_length);
  // The sliders reach 0 one after the other. With size at 20 and length at 30, the first setValue
  // signals while length still reads 30; only after the second do both read 0.
  connectReset(ui.BtnReset_yanjing, [this] {
    renderHistoryStep();
    ui.Slider_yanjing_size->setValue(0);
    ui.Slider_yanjing_length->setValue(0);
  });

  // Nose: size and wings.
  connectHelp(ui.BtnCard_bizi, QStringLiteral("face0-bizi"), nullptr);
  connectValue(ui.Slider_biziSize, ui.LineEdit_biziSize,
               [this](int value) { applyBizi(1, value); });
  connectEdit(ui.LineEdit_biziSize, ui.Slider_biziSize);
  // Operation 2 of applyBizi is the wings, 1 the size. These numbers belong to this card alone:
  // applyNose and applyNoseSide count their operations separately.
  connectValue(ui.Slider_biziBiyi, ui.LineEdit_biziBiyi,
               [this](int value) { applyBizi(2, value); });
  connectEdit(ui.LineEdit_biziBiyi, ui.Slider_biziBiyi);
  connectReset(ui.BtnReset_bizi, [this] {
    renderHistoryStep();
    ui.Slider_biziSize->setValue(0);
    ui.Slider_biziBiyi->setValue(0);
  });

  // Lips (the help key is spelled "zhuichun").
  connectHelp(ui.BtnCard_zuichun, QStringLiteral("face0-zhuichun"), nullptr);
  connectValue(ui.Slider_zuichun_fengchun, ui.LineEdit_zuichun_fengchun,
               [this](int value) { applyZuichun(1, value); });
  connectEdit(ui.LineEdit_zuichun_fengchun, ui.Slider_zuichun_fengchun);
  connectReset(ui.BtnReset_zuichun, [this] {
    renderHistoryStep();
    ui.Slider_zuichun_fengchun->setValue(0);
  });

  // Chin.
  connectHelp(ui.BtnCard_xiaba, QStringLiteral("face0-xiaba"), nullptr);
  connectValue(ui.Slider_xiaba_changdu, ui.LineEdit_xiaba_changdu,
               [this](int value) { applyXiaba(1, value); });
  connectEdit(ui.LineEdit_xiaba_changdu, ui.Slider_xiaba_changdu);
  // The button of this card is BtnReset_mianbuxiaba. The similarly named BtnReset_xiaba belongs to
  // the chin card of the fill section.
  connectReset(ui.BtnReset_mianbuxiaba, [this] {
    renderHistoryStep();
    ui.Slider_xiaba_changdu->setValue(0);
  });

  // Face slimming: automatic size, brush size and strength, eraser size.
  connectHelp(ui.BtnCard_shoulian, QStringLiteral("face0-shoulian"), nullptr);
  initShoulianModeSwitches();
  connectValue(ui.Slider_shoulianAutoSize, ui.LineEdit_shoulianAutoSize,
               [this](int value) { applyShoulian(1, value); });
  connectEdit(ui.LineEdit_shoulianAutoSize, ui.Slider_shoulianAutoSize);
  connectBrushSize(ui.Slider_shoulianBrushSize, ui.LineEdit_shoulianBrushSize);
  connectEdit(ui.LineEdit_shoulianBrushSize, ui.Slider_shoulianBrushSize);
  connectBrushStrength(ui.Slider_shoulianBrushStrength, ui.LineEdit_shoulianBrushStrength);
  connectEdit(ui.LineEdit_shoulianBrushStrength, ui.Slider_shoulianBrushStrength);
  // The eraser's size goes through the same helper as the brush's size, so a change to
  // connectBrushSize affects both. The eraser has no strength slider.
  connectBrushSize(ui.Slider_shoulianEraserSize, ui.LineEdit_shoulianEraserSize);
  connectEdit(ui.LineEdit_shoulianEraserSize, ui.Slider_shoulianEraserSize);
  // The slider goes to 0 first, so whatever its reaction does comes before the history step is
  // rendered. m_brushApplied is cleared last and ends up false whatever the two calls before it
  // left there.
  connectReset(ui.BtnReset_shoulian, [this] {
    ui.Slider_shoulianAutoSize->setValue(0);
    renderHistoryStep();
    m_brushApplied = false;
  });

  // Jaw.
  connectHelp(ui.BtnCard_xiahe, QStringLiteral("face0-xiahe"), nullptr);
  connectValue(ui.Slider_xiahe, ui.LineEdit_xiahe, [this](int value) { applyXiahe(1, value); });
  connectEdit(ui.LineEdit_xiahe, ui.Slider_xiahe);
  connectReset(ui.BtnReset_xiahe, [this] {
    renderHistoryStep();
    ui.Slider_xiahe->setValue(0);
  });
}

// Cards with a brush clear m_brushApplied in their reset, and those with sliders only leave it
// alone. The automatic sliders of the brush cards pass just a value, since each has an apply
// method of its own.
void MainWindow::initEyeSection() {
  // Dark circles.
  connectHelp(ui.BtnCard_quheiyanquan, QStringLiteral("eye-quheiyanquan"), [this] {
    // The card needs both a mask and a layer from the engine, so the two calls belong together in
    // one callback. Writing them directly in this method would run them during wiring instead.
    m_process->prepareDarkCircleMask();
    m_process->prepareDarkCircleLayer();
  });
  initQuHYQModeSwitch();
  connectValue(ui.Slider_quHYQAutoStrength, ui.LineEdit_quHYQAutoStrength,
               [this](int value) { applyQuheiyanquan(value); });
  connectEdit(ui.LineEdit_quHYQAutoStrength, ui.Slider_quHYQAutoStrength);
  connectBrushSize(ui.Slider_quHYQBrushSize, ui.LineEdit_quHYQBrushSize);
  connectEdit(ui.LineEdit_quHYQBrushSize, ui.Slider_quHYQBrushSize);
  connectBrushStrength(ui.Slider_quHYQBrushStrength, ui.LineEdit_quHYQBrushStrength);
  connectEdit(ui.LineEdit_quHYQBrushStrength, ui.Slider_quHYQBrushStrength);
  // Only the automatic strength returns to 0. The brush size and strength sliders keep their
  // positions, as they set up the tool and are not themselves an edit.
  connectReset(ui.BtnReset_quHYQ, [this] {
    ui.Slider_quHYQAutoStrength->setValue(0);
    renderHistoryStep();
    m_brushApplied = false;
  });

  // Big eyes: the manual mode enlarges at the pressed point; strokes stay in the automatic
  // slider's base until the card is re-rendered.
  connectHelp(ui.BtnCard_dayan, QStringLiteral("eye-dayan"), nullptr);
  // switchDayanMode receives the button together with its checked state, so it can tell a button
  // that goes off from one that goes on.
  m_dayanModeGroup = makeModeGroup(
      {ui.BtnAM_dayanA, ui.BtnAM_dayanM}, ui.stackedWidget_dayanAM,
      [this](QAbstractButton* button, bool checked) { switchDayanMode(button, checked); });
  connectValue(ui.Slider_dayanAutoStrength, ui.LineEdit_dayanAutoStrength,
               [this](int value) { applyDayan(value); });
  connectEdit(ui.LineEdit_dayanAutoStrength, ui.Slider_dayanAutoStrength);
  connectBrushSize(ui.Slider_dayanBrushSize, ui.LineEdit_dayanBrushSize);
  connectEdit(ui.LineEdit_dayanBrushSize, ui.Slider_dayanBrushSize);
  connectBrushStrength(ui.Slider_dayanBrushStrength, ui.LineEdit_dayanBrushStrength);
  connectEdit(ui.LineEdit_dayanBrushStrength, ui.Slider_dayanBrushStrength);
  connectReset(ui.BtnReset_dayan, [this] {
    ui.Slider_dayanAutoStrength->setValue(0);
    renderHistoryStep();
    m_brushApplied = false;
  });

  // Bright eyes: the big-eyes help page; the brush picture is the working picture.
  connectHelp(ui.BtnCard_liangyan, QStringLiteral("eye-dayan"), [this] {
    // Assigning a cv::Mat shares its pixels, so the clone is what gives the brush a source of its
    // own. Without it, later writes into m_workImage's buffer would change the source too. The
    // copy is taken when the callback runs, from the working image of that moment.
    m_brushSource = m_workImage.clone();
    m_process->prepareBrightEyeLayers();
  });
  initLiangyanModeSwitch();
  connectValue(ui.Slider_liangyanAutoStrength, ui.LineEdit_liangyanAutoStrength,
               [this](int value) { applyLiangyan(value); });
  connectEdit(ui.LineEdit_liangyanAutoStrength, ui.Slider_liangyanAutoStrength);
  connectBrushSize(ui.Slider_liangyanBrushSize, ui.LineEdit_liangyanBrushSize);
  connectEdit(ui.LineEdit_liangyanBrushSize, ui.Slider_liangyanBrushSize);
  connectBrushStrength(ui.Slider_liangyanBrushStrength, ui.LineEdit_liangyanBrushStrength);
  connectEdit(ui.LineEdit_liangyanBrushStrength, ui.Slider_liangyanBrushStrength);
  connectReset(ui.BtnReset_liangyan, [this] {
    ui.Slider_liangyanAutoStrength->setValue(0);
    renderHistoryStep();
    m_brushApplied = false;
  });

  // This card is wired in a method of its own; its place here keeps the cards in section order.
  initDoubleEyelidCard();

  // Aegyo sal.
  connectHelp(ui.BtnCard_wocan, QStringLiteral("eye-wocan"),
              [this] { m_process->prepareAegyoSalLayer(); });
  connectValue(ui.Slider_wocan, ui.LineEdit_wocan, [this](int value) { applyWocan(value); });
  connectEdit(ui.LineEdit_wocan, ui.Slider_wocan);
  // There is no brush on this card, so the reset has just the slider and the rendered step to
  // restore.
  connectReset(ui.BtnReset_wocan, [this] {
    ui.Slider_wocan->setValue(0);
    renderHistoryStep();
  });

  // Eye corners: inner and outer.
  connectHelp(ui.BtnCard_kaiyanjiao, QStringLiteral("eye-kaiyanjiao"), nullptr);
  connectValue(ui.Slider_kaiyanjiao_nei, ui.LineEdit_kaiyanjiao_nei,
               [this](int value) { applyKaiyanjiao(1, value); });
  connectEdit(ui.LineEdit_kaiyanjiao_nei, ui.Slider_kaiyanjiao_nei);
  // Operation 1 is the inner corner and 2 the outer one, so 15 on this slider arrives as
  // applyKaiyanjiao(2, 15).
  connectValue(ui.Slider_kaiyanjiao_wai, ui.LineEdit_kaiyanjiao_wai,
               [this](int value) { applyKaiyanjiao(2, value); });
  connectEdit(ui.LineEdit_kaiyanjiao_wai, ui.Slider_kaiyanjiao_wai);
  connectReset(ui.BtnReset_kaiyanjiao, [this] {
    renderHistoryStep();
    ui.Slider_kaiyanjiao_nei->setValue(0);
    ui.Slider_kaiyanjiao_wai->setValue(0);
  });

  // Brow shape: width and tail.
  connectHelp(ui.BtnCard_meixing, QStringLiteral("eye-meixing"), nullptr);
  connectValue(ui.Slider_meixing_meikuan, ui.LineEdit_meixing_meikuan,
               [this](int value) { applyMeixing(1, value); });
  connectEdit(ui.LineEdit_meixing_meikuan, ui.Slider_meixing_meikuan);
  connectValue(ui.Slider_meixing_meiwei, ui.LineEdit_meixing_meiwei,
               [this](int value) { applyMeixing(2, value); });
  connectEdit(ui.LineEdit_meixing_meiwei, ui.Slider_meixing_meiwei);
  // The step is rendered before the sliders move, so any reaction to the zeroed sliders comes
  // after it. The slider-first resets, such as the one for eye bags, have the opposite order; keep
  // the difference in mind before merging them into one helper.
  connectReset(ui.BtnReset_meixing, [this] {
    renderHistoryStep();
    ui.Slider_meixing_meikuan->setValue(0);
    ui.Slider_meixing_meiwei->setValue(0);
  });

  // Eye bags (no translation entry: the page keeps the bare key).
  connectHelp(ui.BtnCard_yandai, QStringLiteral("eye-yandai"), [this] {
    // Layer and mask are both handed over here, as on the dark circle card, though in the other
    // order.
    m_process->prepareEyeBagLayer();
    m_process->prepareEyeBagMask();
  });
  connectValue(ui.Slider_yandai, ui.LineEdit_yandai, [this](int value) { applyYandai(value); });
  connectEdit(ui.LineEdit_yandai, ui.Slider_yandai);
  connectReset(ui.BtnReset_yandai, [this] {
    ui.Slider_yandai->setValue(0);
    renderHistoryStep();
  });
}

// The three fill cards follow one pattern: the preparation makes the brighten layer and then the
// card's own mask. The layer call is the same for all three, so the mask call is what sets their
// preparations apart.
void MainWindow::initFaceFillSection() {
  // Tear trough.
  connectHelp(ui.BtnCard_leigou, QStringLiteral("face-leigou"), [this] {
    m_process->prepareBrightenLayer();
    m_process->prepareTearTroughMask();
  });
  connectValue(ui.Slider_leigouStrength, ui.LineEdit_leigouStrength,
               [this](int value) { applyLeigou(1, value); });
  connectEdit(ui.LineEdit_leigouStrength, ui.Slider_leigouStrength);
  connectReset(ui.BtnReset_leigou, [this] {
    ui.Slider_leigouStrength->setValue(0);
    renderHistoryStep();
  });

  // Apple cheeks.
  connectHelp(ui.BtnCard_pingguoji, QStringLiteral("face-pingguoji"), [this] {
    // The brighten layer is requested again rather than taken over from the tear trough card, so
    // this card does not depend on another one having been opened before it.
    m_process->prepareBrightenLayer();
    m_process->prepareAppleCheekMask();
  });
  connectValue(ui.Slider_pingguojiStrength, ui.LineEdit_pingguojiStrength,
               [this](int value) { applyPingguoji(1, value); });
  connectEdit(ui.LineEdit_pingguojiStrength, ui.Slider_pingguojiStrength);
  connectReset(ui.BtnReset_pingguoji, [this] {
    ui.Slider_pingguojiStrength->setValue(0);
    renderHistoryStep();
  });

  // Chin: the reshaping chin card's help page.
  connectHelp(ui.BtnCard_xiaba_2, QStringLiteral("face0-xiaba"), [this] {
    m_process->prepareBrightenLayer();
    m_process->prepareChinFillMask();
  });
  // applyXiaba2 is the fill operation; applyXiaba, without the digit, is the reshaping one used by
  // the chin card of the face shape section.
  connectValue(ui.Slider_xiabaStrength, ui.LineEdit_xiabaStrength,
               [this](int value) { applyXiaba2(1, value); });
  connectEdit(ui.LineEdit_xiabaStrength, ui.Slider_xiabaStrength);
  connectReset(ui.BtnReset_xiaba, [this] {
    renderHistoryStep();
    ui.Slider_xiabaStrength->setValue(0);
  });
}

// Wires a card that has one slider, one text field and one reset button, in the same four steps
// the longer sections write out by hand. Calls that leave out the preparations take the default
// from the declaration. The callbacks arrive by value and are moved on, so they must not be used
// again in this body.
void MainWindow::wireSingleSliderCard(QAbstractButton* card, QString helpKey, QSlider* slider,
                                      QLineEdit* edit, QAbstractButton* reset,
                                      std::function<void(int)> apply,
                                      std::function<void()> preparations) {
  connectHelp(card, std::move(helpKey), std::move(preparations));
  connectValue(slider, edit, std::move(apply));
  connectEdit(edit, slider);
  // The slider pointer is captured by copy because the parameter is gone by the time the button is
  // clicked. The slider must therefore live as long as this connection.
  connectReset(reset, [this, slider] {
    slider->setValue(0);
    renderHistoryStep();
  });
}

// The wing card checks m_faceDirection on each value, not during wiring: with direction 1 a value
// of 10 becomes applyBiyi(1, 10), with direction 2 it becomes applyBiyi(2, 10). The same slider
// thus serves front and side pictures without being connected again.
void MainWindow::initNoseSection() {
  wireSingleSliderCard(ui.BtnCard_bizi_daxiao, QStringLiteral("nose-daxiao"), ui.Slider_bizi_size,
                       ui.LineEdit_bizi_size, ui.BtnReset_bizi_size,
                       [this](int value) { applyNose(1, value); });
  // The wings: the frontal operation on a frontal picture, the side one on any other.
  wireSingleSliderCard(ui.BtnCard_bizi_biyi, QStringLiteral("nose-biyi"), ui.Slider_bizi_biyi,
                       ui.LineEdit_bizi_biyi, ui.BtnReset_bizi_biyi,
                       [this](int value) { applyBiyi(m_faceDirection == 1 ? 1 : 2, value); });
  // The numbers given to applyNose run 1, 3, 4, 5. There is no 2 here because the wings go through
  // applyBiyi instead.
  wireSingleSliderCard(ui.BtnCard_bizi_shangen, QStringLiteral("nose-shangen"),
                       ui.Slider_bizi_shangen, ui.LineEdit_bizi_shangen, ui.BtnReset_bizi_shangen,
                       [this](int value) { applyNose(3, value); });
  wireSingleSliderCard(ui.BtnCard_bizi_biliang, QStringLiteral("nose-biliang"),
                       ui.Slider_bizi_biliang, ui.LineEdit_bizi_biliang, ui.BtnReset_bizi_biliang,
                       [this](int value) { applyNose(4, value); });
  wireSingleSliderCard(ui.BtnCard_bizi_bijian, QStringLiteral("nose-bijian"), ui.Slider_bizi_bijian,
                       ui.LineEdit_bizi_bijian, ui.BtnReset_bizi_bijian,
                       [this](int value) { applyNose(5, value); });
}

// The four cards share applyLipShape and are told apart by the numbers 1 to 4. The help pages are
// shared in pairs: the first two cards use one key, the last two another.
void MainWindow::initLipSection() {
  wireSingleSliderCard(ui.BtnCard_fengshangchun, QStringLiteral("lip-fengchun"),
                       ui.Slider_fengshangchun, ui.LineEdit_fengshangchun,
                       ui.BtnReset_fengshangchun, [this](int value) { applyLipShape(1, value); });
  wireSingleSliderCard(ui.BtnCard_fengxiachun, QStringLiteral("lip-fengchun"),
                       ui.Slider_fengxiachun, ui.LineEdit_fengxiachun, ui.BtnReset_fengxiachun,
                       [this](int value) { applyLipShape(2, value); });
  wireSingleSliderCard(ui.BtnCard_Mchun, QStringLiteral("lip-Mchun"), ui.Slider_Mchun,
                       ui.LineEdit_Mchun, ui.BtnReset_Mchun,
                       [this](int value) { applyLipShape(3, value); });
  // The card is named weixiaochun while its slider, text field and reset button are named chunzhu;
  // they form one card all the same.
  wireSingleSliderCard(ui.BtnCard_weixiaochun, QStringLiteral("lip-Mchun"), ui.Slider_chunzhu,
                       ui.LineEdit_chunzhu, ui.BtnReset_chunzhu,
                       [this](int value) { applyLipShape(4, value); });
}

// Of the two cards, only the first passes preparations, a brighten layer and a mask as on the fill
// cards. The length card relies on the default and prepares nothing.
void MainWindow::initPhiltrumSection() {
  wireSingleSliderCard(
      ui.BtnCard_renzhonggou, QStringLiteral("renzhonggou"), ui.Slider_renzhonggou_deep,
      ui.LineEdit_renzhonggou_deep, ui.BtnReset_renzhonggou,
      [this](int value) { applyRenzhonggou(value); },
      [this] {
        m_process->prepareBrightenLayer();
        m_process->preparePhiltrumMask();
      });
  wireSingleSliderCard(ui.BtnCard_renzhong_length, QStringLiteral("renzhong_length"),
                       ui.Slider_renzhong_length, ui.LineEdit_renzhong_length,
                       ui.BtnReset_renzhong_length,
                       [this](int value) { applyRenzhongLength(value); });
}

// The first card wired here, the forehead, is also the one selectDefaultCard checks when the
// picture is not a front face. The nose wings and the nose shapes are separate cards, though both
// shapes and tabs end in applyNoseSide for part of their work.
void MainWindow::initSideFaceSection() {
  // The forehead and jawline resets dim the frame only.
  auto frameReset = [this](QAbstractButton* reset, QSlider* slider) {
    // The inner lambda copies the slider pointer, so the connection stays valid after frameReset
    // itself has gone out of scope. With this as the context object, Qt drops the connection when
    // the window is destroyed.
    connect(reset, &QAbstractButton::clicked, this, [this, slider] {
      WarnDialog warn(2, nullptr);
      // The overlay is sized on each click because the frame may have changed size since the last
      // one.
      m_overlay->resize(ui.frame->width(), ui.frame->height());
      m_overlay->show();
      // exec() blocks until the dialog is closed, and 1 is QDialog::Accepted. The answer is kept
      // so that the overlay can be hidden before it is tested; returning first would leave the
      // frame dimmed after a refusal.
      const bool accepted = warn.exec() == 1;
      m_overlay->hide();
      if (!accepted) return;
      renderHistoryStep();
      slider->setValue(0);
    });
  };

  // Forehead.
  connectHelp(ui.BtnCard_etou, QStringLiteral("face0-lianxing"), nullptr);
  connectValue(ui.Slider_lianxing_etou, ui.LineEdit_lianxing_etou,
               [this](int value) { applyEtou(value); });
  connectEdit(ui.LineEdit_lianxing_etou, ui.Slider_lianxing_etou);
  frameReset(ui.BtnReset_etou, ui.Slider_lianxing_etou);

  // Jawline.
  connectHelp(ui.BtnCard_xiaheyuan, QStringLiteral("face0-lianxing"), nullptr);
  connectValue(ui.Slider_lianxing_xiaheyuan, ui.LineEdit_lianxing_xiaheyuan,
               [this](int value) { applyXiaheyuan(value); });
  connectEdit(ui.LineEdit_lianxing_xiaheyuan, ui.Slider_lianxing_xiaheyuan);
  frameReset(ui.BtnReset_xiaheyuan, ui.Slider_lianxing_xiaheyuan);

  // Chin: length and tilt, each applied on top of the other.
  connectHelp(ui.BtnCard_xiaba_side, QStringLiteral("face0-xiaba"), nullptr);
  connectValue(ui.Slider_xiaba_changdu_side, ui.LineEdit_xiaba_changdu_side,
               [this](int value) { applyXiabaSide(1, value); });
  connectEdit(ui.LineEdit_xiaba_changdu_side, ui.Slider_xiaba_changdu_side);
  connectValue(ui.Slider_xiaba_qiaodu, ui.LineEdit_xiaba_qiaodu,
               [this](int value) { applyXiabaSide(2, value); });
  connectEdit(ui.LineEdit_xiaba_qiaodu, ui.Slider_xiaba_qiaodu);
  connectReset(ui.BtnReset_xiaba_side, [this] {
    renderHistoryStep();
    ui.Slider_xiaba_changdu_side->setValue(0);
    ui.Slider_xiaba_qiaodu->setValue(0);
  });

  // Nose: each tab works like a card of its own.
  connectHelp(ui.BtnCard_bizi_side, QStringLiteral("nose-biyi"), nullptr);
  // QTabWidget emits currentChanged only when the current index really changes, so opening the
  // card on the tab it already shows does not run the slot.
  connect(ui.tabWidget_sideNose, &QTabWidget::currentChanged, this,
          &MainWindow::onSideNoseTabChanged);
  // One row per tab with a single slider. The wings always use the side operation, applyBiyi(2,
  // ...), and the other two rows use 4 and 5 of applyNoseSide, whose numbers 1 to 3 are taken by
  // the nose shapes below.
  const struct {
    QSlider* slider;
    QLineEdit* edit;
    QAbstractButton* reset;
    std::function<void(int)> apply;
  } tabs[] = {
      {ui.Slider_bizi_biyi_side, ui.LineEdit_bizi_biyi_side, ui.BtnReset_bizi_biyi_side,
       [this](int value) { applyBiyi(2, value); }},
      {ui.Slider_bixiaozhu, ui.LineEdit_bixiaozhu, ui.BtnReset_bixiaozhu,
       [this](int value) { applyNoseSide(4, value); }},
      {ui.Slider_bigao, ui.LineEdit_bigao, ui.BtnReset_bigao,
       [this](int value) { applyNoseSide(5, value); }},
  };
  for (const auto& tab : tabs) {
    // A local copy of the pointer for the reset lambda to capture: the table is gone once this
    // method returns, so a reference to its row would dangle.
    QSlider* slider = tab.slider;
    connectValue(slider, tab.edit, tab.apply);
    connectEdit(tab.edit, slider);
    connectReset(tab.reset, [this, slider] {
      slider->setValue(0);
      renderHistoryStep();
    });
  }

  // Nose shape: three shapes that exclude one another.
  connectHelp(ui.BtnCard_bizi_bixing, QStringLiteral("nose-bixing"), nullptr);
  QSlider* const shapes[] = {ui.Slider_bixing_zhibi, ui.Slider_bixing_yinggou,
                             ui.Slider_bixing_tuofeng};
  QLineEdit* const shapeEdits[] = {ui.LineEdit_bixing_zhibi, ui.LineEdit_bixing_yinggou,
                                   ui.LineEdit_bixing_tuofeng};
  // k is captured by copy, giving each slider its own number. For k = 1 the yinggou slider reports
  // type 2. The order of both arrays must match the one in onSideNoseShapeChanged.
  for (int k = 0; k < 3; ++k) {
    connectValue(shapes[k], shapeEdits[k],
                 [this, k](int value) { onSideNoseShapeChanged(k + 1, value); });
    connectEdit(shapeEdits[k], shapes[k]);
  }
  // All three are zeroed without checking which one is in use; a slider already at 0 emits
  // nothing. The step is rendered last, after any reaction to the zeroed sliders.
  connectReset(ui.BtnReset_bizi_bixing, [this] {
    ui.Slider_bixing_zhibi->setValue(0);
    ui.Slider_bixing_yinggou->setValue(0);
    ui.Slider_bixing_tuofeng->setValue(0);
    renderHistoryStep();
  });
}

// Changing the tab is treated like changing the card. The edits are committed before resetPanels
// runs, so the commit meets the sliders as the user left them.
void MainWindow::onSideNoseTabChanged(int index) {
  static const char* const kTabHelp[] = {"nose-bixing", "nose-biyi", "nose-bixiaozhu",
                                         "nose-bigao"};
  // The check guards the table of four entries; QTabWidget reports -1 when no tab is left. Index 2
  // shows the nose-bixiaozhu page. The steps after this line run for any index.
  if (index >= 0 && index < 4) showHelpPage(mainwindow::helpPageName(kTabHelp[index]));
  commitSliderEdits();
  ui.wCanvas->setBrush(false, 999);
  resetPanels();
}

// Keeps at most one shape slider away from 0, then applies the one that moved. On a picture that
// is not a side face it returns before touching any slider. type runs from 1 to 3 in the order of
// the arrays.
void MainWindow::onSideNoseShapeChanged(int type, int value) {
  if (m_faceDirection != 2) return;
  QSlider* const shapes[] = {ui.Slider_bixing_zhibi, ui.Slider_bixing_yinggou,
                             ui.Slider_bixing_tuofeng};
  QLineEdit* const edits[] = {ui.LineEdit_bixing_zhibi, ui.LineEdit_bixing_yinggou,
                              ui.LineEdit_bixing_tuofeng};
  for (int k = 0; k < 3; ++k) {
    // Skips the moved slider and those already at 0. With zhibi at 25 and tuofeng moved to 40,
    // type is 3: k = 0 is zeroed, k = 1 is skipped as 0, k = 2 is skipped as the moved one, and
    // applyNoseSide(3, 40) follows.
    if (k + 1 == type || shapes[k]->value() == 0) continue;
    // Zeroed without its own reaction: only the moved shape is applied.
    const QSignalBlocker quiet(shapes[k]);
    // The blocker stops the signal, not the change, so the handle still moves. It lives for one
    // pass of the loop, after which the slider signals again.
    shapes[k]->setValue(0);
    // The text is written by hand because the blocked slider does not announce its new value, and
    // the field would go on showing the old number.
    edits[k]->setText(QStringLiteral("0"));
  }
  // Called once, after the other shapes are at 0. A value of 0 is passed on as well, so moving a
  // shape back to 0 is applied like any other move.
  applyNoseSide(type, value);
}

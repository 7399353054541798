/*
 * Wires the skin cards of the main window: buffing, whitening, spot removal and wrinkles. Slider
 * moves in automatic mode go to applyMopi or applyMeibai, which preview on the canvas from a copy
 * of a stored picture, so successive moves do not pile up. The manual tools instead set the
 * canvas's brush code, radius and texture. The cards share m_brushSize, and buffing and whitening
 * also share m_brushSource, so a card can meet values that another one left there.
 */
#include "MainWindow.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>

#include "FaceBeautyProcess.h"
#include "WindowSeams.h"

namespace {

// The whitening brush's swatches in the engine's blue, green, red order.
const cv::Vec3b kWhiteningSwatches[] = {cv::Vec3b(156, 153, 147), cv::Vec3b(157, 142, 137),
                                        cv::Vec3b(150, 136, 131)};

// The one-click spot removal takes at most one click in this many milliseconds.
constexpr qint64 kSpotGuardMs = 800;

// The wrinkle brush is never smaller than this.
constexpr int kWrinkleMinSize = 2;

}  // namespace

// The groups must be stored in their members here, because the toggle handlers look up the pressed
// button's id through those members later.
void MainWindow::initSkinSection() {
  // Brush / eraser of a texture-brush card: the shared brush size goes back into the card's
  // own slider of the chosen tool, whose value slot then sets the canvas radius.
  auto brushOrEraser = [this](QButtonGroup** group, int brushCode, QStackedWidget* pages,
                              QSlider* brushSize, QSlider* eraserSize) {
    // The group is captured by its member's address, not its value: this handler is built before
    // makeModeGroup returns and the member is assigned, so a copied pointer would be the old one.
    return [this, group, brushCode, pages, brushSize, eraserSize](QAbstractButton* button,
                                                                  bool checked) {
      const int id = toggledId(*group, button, checked);
      if (id == -1) return;
      pages->setCurrentIndex(id);
      // Id 0 is the brush and the other id the eraser, matching both the button order and the page
      // order. The eraser uses code 999 on either card; only the brush code differs, 2 for buffing
      // and 3 for whitening.
      ui.wCanvas->setBrush(true, id == 0 ? brushCode : 999);
      (id == 0 ? brushSize : eraserSize)->setValue(int(m_brushSize));
    };
  };

  // Skin buffing.
  connectHelp(ui.BtnCard_mopi, QStringLiteral("skin-mopi"), nullptr);
  m_mopiModeGroup = makeModeGroup(
      {ui.BtnAM_mopiA, ui.BtnAM_mopiM}, ui.stackedWidget_mopiAM,
      [this](QAbstractButton* button, bool checked) { switchMopiMode(button, checked); });
  m_mopiBrushGroup =
      makeModeGroup({ui.BtnBE_mopiB, ui.BtnBE_mopiE}, ui.stackedWidget_mopiBE,
                    brushOrEraser(&m_mopiBrushGroup, 2, ui.stackedWidget_mopiBE,
                                  ui.Slider_mopiBrushSize, ui.Slider_mopiEraserSize));
  connectValue(ui.Slider_mopiAutoStrength, ui.LineEdit_mopiAutoStrength,
               [this](int value) { applyMopi(value); });
  connectEdit(ui.LineEdit_mopiAutoStrength, ui.Slider_mopiAutoStrength);
  // Strength changes the texture, not the radius, so the brush image is rebuilt and handed to the
  // canvas again. The clone keeps the converted image off the buffer of m_brushSource, which later
  // calls rewrite.
  connectValue(ui.Slider_mopiBrushStrength, ui.LineEdit_mopiBrushStrength, [this](int value) {
    m_brushStrength = float(value);
    m_process->prepareBuffingBrushImage(m_brushSource, m_brushStrength);
    ui.wCanvas->setBrushTexture(matToImage(m_brushSource.clone()));
  });
  connectEdit(ui.LineEdit_mopiBrushStrength, ui.Slider_mopiBrushStrength);
  connectBrushSize(ui.Slider_mopiBrushSize, ui.LineEdit_mopiBrushSize);
  connectEdit(ui.LineEdit_mopiBrushSize, ui.Slider_mopiBrushSize);
  connectBrushSize(ui.Slider_mopiEraserSize, ui.LineEdit_mopiEraserSize);
  connectEdit(ui.LineEdit_mopiEraserSize, ui.Slider_mopiEraserSize);
  connectReset(ui.BtnReset_mopi, [this] {
    // Moving the slider can run applyMopi and draw a preview, so the history step is rendered
    // after it and stays on the canvas.
    ui.Slider_mopiAutoStrength->setValue(0);
    renderHistoryStep();
  });

  // Whitening.
  connect(ui.BtnCard_meibai, &QAbstractButton::clicked, this, &MainWindow::openWhiteningCard);
  m_meibaiModeGroup = makeModeGroup(
      {ui.BtnAM_meibaiA, ui.BtnAM_meibaiM}, ui.stackedWidget_meibaiAM,
      [this](QAbstractButton* button, bool checked) { switchMeibaiMode(button, checked); });
  m_meibaiBrushGroup =
      makeModeGroup({ui.BtnBE_meibaiB, ui.BtnBE_meibaiE}, ui.stackedWidget_meibaiBE,
                    brushOrEraser(&m_meibaiBrushGroup, 3, ui.stackedWidget_meibaiBE,
                                  ui.Slider_meibaiBrushSize, ui.Slider_meibaiEraserSize));
  // The value is ignored because applyMeibai reads both sliders. With strength 40 and skin colour
  // 10, moving strength to 50 applies 50 and 10 to a fresh copy of the current step.
  connectValue(ui.Slider_meibaiStrength, ui.LineEdit_meibaiStrength,
               [this](int) { applyMeibai(); });
  connectEdit(ui.LineEdit_meibaiStrength, ui.Slider_meibaiStrength);
  connectValue(ui.Slider_meibaiSkinColor, ui.LineEdit_meibaiSkinColor,
               [this](int) { applyMeibai(); });
  connectEdit(ui.LineEdit_meibaiSkinColor, ui.Slider_meibaiSkinColor);
  connectBrushSize(ui.Slider_meibaiBrushSize, ui.LineEdit_meibaiBrushSize);
  connectEdit(ui.LineEdit_meibaiBrushSize, ui.Slider_meibaiBrushSize);
  connectBrushSize(ui.Slider_meibaiEraserSize, ui.LineEdit_meibaiEraserSize);
  connectEdit(ui.LineEdit_meibaiEraserSize, ui.Slider_meibaiEraserSize);
  m_meibaiColorGroup = makeChoiceGroup(
      {ui.btn_meibaiCol1, ui.btn_meibaiCol2, ui.btn_meibaiCol3, ui.btn_meibaiColDefined},
      [this](QAbstractButton* button, bool checked) { setColorButtonStyle(button, checked); });
  const QAbstractButton* swatches[] = {ui.btn_meibaiCol1, ui.btn_meibaiCol2, ui.btn_meibaiCol3};
  for (int i = 0; i < 3; ++i) {
    // Copied per button, since the handler runs long after the loop has ended. The loop's 3 must
    // match the length of both arrays.
    const cv::Vec3b colour = kWhiteningSwatches[i];
    // Clicked fires only on a real press, not on setChecked, and pressing the swatch that is
    // already chosen applies its colour again.
    connect(swatches[i], &QAbstractButton::clicked, this, [this, colour] {
      m_process->applyColourOverlay(m_brushSource, colour);
      ui.wCanvas->setBrushTexture(matToImage(m_brushSource.clone()));
    });
  }
  connect(ui.btn_meibaiColDefined, &QAbstractButton::clicked, this, &MainWindow::pickMeibaiColor);
  connectReset(ui.BtnReset_meibai, [this] {
    // Back to automatic first (through the group's slot when the card was manual).
    ui.BtnAM_meibaiA->setChecked(true);
    // From 30 and 20, the two calls can preview 0 with 20, then 0 with 0; rendering the history
    // step last replaces both.
    ui.Slider_meibaiStrength->setValue(0);
    ui.Slider_meibaiSkinColor->setValue(0);
    renderHistoryStep();
  });

  // Spots and acne.
  connectHelp(ui.BtnCard_quban, QStringLiteral("skin-qubanqudou"), nullptr);
  m_qubanModeGroup = makeModeGroup({ui.BtnAM_qubanA, ui.BtnAM_qubanM}, ui.stackedWidget_qubanAM,
                                   [this](QAbstractButton* button, bool checked) {
                                     const int id = toggledId(m_qubanModeGroup, button, checked);
                                     if (id == -1) return;
                                     ui.stackedWidget_qubanAM->setCurrentIndex(id);
                                     // The automatic page, id 0, turns the brush off, so strokes
                                     // are possible only on the manual page.
                                     ui.wCanvas->setBrush(id != 0, 4);
                                   });
  connect(ui.Btn_qubanAuto, &QAbstractButton::clicked, this, [this] {
    // A monotonic clock: a wall clock set back would lock the button until it catches up.
    const qint64 now = window_seams::monotonicMs();
    // A negative stamp means no click counts yet, so the first one passes even when the clock
    // reads below 800. After a click at 5000, one at 5799 is dropped and one at 5800 runs. A
    // dropped click leaves the stamp alone and so does not lengthen the wait.
    if (m_lastQubanClick >= 0 && now < m_lastQubanClick + kSpotGuardMs) return;
    m_lastQubanClick = now;
    applyQuban();
    m_editPending = true;
    m_saved = false;
  });
  connectBrushSize(ui.Slider_qubanBrushSize, ui.LineEdit_qubanBrushSize);
  connectEdit(ui.LineEdit_qubanBrushSize, ui.Slider_qubanBrushSize);
  connectReset(ui.BtnReset_quban, [this] {
    renderHistoryStep();
    // The one-click handler sets this flag itself, so the reset takes it back here.
    m_editPending = false;
  });

  // Wrinkles: a brush only.
  connect(ui.BtnCard_quzhou, &QAbstractButton::clicked, this, &MainWindow::openWrinkleCard);
  // Has its own slot because of the lower limit: slider values 0 and 1 both give 2, while 15 stays
  // 15. The limited size goes to the shared m_brushSize as well as the canvas, so the two agree.
  connectValue(ui.Slider_quzhouBrushSize, ui.LineEdit_quzhouBrushSize, [this](int value) {
    const int size = value > kWrinkleMinSize ? value : kWrinkleMinSize;
    m_brushSize = float(size);
    ui.wCanvas->setBrushRadius(size);
  });
  connectEdit(ui.LineEdit_quzhouBrushSize, ui.Slider_quzhouBrushSize);
  // Only the picture is reset; the brush size stays as chosen.
  connectReset(ui.BtnReset_quzhou, [this] { renderHistoryStep(); });
}

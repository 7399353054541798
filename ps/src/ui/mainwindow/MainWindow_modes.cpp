/*
 * Switches retouching cards between an automatic page with sliders and a manual page where the
 * canvas brush paints. The switch functions turn a button toggle into an id, show that page and
 * turn the brush on or off; most manual modes also give the canvas a picture to paint from.
 * m_brushApplied links the two directions: if it is set on the way back to automatic, the card's
 * sliders return to 0. m_workImage is cloned before the engine colours it, so the working picture
 * itself stays unchanged. The whitening colours, two card openings and the general button group
 * builder are here as well.
 */
#include "MainWindow.h"

#include <glog/logging.h>

#include <QButtonGroup>
#include <QSlider>

#include "FaceBeautyProcess.h"
#include "HelpPages.h"
#include "WindowSeams.h"

namespace {

// Brush colours in the engine's blue, green, red order.
const cv::Vec3b kStrokeHighlight(127, 85, 255);
// In blue, green, red order, so on screen this is red 147, green 153, blue 156.
const cv::Vec3b kFirstWhiteningSwatch(156, 153, 147);
const cv::Vec3b kWhiteningWhite(255, 255, 255);
// On screen this is red 48, green 120, blue 147.
const cv::Vec3b kWhiteningTone(147, 120, 48);

const char kCustomSwatchChosen[] =
    "border:2px solid #FC5A4F;border-radius:10px;padding:2px\t4px;border-style:outset;";
const char kCustomSwatchPlain[] = "border:0px solid #FC5A4F;border-radius:10px;padding:2px\t4px;";

}  // namespace

// ---- Automatic / manual switches of the brush cards --------------------------------------------

void MainWindow::switchMeibaiMode(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_meibaiModeGroup, button, checked);
  if (id == -1) return;
  ui.stackedWidget_meibaiAM->setCurrentIndex(id);
  if (id == 0) {
    ui.wCanvas->setBrush(false, 3);
    // Entering manual mode set this flag, so the slider values no longer describe the picture and
    // start again from 0.
    if (m_brushApplied) {
      ui.Slider_meibaiStrength->setValue(0);
      ui.Slider_meibaiSkinColor->setValue(0);
    }
    return;
  }
  ui.BtnBE_meibaiB->setChecked(true);
  ui.wCanvas->setBrush(true, 3);
  // The eraser's picture is taken before any stroke, so erasing leads back to the state at the
  // start of manual mode.
  ui.wCanvas->setRestoreTexture(matToImage(m_workImage));
  m_brushSource = m_workImage.clone();
  // The engine's base has to be the present picture before the overlay is made from it. The
  // overlay is written into m_brushSource, which is why that is a clone and not m_workImage
  // itself.
  m_process->setImage(m_workImage);
  // The checked swatch has to agree with the colour applied on the next line.
  ui.btn_meibaiCol1->setChecked(true);
  m_process->applyColourOverlay(m_brushSource, kFirstWhiteningSwatch);
  ui.wCanvas->setBrushTexture(matToImage(m_brushSource));
  // Entering manual mode alone counts as applied here, unlike in the bright eye, slimming and
  // quHYQ switches, which clear the flag.
  m_brushApplied = true;
}

void MainWindow::switchMopiMode(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_mopiModeGroup, button, checked);
  if (id == -1) return;
  ui.stackedWidget_mopiAM->setCurrentIndex(id);
  if (id == 0) {
    ui.wCanvas->setBrush(false, 2);
    if (m_brushApplied) ui.Slider_mopiAutoStrength->setValue(0);
    return;
  }
  ui.BtnBE_mopiB->setChecked(true);
  ui.wCanvas->setBrush(true, 2);
  ui.wCanvas->setRestoreTexture(matToImage(m_workImage));
  m_brushSource = m_workImage.clone();
  m_process->setImage(m_workImage);
  LOG(INFO) << "useimage type is: " << m_workImage.type();
  // The buffed picture is made once, with the strength held at this moment, and the brush then
  // paints from it.
  m_process->prepareBuffingBrushImage(m_brushSource, m_brushStrength);
  LOG(INFO) << "buffingimage type is: " << m_brushSource.type();
  ui.wCanvas->setBrushTexture(matToImage(m_brushSource));
  m_brushApplied = true;
}

void MainWindow::switchLiangyanMode(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_liangyanModeGroup, button, checked);
  if (id == -1) return;
  ui.stackedWidget_liangyanAM->setCurrentIndex(id);
  if (id == 0) {
    ui.wCanvas->setBrush(false, 8);
    if (m_brushApplied) {
      ui.Slider_liangyanAutoStrength->setValue(0);
      // The strokes moved the engine's base to the brushed picture: layers from it.
      m_process->prepareBrightEyeLayers();
    }
    return;
  }
  ui.wCanvas->setBrush(true, 8);
  // The highlight comes from the engine's current base, which is not moved here.
  cv::Mat highlight = m_workImage.clone();
  m_process->applyColourOverlay(highlight, kStrokeHighlight);
  ui.wCanvas->setBrushTexture(matToImage(highlight));
  // Cleared on entry, so going straight back to automatic leaves the slider and the engine's
  // layers alone.
  m_brushApplied = false;
}

void MainWindow::switchQuHYQMode(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_quHYQModeGroup, button, checked);
  if (id == -1) return;
  ui.stackedWidget_quHYQAM->setCurrentIndex(id);
  if (id == 0) {
    ui.wCanvas->setBrush(false, 6);
    if (m_brushApplied) ui.Slider_quHYQAutoStrength->setValue(0);
    return;
  }
  ui.wCanvas->setBrush(true, 6);
  cv::Mat highlight = m_workImage.clone();
  // Unlike the bright eye switch, this one moves the engine's base to the present picture before
  // the highlight is made.
  m_process->setImage(m_workImage);
  m_process->applyColourOverlay(highlight, kStrokeHighlight);
  ui.wCanvas->setBrushTexture(matToImage(highlight));
  m_brushApplied = false;
}

// Big eyes: the brush enlarges at the pressed point; strokes stay in the automatic slider's
// base until the card is re-rendered, so neither the slider nor m_brushApplied is touched.
void MainWindow::switchDayanMode(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_dayanModeGroup, button, checked);
  if (id == -1) return;
  ui.stackedWidget_dayanAM->setCurrentIndex(id);
  // The page id decides the brush directly: id 0, automatic, turns it off and id 1 turns it on.
  ui.wCanvas->setBrush(id != 0, 7);
}

// ---- Face slimming: automatic / manual and brush / eraser
// ----------------------------------------

void MainWindow::switchShoulianMode(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_shoulianModeGroup, button, checked);
  if (id == -1) return;
  ui.stackedWidget_shoulianAM->setCurrentIndex(id);
  if (id == 0) {
    ui.wCanvas->setBrush(false, 1);
    if (m_brushApplied) ui.Slider_shoulianAutoSize->setValue(0);
    return;
  }
  // If the eraser was selected, this toggle runs switchShoulianBrush, which brings back the brush
  // page. If the brush was already selected nothing is emitted, so the brush is also turned on
  // explicitly below.
  ui.BtnBE_shoulianB->setChecked(true);
  ui.wCanvas->setBrush(true, 1);
  // The eraser paints back the picture as it was when manual mode began.
  ui.wCanvas->setRestoreTexture(matToImage(m_workImage));
  m_brushApplied = false;
}

void MainWindow::switchShoulianBrush(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_shoulianBrushGroup, button, checked);
  if (id == -1) return;
  ui.stackedWidget_shoulianBE->setCurrentIndex(id);
  if (id == 0) {
    ui.wCanvas->setBrush(true, 1);
    // Brush and eraser share m_brushSize, so the slider of the page now shown takes over the size
    // last used. The cast drops the fraction: 12.7 becomes 12.
    ui.Slider_shoulianBrushSize->setValue(int(m_brushSize));
  } else {
    ui.wCanvas->setBrush(true, 999);
    ui.Slider_shoulianEraserSize->setValue(int(m_brushSize));
  }
}

// ---- Mode groups of the eye and reshaping sections ---------------------------------------------

void MainWindow::initQuHYQModeSwitch() {
  // The automatic button comes first in these lists because the switch functions treat id 0 as
  // automatic.
  m_quHYQModeGroup = makeModeGroup(
      {ui.BtnAM_quHYQA, ui.BtnAM_quHYQM}, ui.stackedWidget_quHYQAM,
      [this](QAbstractButton* button, bool checked) { switchQuHYQMode(button, checked); });
}

void MainWindow::initLiangyanModeSwitch() {
  m_liangyanModeGroup = makeModeGroup(
      {ui.BtnAM_liangyanA, ui.BtnAM_liangyanM}, ui.stackedWidget_liangyanAM,
      [this](QAbstractButton* button, bool checked) { switchLiangyanMode(button, checked); });
}

void MainWindow::initShoulianModeSwitches() {
  m_shoulianModeGroup = makeModeGroup(
      {ui.BtnAM_shoulianA, ui.BtnAM_shoulianM}, ui.stackedWidget_shoulianAM,
      [this](QAbstractButton* button, bool checked) { switchShoulianMode(button, checked); });
  m_shoulianBrushGroup = makeModeGroup(
      {ui.BtnBE_shoulianB, ui.BtnBE_shoulianE}, ui.stackedWidget_shoulianBE,
      [this](QAbstractButton* button, bool checked) { switchShoulianBrush(button, checked); });
}

// ---- Whitening colours -------------------------------------------------------------------------

void MainWindow::setColorButtonStyle(QAbstractButton* button, bool checked) {
  const int id = toggledId(m_meibaiColorGroup, button, checked);
  // The custom swatch, and a toggle reported as -1, change nothing here; pickMeibaiColor gives the
  // custom swatch its red frame.
  if (id < 0 || id > 2) return;
  // A preset was chosen: the custom swatch keeps its colour without the red frame.
  const QColor own = ui.btn_meibaiColDefined->palette().color(QPalette::Window);
  ui.btn_meibaiColDefined->setStyleSheet(swatchStyle(own, QString::fromLatin1(kCustomSwatchPlain)));
}

void MainWindow::pickMeibaiColor() {
  const QColor initial = ui.btn_meibaiColDefined->palette().color(QPalette::Window);
  const QColor colour = window_seams::pickColor(initial, nullptr);
  if (!colour.isValid()) return;
  ui.btn_meibaiColDefined->setStyleSheet(
      swatchStyle(colour, QString::fromLatin1(kCustomSwatchChosen)));
  // Qt's colour is reordered for the engine: red 200, green 100, blue 50 becomes (50, 100, 200).
  const cv::Vec3b bgr(uchar(colour.blue()), uchar(colour.green()), uchar(colour.red()));
  // This recolours the m_brushSource prepared by switchMeibaiMode, so manual mode has to be
  // entered first.
  m_process->applyColourOverlay(m_brushSource, bgr);
  ui.wCanvas->setBrushTexture(matToImage(m_brushSource));
}

// ---- Card openings
// -------------------------------------------------------------------------------

void MainWindow::openWrinkleCard() {
  if (!ui.BtnCard_quzhou->isChecked()) return;
  showHelpPage(mainwindow::helpPageName("skin-quzhou"));
  m_process->prepareWrinkleLayer();
  ui.wCanvas->setBrush(true, 5);
  // Sizes up to 2 are raised to 2 and larger ones kept: 1.5 becomes 2, 8 stays 8. A slider already
  // at 2 reports no change, so the field and the canvas radius are set here too.
  if (m_brushSize <= 2.0f) {
    ui.Slider_quzhouBrushSize->setValue(2);
    m_brushSize = 2.0f;
    ui.wCanvas->setBrushRadius(2);
  }
  cv::Mat highlight = m_workImage.clone();
  m_process->applyColourOverlay(highlight, kStrokeHighlight);
  ui.wCanvas->setBrushTexture(matToImage(highlight));
}

void MainWindow::openWhiteningCard() {
  if (!ui.BtnCard_meibai->isChecked()) return;
  showHelpPage(mainwindow::helpPageName("skin-meibai"));
  m_process->prepareWhiteningLayers(kWhiteningWhite, kWhiteningTone, kWhiteningTone);
}

QButtonGroup* MainWindow::makeChoiceGroup(std::initializer_list<QAbstractButton*> buttons,
                                          std::function<void(QAbstractButton*, bool)> reaction) {
  auto* group = new QButtonGroup(this);
  int id = 0;
  // Ids follow the list order from 0. Callers depend on this, for example when they use the id as
  // an index into kLinePresets, so reordering a list changes what its buttons do.
  for (QAbstractButton* button : buttons) group->addButton(button, id++);
  if (reaction) {
    // Connected only after the buttons are added, so building the group triggers no reaction. The
    // window is the group's parent and deletes it; without a reaction the group only keeps the
    // choice exclusive.
    connect(group, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            [reaction](QAbstractButton* button, bool checked) { reaction(button, checked); });
  }
  return group;
}

/*
 * Keeps the edit history and moves the window between its steps. Closing a card commits the
 * working picture as a new step, and opening one drops the steps above the current one. Undo and
 * redo choose a step, then call restoreStep, rebaseEngine and refreshOpenCard in that order, since
 * each relies on what the one before has set. m_history and m_historyMasks are both keyed by step
 * number. Step 0 stands for the original picture, and the steps above it are consecutive but need
 * not start at 1, because old ones are discarded.
 */
#include "MainWindow.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <iterator>
#include <vector>

#include "FaceBeautyProcess.h"
#include "MatBuffers.h"
#include "StepPicture.h"
#include "WarnDialog.h"
#include "WindowSeams.h"
#include "pelmar/FreedMemory.h"

namespace {

// Sliders that only steer a tool (lines, mirror) never make an edit of their own.
const char* const kToolSliders[] = {"Slider_cankao_cuxi", "Slider_EJ_cuxi",   "Slider_cankaoAlpha",
                                    "Slider_EJAlpha",     "Slider_mirrorPos", "Slider_mirrorAlpha"};

// The brush and eraser parts match anywhere in the name, the tool sliders only as a whole:
// Slider_shuangyanpi_H counts, Slider_mirrorPos does not.
bool isCountedSlider(const QString& name) {
  if (!name.contains(QLatin1String("Slider"))) return false;
  for (const char* part : {"EraserSize", "BrushSize", "BrushStrength"}) {
    if (name.contains(QLatin1String(part))) return false;
  }
  for (const char* tool : kToolSliders) {
    if (name == QLatin1String(tool)) return false;
  }
  return true;
}

// The pictures to read back ahead once step `shown` is on screen: what the next undo and the
// next redo would show (the one in the direction just taken first), then `shown` itself, the
// step an undo or redo after those comes back to. Step 0 shows the original, not a stored step.
std::vector<mainwindow::StepPicture> stepsAhead(const QMap<int, HistoryEntry>& history, int shown,
                                                bool undone) {
  const QList<int> keys = history.keys();
  if (keys.isEmpty()) return {};
  // The lowest stored edit. With keys 0, 5, 6, 7 it is 5, and undoing from there goes to the
  // original rather than to a missing step 4.
  const int second = keys.size() > 1 ? keys.at(1) : keys.first();
  // Has to follow the same rule as undoStep, and the redo target below the same rule as redoStep,
  // or the wrong pictures would be read ahead. With keys 0, 5, 6, 7 and step 6 shown, the targets
  // are 5 and 7.
  const int undoTarget = shown - 1 > keys.first() && shown != second ? shown - 1 : 0;
  int redoTarget = 0;
  if (shown == 0 && keys.size() > 1) {
    redoTarget = keys.at(1);
  } else if (shown < keys.last()) {
    redoTarget = shown + 1;
  }
  std::vector<mainwindow::StepPicture> pictures;
  // After an undo to step 6 of 0, 5, 6, 7 the order is 5, 7, 6; after a redo to it the order is 7,
  // 5, 6. A target of 0 means there is no stored step to fetch.
  for (int step : {undone ? undoTarget : redoTarget, undone ? redoTarget : undoTarget, shown}) {
    if (step > 0 && history.contains(step)) pictures.push_back(history.value(step).image);
  }
  return pictures;
}

}  // namespace

// A step that is not stored yields the given default instead of an error, so a caller can get an
// entry whose image is empty.
HistoryEntry MainWindow::historyEntry(int step, HistoryEntry defaultEntry) const {
  return m_history.value(step, defaultEntry);
}

void MainWindow::commitSliderEdits() {
  for (QSlider* slider : ui.widget_4->findChildren<QSlider*>()) {
    // A counted slider away from 0 is an edit in itself. Cards without such a slider set
    // m_editPending themselves, as showEyelidOutcome does.
    if (isCountedSlider(slider->objectName()) && slider->value() != 0) m_editPending = true;
  }
  if (!m_editPending) return;

  if (!m_workImage.empty()) {
    ++m_step;
    const QList<int> keys = m_history.keys();
    // Caps the history at 20 edits besides step 0: when step 21 is committed over 1 to 20, 21 - 1
    // is 20 and step 1 goes. Testing for equality is enough because commits advance by one. The
    // mask of the same step has to go with it.
    if (keys.size() >= 2 && m_step - keys.at(1) == 20) {
      m_history.remove(keys.at(1));
      m_historyMasks.remove(keys.at(1));
    }
    // A stored step owns its pixels: nothing done to the working image later may reach it.
    m_history.insert(m_step, HistoryEntry{m_workImage, m_workLandmarks});
    // The committed picture becomes the engine's base, so the next edit builds on this one.
    m_process->setImage(m_workImage);
    m_process->setLandmarks(m_workLandmarks);
    // Most edits leave the label map as the step below had it: then both keep one copy.
    auto below = m_historyMasks.lowerBound(m_step);
    // lowerBound finds the first mask at or above m_step, so the entry before it is the nearest
    // lower step. With masks at 0 and 2 and m_step 4, that is 2. When it is already the first
    // position, no lower mask exists and an empty one is compared.
    const cv::Mat previousMask =
        below == m_historyMasks.begin() ? cv::Mat() : std::prev(below).value();
    m_historyMasks.insert(m_step, mainwindow::keepOnce(m_workSegMask, previousMask));
    m_process->setSegMask(m_workSegMask);
    // The edit's working pictures, freed on the way, would otherwise stay resident.
    pelmar::giveFreedMemoryBack();
  } else {
    // Without a working picture there is nothing to store, so the current step is loaded again and
    // m_step stays as it is.
    const HistoryEntry entry = historyEntry(m_step);
    m_workImage = entry.image.clone();
    m_workLandmarks = entry.landmarks;
    m_workSegMask = m_historyMasks.value(m_step).clone();
  }
  m_saved = false;
  ui.Btn_undo->setEnabled(true);
  m_brushApplied = false;
}

// Throws away uncommitted changes and shows the current step again, on the canvas and in the
// engine alike. Resets and card openings call it to start from the committed picture.
void MainWindow::renderHistoryStep() {
  // A reset or a mode switch that takes back an edit changes the picture the user has.
  const cv::Mat before = m_workImage;
  if (m_step != 0) {
    const HistoryEntry entry = historyEntry(m_step);
    m_workImage = entry.image.clone();
    m_workLandmarks = entry.landmarks;
    m_workSegMask = m_historyMasks.value(m_step).clone();
  } else {
    // Cloned so that later edits of the working picture cannot reach the original, which step 0
    // and clearAllSteps depend on.
    m_workImage = m_originMat.clone();
    m_workLandmarks = m_originLandmarks;
    m_workSegMask = m_originSegMask.clone();
  }
  if (!mainwindow::samePixels(before, m_workImage)) m_saved = false;
  m_process->setImage(m_workImage);
  m_process->setLandmarks(m_workLandmarks);
  m_process->setSegMask(m_workSegMask);
  const QImage shown = matToImage(m_workImage);
  ui.wCanvas->setWorkImage(shown);
  ui.wCanvas->setRestoreTexture(shown);
  // Has to come after setWorkImage, which fits the picture again and would undo the zoom.
  restoreCanvasView();
  m_brushApplied = false;
}

void MainWindow::restoreCanvasView() {
  // The new picture at the kept view: none of the last view may stay on screen.
  ui.wCanvas->repaintWholeView();
  // Set by clearAllSteps and used up here. If the scale is still 1, the scroll position from
  // before the clearing is not applied; if the user has zoomed since, the view is restored as
  // usual.
  if (m_keepViewOnce) {
    m_keepViewOnce = false;
    if (m_canvasScale == 1.0f) return;
  }
  // setWorkImage fitted the picture again; the user's zoom and scroll go back on top of it.
  ui.wCanvas->scale(m_canvasScale, m_canvasScale);
  ui.wCanvas->horizontalScrollBar()->setValue(m_canvasScroll.x());
  ui.wCanvas->verticalScrollBar()->setValue(m_canvasScroll.y());
}

// Brush and eraser sliders keep their values, since they describe the tool and not the picture.
// Undo and redo call this before restoreStep, so anything the slider slots do to the working
// picture is replaced by the restored step.
void MainWindow::resetEffectSliders() {
  for (QSlider* slider : ui.widget_4->findChildren<QSlider*>()) {
    const QString name = slider->objectName();
    if (!name.contains(QLatin1String("Eraser")) && !name.contains(QLatin1String("Brush"))) {
      slider->setValue(0);
    }
  }
}

void MainWindow::resetAutoModes() {
  for (QAbstractButton* automatic :
       {ui.BtnAM_shoulianA, ui.BtnAM_mopiA, ui.BtnAM_meibaiA, ui.BtnAM_qubanA, ui.BtnAM_quHYQA,
        ui.BtnAM_dayanA, ui.BtnAM_liangyanA}) {
    automatic->setChecked(true);
  }
}

// Returns the image the canvas was given, so that rebaseEngine can use it as the restore texture
// without converting again. Engine data is not touched here; the caller has to call rebaseEngine
// next.
QImage MainWindow::restoreStep(int step) {
  // The restore texture shares the pixels on the canvas, and rebaseEngine replaces it with the
  // picture shown next: let go of it now, so that the canvas can write that picture over them.
  ui.wCanvas->setRestoreTexture(QImage());
  QImage shown;
  if (step > 0) {
    const HistoryEntry entry = historyEntry(step);
    m_workImage = m_stepCache.clone(entry.image, &m_workImage);
    m_workLandmarks = entry.landmarks;
    shown = ui.wCanvas->setWorkPicture(m_workImage);
    restoreCanvasView();
    copyIntoOwnPixels(m_historyMasks.value(step), m_workSegMask);
  } else {
    shown = ui.wCanvas->setWorkPicture(m_originMat);
    restoreCanvasView();
    // The canvas was given the original directly, while the working picture gets its own copy that
    // edits may change.
    m_workImage = m_originMat.clone();
    m_workLandmarks = m_originLandmarks;
    m_workSegMask = m_originSegMask.clone();
  }
  return shown;
}

// redoStep passes a null image when there was no step to go to; the working picture is then
// converted here.
void MainWindow::rebaseEngine(const QImage& shown) {
  m_process->setImage(m_workImage);
  m_process->setLandmarks(m_workLandmarks);
  m_process->setSegMask(m_workSegMask);
  // The restore texture is the picture just put on the canvas: converted once for both.
  ui.wCanvas->setRestoreTexture(shown.isNull() ? matToImage(m_workImage) : shown);
}

// Expects the engine to hold the restored picture already, because the preparations below build
// their layers from it. Only the first checked card found is refreshed.
void MainWindow::refreshOpenCard() {
  if (ui.BtnCard_jingxiang->isChecked()) {
    ui.Slider_mirrorPos->setValue(0);
    // resetEffectSliders has put this tool slider to 0 along with the others, so its starting
    // value is set again. The line sliders in the next branch need the same.
    ui.Slider_mirrorAlpha->setValue(150);
    ui.wCanvas->setWorkImage(matToImage(m_workImage));
  } else if (ui.BtnCard_cankaoxian->isChecked()) {
    ui.wCanvas->setDrawMode(1);
    ui.wCanvas->setLineImage(matToImage(m_workImage));
    ui.wCanvas->setPen(2, QColor(255, 255, 255, 255));
    ui.Slider_cankao_cuxi->setValue(2);
    ui.Slider_cankaoAlpha->setValue(255);
    ui.BtnAM_cankaozhi->setChecked(true);
    ui.btn_cankaoCol1->setChecked(true);
  } else if (ui.BtnCard_quzhou->isChecked()) {
    m_process->prepareWrinkleLayer();
    ui.wCanvas->setBrush(true, 5);
    cv::Mat texture;
    m_process->applyColourOverlay(texture, cv::Vec3b(127, 85, 255));
    ui.wCanvas->setBrushTexture(matToImage(texture));
  } else if (ui.BtnCard_shuangyanpi->isChecked()) {
    prepareEyelid();
  } else if (ui.BtnCard_meibai->isChecked()) {
    m_process->prepareWhiteningLayers(cv::Vec3b(255, 255, 255), cv::Vec3b(147, 120, 48),
                                      cv::Vec3b(147, 120, 48));
  } else {
    // The other cards whose layers and masks were made from the previous base: made again
    // here, or their sliders would blend the old picture into the restored one.
    using Preparation = bool (FaceBeautyProcess::*)();
    // Each row names a card and the one or two engine calls it needs, run in the order listed; a
    // null second entry means there is only one. A new card with layers of its own needs a row
    // here, or a branch above.
    const struct {
      QAbstractButton* card;
      Preparation first;
      Preparation second;
    } prepared[] = {
        {ui.BtnCard_liangyan, &FaceBeautyProcess::prepareBrightEyeLayers, nullptr},
        {ui.BtnCard_wocan, &FaceBeautyProcess::prepareAegyoSalLayer, nullptr},
        {ui.BtnCard_pingguoji, &FaceBeautyProcess::prepareBrightenLayer,
         &FaceBeautyProcess::prepareAppleCheekMask},
        {ui.BtnCard_xiaba_2, &FaceBeautyProcess::prepareBrightenLayer,
         &FaceBeautyProcess::prepareChinFillMask},
        {ui.BtnCard_leigou, &FaceBeautyProcess::prepareBrightenLayer,
         &FaceBeautyProcess::prepareTearTroughMask},
        {ui.BtnCard_renzhonggou, &FaceBeautyProcess::prepareBrightenLayer,
         &FaceBeautyProcess::preparePhiltrumMask},
        {ui.BtnCard_quheiyanquan, &FaceBeautyProcess::prepareDarkCircleMask,
         &FaceBeautyProcess::prepareDarkCircleLayer},
        {ui.BtnCard_yandai, &FaceBeautyProcess::prepareEyeBagLayer,
         &FaceBeautyProcess::prepareEyeBagMask},
    };
    for (const auto& card : prepared) {
      if (!card.card->isChecked()) continue;
      (m_process->*card.first)();
      if (card.second != nullptr) (m_process->*card.second)();
      break;
    }
  }
}

// Sets up what an eyelid job starts from. m_eyelidBase is the picture the local fallback draws on,
// and DeyeUseBefore.png is the file the worker is given, so both have to be made again whenever
// the step changes.
void MainWindow::prepareEyelid() {
  cv::Mat mask;
  LandmarkList points;
  m_process->openEyesForDoubleEyelid(m_eyelidBase, mask, points);
  // Only the engine gets the changed label map; m_workSegMask keeps the map of the step.
  m_process->setSegMask(mask);
  m_eyelidMask = mask.clone();
  matToImage(m_eyelidBase).save(workFolder() + "DeyeUseBefore.png");
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
  // styles are cleared. The toggles this emits start no job, because onShuangyanpiStyle ignores
  // unchecked buttons.
  if (m_shuangyanpiStyleGroup != nullptr) m_shuangyanpiStyleGroup->setExclusive(false);
  for (QAbstractButton* style : {ui.Btn_shuangyanpi1, ui.Btn_shuangyanpi2, ui.Btn_shuangyanpi3}) {
    style->setChecked(false);
  }
  if (m_shuangyanpiStyleGroup != nullptr) m_shuangyanpiStyleGroup->setExclusive(true);
  // The height row stays off until a style is picked; onShuangyanpiStyle turns it on.
  ui.wMiniCard_72->setEnabled(false);
}

// Blocks repeated clicks for a short time. It runs last in undoStep and redoStep and overrides the
// state they gave the button.
void MainWindow::lockHistoryButton(bool undo) {
  QPushButton* button = undo ? ui.Btn_undo : ui.Btn_redo;
  button->setEnabled(false);
  setCursor(Qt::WaitCursor);
  QTimer::singleShot(window_seams::durations().buttonGuard, this, [this, undo] {
    // Keys and step are read when the timer fires, not when it was started, so the button matches
    // the history as it is by then.
    const QList<int> keys = m_history.keys();
    if (undo) {
      if (!keys.isEmpty() && m_step != keys.first()) ui.Btn_undo->setEnabled(true);
    } else {
      if (!keys.isEmpty() && m_step < keys.last()) ui.Btn_redo->setEnabled(true);
    }
    setCursor(Qt::ArrowCursor);
  });
}

void MainWindow::undoStep() {
  if (m_history.isEmpty()) return;
  ui.Btn_redo->setEnabled(true);
  resetEffectSliders();
  resetAutoModes();
  const QList<int> keys = m_history.keys();
  const int second = keys.size() > 1 ? keys.at(1) : keys.first();
  // Both tests are needed. With keys 0, 5, 6, step 6 goes to 5; at step 5, 4 is still above 0, and
  // only the comparison with `second` sends it to the original.
  if (m_step - 1 > keys.first() && m_step != second) {
    ui.Btn_undo->setEnabled(true);
    m_step -= 1;
  } else {
    ui.Btn_undo->setEnabled(false);
    m_step = 0;
  }
  const QImage shown = restoreStep(m_step);
  m_stepCache.keepAhead(stepsAhead(m_history, m_step, true));
  rebaseEngine(shown);
  refreshOpenCard();
  m_saved = false;
  lockHistoryButton(true);
}

void MainWindow::redoStep() {
  if (m_history.isEmpty()) return;
  ui.Btn_undo->setEnabled(true);
  resetEffectSliders();
  resetAutoModes();
  const QList<int> keys = m_history.keys();
  int target = -1;
  // From the original, redo jumps to the lowest stored edit: with keys 0, 5, 6 that is 5, because
  // step 1 no longer exists.
  if (m_step == 0 && keys.size() > 1) {
    target = keys.at(1);
    ui.Btn_redo->setEnabled(true);
  } else if (m_step < keys.last()) {
    target = m_step + 1;
    ui.Btn_redo->setEnabled(target != keys.last());
  } else {
    ui.Btn_redo->setEnabled(false);
  }
  QImage shown;
  // A target of -1 means there is nothing to redo; the step and m_saved stay as they are, and the
  // engine is merely given the current picture again.
  if (target >= 0) {
    m_step = target;
    shown = restoreStep(m_step);
    m_stepCache.keepAhead(stepsAhead(m_history, m_step, false));
    m_saved = false;
  }
  rebaseEngine(shown);
  refreshOpenCard();
  lockHistoryButton(false);
}

void MainWindow::clearAllSteps() {
  showOverlay();
  WarnDialog warn(7, nullptr);
  // Nothing has been changed up to this point, so any answer but 1 leaves the history intact.
  if (warn.exec() != 1) {
    hideOverlay();
    return;
  }
  m_step = 0;
  ui.wCanvas->setWorkImage(matToImage(m_originMat));
  ui.Btn_undo->setEnabled(false);
  m_workImage = m_originMat.clone();
  m_workLandmarks = m_originLandmarks;
  m_workSegMask = m_originSegMask.clone();
  m_process->setImage(m_workImage);
  m_process->setLandmarks(m_workLandmarks);
  m_process->setSegMask(m_workSegMask);
  resetEffectSliders();
  resetAutoModes();
  // The default is built only when needed: making a stored picture copies and hashes it.
  const HistoryEntry first =
      m_history.contains(0) ? m_history.value(0) : HistoryEntry{m_originMat, m_originLandmarks};
  const bool hadMask = m_historyMasks.contains(0);
  // Shares the pixels and keeps them alive while the map is cleared. hadMask is kept separately
  // because value() gives an empty mask for a missing step too.
  const cv::Mat firstMask = m_historyMasks.value(0);
  m_history.clear();
  m_historyMasks.clear();
  m_stepCache.clear();
  m_history.insert(0, first);
  if (hadMask) m_historyMasks.insert(0, firstMask);
  ui.Btn_undo->setEnabled(false);
  ui.Btn_redo->setEnabled(false);
  refreshOpenCard();
  m_canvasScale = 1.0f;
  ui.wCanvas->resetView();
  ui.wCanvas->setWorkImage(matToImage(m_originMat));
  ui.wCanvas->repaint();
  ui.wCanvas->setRestoreTexture(matToImage(m_workImage));
  hideOverlay();
  // Only m_canvasScale was reset here. This flag keeps the old m_canvasScroll from being applied
  // to the unzoomed picture by the next restoreCanvasView.
  m_keepViewOnce = true;
  m_saved = false;
}

// Gives an opening card a clean start: no pending edit, effect sliders at 0, brush sliders at the
// shared size and strength, and no steps to redo.
void MainWindow::resetPanels() {
  if (m_history.isEmpty()) return;
  m_editPending = false;
  for (QSlider* slider : ui.widget_4->findChildren<QSlider*>()) {
    const QString name = slider->objectName();
    if (!name.contains(QLatin1String("Slider"))) continue;
    int value = 0;
    if (name.contains(QLatin1String("EraserSize")) || name.contains(QLatin1String("BrushSize"))) {
      value = int(m_brushSize);
    } else if (name.contains(QLatin1String("BrushStrength"))) {
      value = int(m_brushStrength);
    }
    slider->setValue(value);
    // Pairs a slider with its line edit by name: Slider_shuangyanpi_H gives
    // LineEdit_shuangyanpi_H. A slider without such a partner is skipped.
    const QString edit = QStringLiteral("LineEdit") + name.mid(int(qstrlen("Slider")));
    if (auto* line = ui.widget_4->findChild<QLineEdit*>(edit))
      line->setText(QString::number(value));
  }
  bool dropped = false;
  // keys() returns a separate list, so removing entries does not disturb the loop. At step 3 of 0
  // to 5, steps 4 and 5 go, and the next commit can become step 4.
  for (int key : m_history.keys()) {
    if (key > m_step) {
      m_history.remove(key);
      dropped = true;
    }
  }
  for (int key : m_historyMasks.keys()) {
    if (key > m_step) m_historyMasks.remove(key);
  }
  if (dropped) {
    ui.Btn_redo->setEnabled(false);
    // Step numbers are used again after this, so pictures read ahead for the dropped steps must
    // not remain.
    m_stepCache.clear();
  }
  resetAutoModes();
}

// When the user switches cards, the closing card has to commit before the opening one runs
// resetPanels, which clears m_editPending and the sliders the commit looks at.
void MainWindow::onCardToggled(bool checked) {
  if (checked) {
    resetPanels();
  } else {
    // While m_reloading is set, closing a card stores no step.
    if (!m_reloading) commitSliderEdits();
    ui.wCanvas->setBrush(false, 999);
  }
  if (!ui.BtnCard_cankaoxian->isChecked()) ui.wCanvas->setDrawMode(888);
}

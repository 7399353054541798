#include "MainWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPainter>
#include <QSlider>

#include "FaceBeautyProcess.h"
#include "MainWindowSliderOperations.h"
#include "MirrorStrip.h"
#include "SliderRows.h"

namespace {

// A full landmark set: the engine's levelling and nose tip need all of them.
constexpr size_t kFaceLandmarks = 134;

}  // namespace

void MainWindow::showWorkImage() {
  ui.wCanvas->setWorkImage(matToImage(m_workImage));
  restoreCanvasView();
}

void MainWindow::applySliderRow(const char* handler, int selector, int value) {
  const mainwindow::SliderRow* row = mainwindow::findSliderRow(handler, selector);
  if (row == nullptr) return;
  if (row->card != nullptr) {
    auto* card = findChild<QAbstractButton*>(QLatin1String(row->card));
    if (card == nullptr || !card->isChecked()) return;
  }

  // The engine writes its result over the picture; an operation that fails without a face
  // leaves it unwritten, so it starts as the source.
  cv::Mat picture;
  LandmarkList points;
  if (row->source == mainwindow::SliderSource::BrushAware && m_brushApplied) {
    // On the brushed picture, with the landmarks the strokes left in the engine: a warp at 0
    // hands its landmarks back unchanged, and those of the step would not fit the picture.
    picture = m_brushResult.clone();
    m_process->getLandmarks(points);
  } else {
    const HistoryEntry step = historyEntry(m_step);
    picture = step.image.clone();
    points = step.landmarks;
  }

  if (row->partner != nullptr) {
    // Two sliders on one card: the other one's effect first, then the engine re-based on it.
    const mainwindow::SliderRow* other = mainwindow::findSliderRowBySlider(row->partner);
    auto* otherSlider = findChild<QSlider*>(QLatin1String(row->partner));
    if (other != nullptr && otherSlider != nullptr) {
      m_process->setImage(picture);
      m_process->setLandmarks(points);
      mainwindow::runSliderOperation(*m_process, other->operation, picture, points,
                                     float(otherSlider->value()) * other->factor);
      m_process->setImage(picture);
      m_process->setLandmarks(points);
    }
  }
  mainwindow::runSliderOperation(*m_process, row->operation, picture, points,
                                 float(value) * row->factor);
  // Nothing to show without a picture (no history step, no base): the canvas stays as it is.
  if (picture.empty()) return;
  m_workImage = picture.clone();
  if (mainwindow::isWarpOperation(row->operation)) m_workLandmarks = points;
  showWorkImage();
}

void MainWindow::applyShoulian(int type, int value) {
  applySliderRow("applyShoulian", type, value);
}
void MainWindow::applyXiaba(int type, int value) { applySliderRow("applyXiaba", type, value); }
void MainWindow::applyXiahe(int type, int value) { applySliderRow("applyXiahe", type, value); }
void MainWindow::applyZuichun(int type, int value) { applySliderRow("applyZuichun", type, value); }
void MainWindow::applyWocan(int value) { applySliderRow("applyWocan", 0, value); }
void MainWindow::applyKaiyanjiao(int type, int value) {
  applySliderRow("applyKaiyanjiao", type, value);
}
void MainWindow::applyBizi(int type, int value) { applySliderRow("applyBizi", type, value); }
void MainWindow::applyXiabaSide(int type, int value) {
  applySliderRow("applyXiabaSide", type, value);
}
void MainWindow::applyXiaheyuan(int value) { applySliderRow("applyXiaheyuan", 0, value); }
void MainWindow::applyLipShape(int type, int value) {
  applySliderRow("applyLipShape", type, value);
}
void MainWindow::applyNose(int type, int value) { applySliderRow("applyNose", type, value); }
void MainWindow::applyNoseSide(int type, int value) {
  applySliderRow("applyNoseSide", type, value);
}
void MainWindow::applyBiyi(int type, int value) { applySliderRow("applyBiyi", type, value); }
void MainWindow::applyRenzhongLength(int value) { applySliderRow("applyRenzhongLength", 0, value); }
void MainWindow::applyRenzhonggou(int value) { applySliderRow("applyRenzhonggou", 0, value); }
void MainWindow::applyLeigou(int type, int value) { applySliderRow("applyLeigou", type, value); }
void MainWindow::applyPingguoji(int type, int value) {
  applySliderRow("applyPingguoji", type, value);
}
void MainWindow::applyXiaba2(int type, int value) { applySliderRow("applyXiaba2", type, value); }
void MainWindow::applyLianxing(int type, int value) {
  applySliderRow("applyLianxing", type, value);
}
void MainWindow::applyYanjing(int type, int value) { applySliderRow("applyYanjing", type, value); }
void MainWindow::applyMeixing(int type, int value) { applySliderRow("applyMeixing", type, value); }
void MainWindow::applyDayan(int value) { applySliderRow("applyDayan", 0, value); }
void MainWindow::applyLiangyan(int value) { applySliderRow("applyLiangyan", 0, value); }
void MainWindow::applyQuheiyanquan(int value) { applySliderRow("applyQuheiyanquan", 0, value); }
void MainWindow::applyYandai(int value) { applySliderRow("applyYandai", 0, value); }
void MainWindow::applyEtou(int value) { applySliderRow("applyEtou", 0, value); }
void MainWindow::applyMopi(int value) { applySliderRow("applyMopi", 0, value); }

void MainWindow::applyMeibai() {
  // Both whitening sliders call it; it always applies both values.
  if (!ui.BtnCard_meibai->isChecked()) return;
  cv::Mat picture = historyEntry(m_step).image.clone();
  LandmarkList unused;
  mainwindow::runSliderOperation(*m_process, "applyWhitening", picture, unused,
                                 float(ui.Slider_meibaiStrength->value()),
                                 float(ui.Slider_meibaiSkinColor->value()));
  if (picture.empty()) return;
  m_workImage = picture.clone();
  showWorkImage();
}

void MainWindow::applyQuban() {
  if (!ui.BtnCard_quban->isChecked()) return;
  cv::Mat picture = m_brushApplied ? m_brushResult.clone() : historyEntry(m_step).image.clone();
  m_process->applyAutoBlemishRemoval(picture);
  if (picture.empty()) return;
  m_workImage = picture.clone();
  showWorkImage();
}

void MainWindow::previewMirror(int side) {
  if (!ui.BtnCard_jingxiang->isChecked() || m_history.isEmpty()) return;
  // The current step: undo and redo keep the card open and the steps above it in the history.
  cv::Mat levelled = historyEntry(m_step).image.clone();
  if (levelled.empty()) return;
  // Without a full face the engine neither levels nor gives a nose tip: no axis to mirror on.
  LandmarkList engineLandmarks;
  m_process->getLandmarks(engineLandmarks);
  if (engineLandmarks.size() < kFaceLandmarks) return;
  cv::Point2d noseTip;
  if (!m_process->levelFace(levelled) || !m_process->getNoseTip(noseTip)) return;

  QImage picture = matToImage(levelled);
  const float axis = float(ui.Slider_mirrorPos->value() * 0.1 + noseTip.x);
  const int w = int(axis);
  const int h = picture.height();
  if ((side == 0 || side == 1) && w > 0) {
    const QRect left(0, 0, w, h);
    const QRect right(w, 0, w, h);
    const QImage strip = mainwindow::fadedMirrorStrip(picture, side == 0 ? left : right,
                                                      ui.Slider_mirrorAlpha->value());
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(0, 0, 0, 0)));
    painter.setBrush(QBrush(QPixmap::fromImage(strip)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.drawRect(side == 0 ? right : left);
  }
  ui.wCanvas->setWorkImage(picture);
  restoreCanvasView();
}

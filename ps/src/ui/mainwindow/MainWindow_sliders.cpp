#include "MainWindow.h"

#include "FaceBeautyProcess.h"

void MainWindow::showWorkImage() {
  ui.wCanvas->setWorkImage(matToImage(m_workImage));
  restoreCanvasView();
}

// The face-shape card has one slider: its selector is always 1.
void MainWindow::applyLianxing(int /*type*/, int value) {
  if (!ui.BtnCard_lianxing->isChecked()) return;
  const HistoryEntry step = historyEntry(m_step);
  cv::Mat picture = step.image.clone();
  LandmarkList points = step.landmarks;
  m_process->applyTempleReshape(picture, points, float(value));
  m_workImage = picture.clone();
  m_workLandmarks = points;
  showWorkImage();
}

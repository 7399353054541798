#include "MainWindow.h"

#include <glog/logging.h>

#include <QFileInfo>
#include <QLabel>
#include <QSettings>

#include "SaveDialog.h"
#include "SideBySideCompare.h"

namespace {

// Pictures above this size were edited at a reduced size and are saved at their full one.
constexpr qint64 kEditedPixelLimit = 2000000;

}  // namespace

void MainWindow::saveImage() {
  // The working image, not the canvas: the canvas may show a preview (the mirror) that no
  // history step holds.
  QImage image = matToImage(m_workImage);
  if (qint64(m_originImage.width()) * m_originImage.height() > kEditedPixelLimit) {
    image = image.scaled(m_originImage.width(), m_originImage.height(), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  SaveDialog dialog(image.copy(), nullptr);
  showOverlay();
  const int result = dialog.exec();
  hideOverlay();
  if (result != QDialog::Accepted) return;
  m_saved = true;
  if (dialog.m_openNew) runStartScreen();
}

QString MainWindow::readWaterMarkText() {
  const QString file = applicationFolder() + "/waterMark.ini";
  const bool exists = QFileInfo::exists(file);
  QSettings settings(file, QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  if (exists) return settings.value("WaterMark/name").toString();
  LOG(ERROR) << "There isn't waterMark.ini !";
  const QString text = QObject::tr("仅供参考");
  settings.setValue("WaterMark/name", text);
  return text;
}

void MainWindow::buildSideBySideCompare() {
  const QImage picture(workFolder() + "timeCache.png");
  if (picture.isNull()) return;
  const mainwindow::CompareHalves halves = mainwindow::splitComparePicture(imageToMat(picture));
  // Too narrow for two halves: as unreadable as a missing file.
  if (!halves.valid()) {
    LOG(ERROR) << "timeCache.png has no two halves";
    return;
  }
  const int w = halves.photo.cols;
  const int h = halves.photo.rows;
  const cv::Mat layer = mainwindow::watermarkLayer(w, h, readWaterMarkText());
  const cv::Mat masked = mainwindow::maskWatermark(layer, halves.silhouette);
  cv::Mat before = halves.photo.clone();
  mainwindow::stampWatermark(before, masked);
  cv::Mat after = mainwindow::stretchTo(m_workImage, w, h);
  if (after.empty()) return;
  mainwindow::stampWatermark(after, masked);

  const QImage beforeImage = matToImage(before);
  const QImage afterImage = matToImage(after);
  ui.wCanvas_2->setAlignment(Qt::AlignCenter);
  ui.wCanvas_2->setWorkImage(beforeImage);
  m_canvasScale = 1.0f;
  ui.wCanvas_2->resetView();
  ui.wCanvas_3->setAlignment(Qt::AlignCenter);
  ui.wCanvas_3->setWorkImage(afterImage);
  m_canvasScale = 1.0f;
  ui.wCanvas_3->resetView();

  // A state change lays the comparison page out at the window's size before the captions are
  // placed at its lower right corner.
  // The layout may settle after the state change (asynchronously on X11): the captions follow
  // wCanvas_2's resize as well.
  if (isMaximized() || isFullScreen()) {
    showNormal();
    showMaximized();
    m_captionOriginInset = 80;
  } else {
    showMaximized();
    showNormal();
    m_captionOriginInset = 85;
  }
  m_captionEditedInset = 85;
  placeCompareCaptions();

  m_compareOrigin = beforeImage;
  m_compareEdited = afterImage;
}

void MainWindow::placeCompareCaptions() {
  const QSize size = ui.wCanvas_2->size();
  m_captionOrigin->move(size.width() - m_captionOriginInset, size.height() - 40);
  m_captionEdited->move(size.width() - m_captionEditedInset, size.height() - 40);
}

void MainWindow::saveCompareImage() {
  const QImage joined = mainwindow::joinCompareImages(m_compareOrigin, m_compareEdited,
                                                      QObject::tr("原图"), QObject::tr("修改后"));
  // No comparison was built (or its halves do not match): there is nothing to save.
  if (joined.isNull()) return;
  showOverlay();
  SaveDialog dialog(joined, nullptr);
  const int result = dialog.exec();
  hideOverlay();
  if (result != QDialog::Accepted || !dialog.m_openNew) return;
  runStartScreen();
}

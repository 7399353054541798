#include "MainWindow.h"

#include <glog/logging.h>

#include <QImageReader>

void MainWindow::setQrcodeID(QString id) { m_qrcodeID = std::move(id); }

void MainWindow::openImage(QString path) {
  LOG(INFO) << "filename is: " << path.toStdString();
  QImageReader reader(path);
  m_loadedImage = reader.read();
  if (m_loadedImage.isNull()) {
    LOG(ERROR) << "open image failed: " << reader.errorString().toStdString();
    return;
  }
  ui.stackedWidget_compare->setCurrentIndex(0);
  ui.wCanvas->setWorkImage(m_loadedImage);
  ui.wCanvas->resetView();
}

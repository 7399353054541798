/*
 * Moves the window between the start screen, the preview and the side-by-side comparison. Going
 * home asks about unsaved work first, then clears the old picture's state, runs the start dialog
 * and opens what it chose. The hidden state of wTool_2 marks that the side-by-side page is
 * showing.
 */
#include "MainWindow.h"

#include "PSDialog.h"
#include "WarnDialog.h"

void MainWindow::returnHome() {
  if (!m_saved) {
    WarnDialog warn(1, nullptr);
    showOverlay();
    // Only result 1 goes on; any other answer takes the overlay down and leaves picture and
    // history untouched.
    if (warn.exec() != 1) {
      hideOverlay();
      return;
    }
  }
  m_compareReady = false;
  runStartScreen();
  ui.verticalLayout->setContentsMargins(0, 0, 0, 0);
  retranslateWindow();
}

void MainWindow::runStartScreen() {
  // The picture's upload ends before the start screen; a late reply would enable the
  // comparison of a picture that is gone.
  stopFrontUpload();
  ui.wCanvas->fillCanvas(Qt::white);
  showOverlay();
  // Coming here from the side-by-side page, the normal tools and page 0 must be put back for the
  // next picture.
  if (ui.wTool_2->isHidden()) {
    ui.wTool_2->show();
    ui.Btn_compare->show();
    ui.stackedWidget_compare->setCurrentIndex(0);
  }
  PSDialog start(nullptr);
  if (!m_history.isEmpty()) {
    m_history.clear();
    m_historyMasks.clear();
  }
  connect(&start, &PSDialog::sigWindowMiniSize, this, &QWidget::showMinimized);
  if (start.exec() != QDialog::Accepted) {
    shutdownAndExit(0);
    return;
  }
  hideOverlay();
  m_qrcodeID = start.qrcodeID;
  openImage(start.picturePath);
  retranslateWindow();
}

void MainWindow::showOriginPreview() {
  ui.wCanvas->setAlignment(Qt::AlignCenter);
  ui.wCanvas->setWorkImage(matToImage(m_originMat));
  restoreCanvasView();
}

void MainWindow::showWorkPreview() {
  ui.wCanvas->setAlignment(Qt::AlignCenter);
  ui.wCanvas->setWorkImage(matToImage(m_workImage));
  restoreCanvasView();
}

void MainWindow::enterSideBySideCompare() {
  // Already side by side: a second call would only build the page again.
  if (ui.wTool_2->isHidden()) return;
  ui.wTool_2->hide();
  ui.Btn_compare->hide();
  ui.stackedWidget_compare->setCurrentIndex(1);
  buildSideBySideCompare();
}

void MainWindow::leaveSideBySideCompare() {
  ui.wTool_2->show();
  ui.Btn_compare->show();
  ui.stackedWidget_compare->setCurrentIndex(0);
  m_canvasScale = 1.0f;
  ui.wCanvas->setWorkImage(matToImage(m_workImage));
  ui.wCanvas->resetView();
}

/*
 * Binds the cleanup functions to this window, supplying the application folder and, for pictures
 * and logs that expire, today's date.
 */
#include "MainWindow.h"

#include "WindowSeams.h"
#include "WorkFolderCleanup.h"

void MainWindow::cleanExpiredPictures() {
  mainwindow::cleanExpiredPictures(applicationFolder(), window_seams::today());
}

void MainWindow::cleanExpiredLogs() {
  mainwindow::cleanExpiredLogs(applicationFolder(), window_seams::today());
}

bool MainWindow::cleanDownloadPicture() {
  return mainwindow::cleanDownloadPicture(applicationFolder());
}

#include "MainWindow.h"

#include "HelpPages.h"
#include "WindowSeams.h"
#include "pelmar/VersionInfo.h"

void MainWindow::showHelpPage(QString name) {
  const window_seams::Folders f = window_seams::folders();
  mainwindow::showHelpPage(ui.textBrowser, f.application, f.working, name);
}

QString MainWindow::updateFolderName() {
  return pelmar::updateFolderName(window_seams::folders().working);
}

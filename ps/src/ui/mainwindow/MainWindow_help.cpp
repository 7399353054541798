#include "MainWindow.h"

#include "HelpPages.h"
#include "WindowSeams.h"
#include "pelmar/VersionInfo.h"

void MainWindow::findHelpFolder() {
  const window_seams::Folders f = window_seams::folders();
  m_helpFolder = mainwindow::helpUpdateFolder(f.application, f.working);
  m_helpFolderFound = true;
}

void MainWindow::showHelpPage(QString name) {
  // The folder is looked up when a picture is set up, not at every card.
  if (!m_helpFolderFound) findHelpFolder();
  mainwindow::showHelpPageOf(ui.textBrowser, window_seams::folders().application, m_helpFolder,
                             name);
}

QString MainWindow::updateFolderName() {
  return pelmar::updateFolderName(window_seams::folders().working);
}

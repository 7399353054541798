/*
 * Runs the start dialog modally, then passes its picture path and ID to the editor window before
 * entering the event loop.
 */
#include "EditorHandover.h"

#include <QApplication>

#include "MainWindow.h"
#include "PSDialog.h"

int runStartScreenThenEditor() {
  PSDialog start;
  if (start.exec() != QDialog::Accepted) return 0;
  const QString picturePath = start.picturePath;
  const QString qrcodeID = start.qrcodeID;
  MainWindow window;
  window.setAttribute(Qt::WA_QuitOnClose);
  window.setQrcodeID(qrcodeID);
  window.openImage(picturePath);
  return QApplication::exec();
}

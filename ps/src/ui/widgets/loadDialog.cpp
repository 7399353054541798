/*
 * Builds a frameless progress panel from the generated form and wires both of its buttons to
 * reject(), although they stay hidden. Keys pass a shared filter before they reach QDialog.
 */
#include "loadDialog.h"

#include <QKeyEvent>

#include "FramelessDialog.h"

loadDialog::loadDialog(QWidget* parent, Qt::WindowFlags /*flags*/) : QDialog(parent) {
  ui.setupUi(this);
  setUpFramelessDialog(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);
  // Only the groove and the running highlight show.
  ui.progressBar->setTextVisible(false);
  ui.progressBar->setValue(0);
  connect(ui.BtnClose, &QPushButton::clicked, this, &loadDialog::reject);
  connect(ui.BtnCancel, &QPushButton::clicked, this, &loadDialog::reject);
  ui.BtnClose->hide();
  ui.BtnCancel->hide();
}

loadDialog::~loadDialog() = default;

void loadDialog::retranslateUi() { ui.retranslateUi(this); }

void loadDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog's own handler turns Escape into reject(), so a filtered key must return before
  // reaching it.
  if (isSwallowedDialogKey(event)) return;
  QDialog::keyPressEvent(event);
}

void loadDialog::accept() { QDialog::accept(); }

void loadDialog::reject() { QDialog::reject(); }

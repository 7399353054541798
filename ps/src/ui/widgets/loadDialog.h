#pragma once

#include <QDialog>

#include "ui_loadDialog.h"

// The modal "loading" panel shown while a cloud job runs. The user cannot end it: its buttons
// are hidden and Escape and keypad Enter are ignored; only its owner accepts or rejects it.
class loadDialog : public QDialog {
  Q_OBJECT
 public:
  // The window flags are those of a tool-tip panel whatever `flags` says.
  explicit loadDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~loadDialog() override;

  // Sets the texts in the current language (after a language switch).
  void retranslateUi();

 private slots:
  void keyPressEvent(QKeyEvent* event) override;
  void accept() override;
  void reject() override;

 private:
  Ui_loadDialog ui;
};

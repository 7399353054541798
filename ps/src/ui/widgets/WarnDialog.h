#pragma once

#include <QDialog>

#include "ui_WarnDialog.h"

// The program's small modal question box. The caller picks the message by its kind (1..7),
// runs exec() and acts only on Accepted.
class WarnDialog : public QDialog {
  Q_OBJECT
 public:
  // Kinds: 1 back to the start screen unsaved, 2 reset the module, 3 close unsaved,
  // 4 no complete face, 5 side face needs the network, 6 log out, 7 clear all edits.
  explicit WarnDialog(int type, QWidget* parent = nullptr);
  ~WarnDialog() override;

 private slots:
  void keyPressEvent(QKeyEvent* event) override;
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static constexpr int kButtonMinWidth = 60;
  static constexpr int kButtonHeight = 32;
  static void fitButtonToText(QPushButton* button);
  void growToFitMessage();

  Ui_Dialog ui;
};

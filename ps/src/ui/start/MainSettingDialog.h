#pragma once

#include <QDialog>
#include <QPoint>

#include "ui_MainSettingDialog.h"

class QGraphicsDropShadowEffect;

// The information dialog: 1 contact page, 2 the static version-update page, 3 about page
// (installed version and release notes).
class MainSettingDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MainSettingDialog(int type, QWidget* parent = nullptr);
  ~MainSettingDialog() override;

  Ui_MainSettingDialog ui;

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void initAboutPage();

  QPoint pressPos;
  QGraphicsDropShadowEffect* shadow = nullptr;
};

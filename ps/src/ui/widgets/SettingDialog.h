#pragma once

#include <QDialog>

#include "ui_SettingDialog.h"

// The start screen's account menu: a popup that records which entry was clicked and closes.
// A click anywhere outside closes it without a choice.
class SettingDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SettingDialog(QWidget* parent = nullptr);
  ~SettingDialog() override;

  // The clicked entry, read after exec() returned Accepted: 1 contact, 2 settings, 3 about,
  // 4 log in, 5 log out, 6 message board; 0 when the menu closed without a choice.
  int AccountMenuChoice = 0;

  // The translated "立即登录" gives the logged-out look; any other text is the user's name,
  // shown with at most 5 characters, and adds the log-out entry.
  void setLoginText(QString text);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private slots:
  void accept() override;
  void reject() override;

 private:
  void choose(int choice);
  void showLoggedIn(bool loggedIn);

  Ui_SettingDialog ui;
};

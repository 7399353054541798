#include "SettingDialog.h"

#include <QMouseEvent>

#include "FramelessDialog.h"

namespace {
constexpr int kShownNameLength = 5;
}

SettingDialog::SettingDialog(QWidget* parent) : QDialog(parent) {
  AccountMenuChoice = 0;
  ui.setupUi(this);
  setUpFramelessDialog(this, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);

  connect(ui.Btn_enter, &QPushButton::clicked, this, [this] {
    // Compared at the click, in the language the menu was opened in.
    choose(ui.Btn_enter->text() == SettingDialog::tr("立即登录") ? 4 : 5);
  });
  connect(ui.Btn_call, &QPushButton::clicked, this, [this] { choose(1); });
  connect(ui.Btn_setting, &QPushButton::clicked, this, [this] { choose(2); });
  connect(ui.Btn_about, &QPushButton::clicked, this, [this] { choose(3); });
  connect(ui.Btn_quit, &QPushButton::clicked, this, [this] { choose(5); });
  connect(ui.Btn_board, &QPushButton::clicked, this, [this] { choose(6); });
  showLoggedIn(false);
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::setLoginText(QString text) {
  if (text == SettingDialog::tr("立即登录")) {
    ui.Btn_enter->setText(text);
    showLoggedIn(false);
    return;
  }
  ui.Btn_enter->setText(text.size() <= kShownNameLength ? text
                                                        : text.left(kShownNameLength) + "..");
  showLoggedIn(true);
}

void SettingDialog::choose(int choice) {
  AccountMenuChoice = choice;
  accept();
}

void SettingDialog::showLoggedIn(bool loggedIn) {
  ui.Btn_quit->setVisible(loggedIn);
  ui.frame_2->setVisible(loggedIn);
}

bool SettingDialog::event(QEvent* event) { return QWidget::event(event); }

void SettingDialog::mousePressEvent(QMouseEvent* event) {
  // The press that closes the popup must not reach the widget under the pointer: clicking the
  // account button while the menu is open only closes the menu.
  setAttribute(Qt::WA_NoMouseReplay);
  QWidget::mousePressEvent(event);
}

void SettingDialog::accept() { QDialog::accept(); }

void SettingDialog::reject() { QDialog::reject(); }

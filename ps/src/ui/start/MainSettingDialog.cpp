/*
 * Shows one of three information pages in a frameless window, chosen by the number passed to the
 * constructor. The constructor does nearly all the work: it sets up the window, selects the page
 * and, for the about page, first reads the version and the notes from disk. The four cancel and
 * close buttons all lead to reject, and the mouse handlers take the place of the missing title
 * bar.
 */
#include "MainSettingDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>

#include "FramelessDialog.h"
#include "pelmar/VersionInfo.h"

MainSettingDialog::MainSettingDialog(int type, QWidget* parent) : QDialog(parent) {
  ui.setupUi(this);
  ui.stackedWidget->setAttribute(Qt::WA_TranslucentBackground);
  ui.stackedWidget_2->setAttribute(Qt::WA_TranslucentBackground);
  shadow = setUpFramelessDialog(this, Qt::FramelessWindowHint, ui.widget);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);

  switch (type) {
    case 1:
      ui.label_name->setText(QObject::tr("联系我们"));
      ui.stackedWidget->setCurrentWidget(ui.page_call);
      break;
    case 2:
      ui.label_name->setText(QObject::tr("版本更新"));
      ui.stackedWidget->setCurrentWidget(ui.page_update);
      break;
    case 3:
      ui.label_name->setText(QObject::tr("关于珀玛"));
      initAboutPage();
      ui.stackedWidget->setCurrentWidget(ui.page_about);
      break;
    // Any other number gets the contact page too, but keeps the heading that the form itself set.
    default:
      ui.stackedWidget->setCurrentWidget(ui.page_call);
      break;
  }

  for (QPushButton* button : {ui.Btn_cancel, ui.Btn_cancel_2, ui.Btn_cancel_3, ui.Btn_close}) {
    connect(button, &QPushButton::clicked, this, &MainSettingDialog::reject);
  }
  // The static update page offers nothing to start.
  connect(ui.BtnOk, &QPushButton::clicked, this, [] {});
}

MainSettingDialog::~MainSettingDialog() = default;

void MainSettingDialog::initAboutPage() {
  const QString base = QCoreApplication::applicationDirPath() + "/..";
  // Groups and keys of the record match without regard to case ("[Pelmar]" too).
  const QString version = pelmar::VersionInfoFile(base + "/versioninfo.ini", "PelMar")
                              .value(QLatin1String(pelmar::kKeyCurrentVersion));
  ui.label_title->setText(QObject::tr("当前版本：") + version);

  QFile notes(base + "/readme.txt");
  QString text;
  // If readme.txt is missing or cannot be opened, text stays empty and the notes area is simply
  // blank.
  if (notes.open(QIODevice::ReadOnly | QIODevice::Text)) text = QString::fromUtf8(notes.readAll());
  ui.label_text->setText(text);
}

void MainSettingDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressPos = event->pos();
}

void MainSettingDialog::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::LeftButton && !isMaximized() && !isMinimized() &&
      ui.widget_2->underMouse()) {
    // The window moves by the distance from the pressed point: pressed at (30, 10) and now at (50,
    // 15), a window at (100, 100) goes to (120, 105).
    move(mapToGlobal(event->pos() - pressPos));
  }
  QDialog::mouseMoveEvent(event);
}

void MainSettingDialog::accept() { QDialog::accept(); }

void MainSettingDialog::reject() { QDialog::reject(); }

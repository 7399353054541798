#include "WarnDialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <iterator>

#include "FramelessDialog.h"

namespace {

struct WarnKindTexts {
  const char* okText;
  const char* message;
  bool hideCancel;
  bool hideClose;
};

// Kinds 1..7; looked up in the generic "QObject" context, not the form's.
const WarnKindTexts kKinds[] = {
    {QT_TRANSLATE_NOOP("QObject", "返回"),
     QT_TRANSLATE_NOOP("QObject", "当前图像并未保存，是否确定要返回首页？"), false, false},
    {QT_TRANSLATE_NOOP("QObject", "重置"),
     QT_TRANSLATE_NOOP("QObject", "按钮将重置当前模块的所有操作，确认要重置吗"), false, true},
    {QT_TRANSLATE_NOOP("QObject", "关闭"),
     QT_TRANSLATE_NOOP("QObject", "当前图像并未保存，是否确定要关闭软件？"), false, false},
    {QT_TRANSLATE_NOOP("QObject", "返回"),
     QT_TRANSLATE_NOOP("QObject", "未能检测到完整的人脸，无法进行操作，请重新选择图片"), true,
     true},
    {QT_TRANSLATE_NOOP("QObject", "返回"),
     QT_TRANSLATE_NOOP("QObject", "侧脸功能需联网使用，请检查网络或重新选择图片"), true, true},
    {QT_TRANSLATE_NOOP("QObject", "退出"), QT_TRANSLATE_NOOP("QObject", "是否退出登录"), false,
     false},
    {QT_TRANSLATE_NOOP("QObject", "清理"),
     QT_TRANSLATE_NOOP("QObject", "按钮将清空你之前所有的操作，确认要清理吗"), false, true},
};

}  // namespace

WarnDialog::WarnDialog(int type, QWidget* parent) : QDialog(parent) {
  ui.setupUi(this);
  setUpFramelessDialog(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);

  if (type >= 1 && type <= int(std::size(kKinds))) {
    const WarnKindTexts& kind = kKinds[type - 1];
    ui.label_reset->hide();
    ui.BtnOk->setText(QObject::tr(kind.okText));
    ui.label->setText(QObject::tr(kind.message));
    if (kind.hideCancel) ui.BtnCancel->hide();
    if (kind.hideClose) ui.BtnClose->hide();
  }
  ui.label->adjustSize();
  fitButtonToText(ui.BtnCancel);
  fitButtonToText(ui.BtnOk);

  connect(ui.BtnOk, &QPushButton::clicked, this, &WarnDialog::accept);
  connect(ui.BtnCancel, &QPushButton::clicked, this, &WarnDialog::reject);
  connect(ui.BtnClose, &QPushButton::clicked, this, &WarnDialog::reject);
}

WarnDialog::~WarnDialog() = default;

void WarnDialog::fitButtonToText(QPushButton* button) {
  // The form's 60 x 32 suits the Chinese texts; a longer translation widens its button so that
  // the text keeps the style's padding clear of the rounded ends.
  button->ensurePolished();
  const int width = qMax(kButtonMinWidth, button->sizeHint().width());
  button->setMinimumSize(width, kButtonHeight);
  button->setMaximumSize(width, kButtonHeight);
}

void WarnDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  growToFitMessage();
}

void WarnDialog::growToFitMessage() {
  // The message row has no height of its own (its label ignores its size hint), so a message
  // of more lines than the form leaves room for would be cut off: the dialog grows instead.
  // Measured once laid out and styled, just before it first shows.
  const int missing = ui.label->heightForWidth(ui.label->width()) - ui.label->height();
  if (missing > 0) resize(width(), height() + missing);
}

void WarnDialog::keyPressEvent(QKeyEvent* event) {
  if (isSwallowedDialogKey(event)) return;
  QDialog::keyPressEvent(event);
}

void WarnDialog::accept() { QDialog::accept(); }

void WarnDialog::reject() { QDialog::reject(); }

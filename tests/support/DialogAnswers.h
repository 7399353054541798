#pragma once
// Answers for the modal dialogs a window test runs into (header only; for QtTest programs that
// link the widgets): ModalAnswerer closes message boxes and answers other modal dialogs by
// accepting, rejecting or clicking one of their buttons by object name; quietUpdateCheck()
// keeps the settings dialog's update check from showing boxes or ending the program.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <utility>

#include "UpdateCheck.h"

namespace pelmar::test {

// What ModalAnswerer does with a modal dialog that is not a message box.
struct DialogAnswer {
  enum class Kind { Leave, Accept, Reject, Click };
  Kind kind = Kind::Leave;
  QString button;  // object name of the button to click (Kind::Click)

  static DialogAnswer leave() { return {}; }
  static DialogAnswer accept() { return {Kind::Accept, {}}; }
  static DialogAnswer reject() { return {Kind::Reject, {}}; }
  static DialogAnswer click(const QString& objectName) { return {Kind::Click, objectName}; }
};

// Polls the active modal window: every message box is accepted and its text kept in `texts`;
// any other modal dialog gets the chosen answer and its class name is kept in `dialogs`. A
// dialog without the button to click is rejected (so the test never hangs) and its class name
// kept in `missingButtons`.
class ModalAnswerer : public QObject {
 public:
  explicit ModalAnswerer(DialogAnswer answer) : answer_(std::move(answer)) {
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, [this] { answerActiveModal(); });
    timer_.start();
  }
  // acceptDialogs: accept other dialogs, otherwise leave them open.
  explicit ModalAnswerer(bool acceptDialogs = false)
      : ModalAnswerer(acceptDialogs ? DialogAnswer::accept() : DialogAnswer::leave()) {}

  QStringList texts;
  QStringList dialogs;
  QStringList missingButtons;

 private:
  void answerActiveModal() {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      texts << box->text();
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(w);
    if (!dialog || answer_.kind == DialogAnswer::Kind::Leave) return;
    const QString name = QString::fromLatin1(dialog->metaObject()->className());
    switch (answer_.kind) {
      case DialogAnswer::Kind::Accept:
        dialogs << name;
        dialog->accept();
        break;
      case DialogAnswer::Kind::Reject:
        dialogs << name;
        dialog->reject();
        break;
      case DialogAnswer::Kind::Click:
        if (auto* button = dialog->findChild<QAbstractButton*>(answer_.button)) {
          dialogs << name;
          button->click();
        } else {
          missingButtons << name;
          dialog->reject();
        }
        break;
      case DialogAnswer::Kind::Leave:
        break;
    }
  }

  DialogAnswer answer_;
  QTimer timer_;
};

// No installation lies around the test programs: the settings dialog's update check would stop
// at its missing-configuration box, so its boxes are dropped and it never ends the program.
inline void quietUpdateCheck() {
  UpdateCheckSeams seams;
  seams.warn = [](const QString&, const QString&) {};
  seams.exit = [](int) {};
  UpdateCheck::setDialogSeams(seams);
}

}  // namespace pelmar::test

/*
 * Wires sliders, edits, buttons and help cards to window actions through small reusable
 * connectors. A slider change writes its edit and then runs the given action, while a finished
 * edit only moves the slider, so both inputs reach the action by the same path. The window is the
 * context of these connections, so they end with it.
 */
#include "MainWindow.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>

#include "HelpPages.h"

void MainWindow::connectValue(QSlider* slider, QLineEdit* edit, std::function<void(int)> action) {
  // The text is set before the action runs, so the action already sees the new number in the edit.
  connect(slider, &QSlider::valueChanged, this, [edit, action](int value) {
    edit->setText(QString::number(value));
    if (action) action(value);
  });
}

void MainWindow::connectEdit(QLineEdit* edit, QSlider* slider) {
  // A text that is no number moves the slider to 0.
  connect(edit, &QLineEdit::editingFinished, this,
          [edit, slider] { slider->setValue(edit->text().toInt(nullptr, 10)); });
}

void MainWindow::connectReset(QAbstractButton* reset, std::function<void()> actions) {
  connect(reset, &QAbstractButton::clicked, this, [this, actions] {
    if (confirmReset() && actions) actions();
  });
}

void MainWindow::connectHelp(QAbstractButton* card, QString helpKey,
                             std::function<void()> preparations) {
  // The lambda keeps its own copy of the bytes, so the pointer from constData() is valid at each
  // click.
  const QByteArray key = helpKey.toLatin1();
  connect(card, &QAbstractButton::clicked, this, [this, card, key, preparations] {
    // A click that unchecks the card opens no help and runs no preparations.
    if (!card->isChecked()) return;
    showHelpPage(mainwindow::helpPageName(key.constData()));
    if (preparations) preparations();
  });
}

void MainWindow::connectBrushSize(QSlider* slider, QLineEdit* edit) {
  connectValue(slider, edit, [this](int value) {
    m_brushSize = float(value);
    ui.wCanvas->setBrushRadius(value);
  });
}

void MainWindow::connectBrushStrength(QSlider* slider, QLineEdit* edit) {
  connectValue(slider, edit, [this](int value) { m_brushStrength = float(value); });
}

QButtonGroup* MainWindow::makeModeGroup(std::initializer_list<QAbstractButton*> buttons,
                                        QWidget* pages,
                                        std::function<void(QAbstractButton*, bool)> reaction) {
  auto* group = new QButtonGroup(this);
  int id = 0;
  for (QAbstractButton* button : buttons) group->addButton(button, id++);
  // A null or other kind of widget casts to null, and then no page is turned.
  if (auto* stack = qobject_cast<QStackedWidget*>(pages)) stack->setCurrentIndex(0);
  // Done before the connect below, so the initial choice doesn't run the reaction.
  checkButtonSilently(group, 0);
  connect(group, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
          [reaction](QAbstractButton* button, bool checked) { reaction(button, checked); });
  return group;
}

int MainWindow::toggledId(QButtonGroup* group, QAbstractButton* button, bool checked) {
  // Switching modes toggles two buttons, one off and one on; the -1 lets a reaction skip the one
  // going off.
  return checked && group != nullptr ? group->id(button) : -1;
}

QString MainWindow::swatchStyle(const QColor& colour, const QString& look) {
  return QStringLiteral("background-color: rgb(%1,%2,%3);%4")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(look);
}

#pragma once

#include <QTextEdit>

class MTextEditPrivate;

// A multi-line plain-text input that keeps at most maxLength characters (UTF-16 code units) and
// shows a small "used/maximum" counter in its lower right corner.
class MTextEdit : public QTextEdit {
  Q_OBJECT
  Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
 public:
  explicit MTextEdit(QWidget* parent = nullptr);
  ~MTextEdit() override;

  // The plain text as it stood after the last change (already shortened to the maximum).
  QString text() const;
  int maxLength() const;
  // Also starts relaying every text change as textEditChanged().
  void setMaxLength(int maxLength);

 signals:
  void textEditChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onTextChanged();

  MTextEditPrivate* d;
};

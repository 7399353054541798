#include "MTextEdit.h"

#include <QLabel>
#include <QTextCursor>
#include <limits>

namespace {
// The counter shows only for a real maximum: not for 0 or less, nor for "no limit".
bool hasCounter(int maxLength) {
  return maxLength >= 1 && maxLength <= std::numeric_limits<int>::max() - 1;
}
}  // namespace

class MTextEditPrivate {
 public:
  int maxLength = 200;
  QString text;
  MTextEdit* q = nullptr;
  QLabel* m_txCountLabel = nullptr;
};

MTextEdit::MTextEdit(QWidget* parent) : QTextEdit(parent), d(new MTextEditPrivate) {
  d->q = this;
  d->maxLength = 200;

  d->m_txCountLabel = new QLabel(this);
  d->m_txCountLabel->setObjectName("m_txCountLabel");
  d->m_txCountLabel->setStyleSheet(
      "background-color:rgba(0, 0, 0,0%); font: 12px; font-weight: bold; color: #999999; "
      "border-radius: 15px; border: 0px solid #FFFFFF;");
  d->m_txCountLabel->setFixedSize(60, 20);
  d->m_txCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The lower right corner of the message board's field.
  d->m_txCountLabel->move(380, 80);
  d->m_txCountLabel->setVisible(hasCounter(d->maxLength));

  connect(this, &QTextEdit::textChanged, this, &MTextEdit::onTextChanged);
  setStyleSheet(
      " border:1px solid #FFE8E8E8; border-radius: 8px; background-color:#FFFFFFFF; color: "
      "#FF666666; font: 14px; padding-left:7px;/*padding-bottom:20px;*/");
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

MTextEdit::~MTextEdit() { delete d; }

QString MTextEdit::text() const { return d->text; }

int MTextEdit::maxLength() const { return d->maxLength; }

void MTextEdit::setMaxLength(int maxLength) {
  d->maxLength = maxLength;
  d->m_txCountLabel->setVisible(hasCounter(maxLength));
  // Connected after onTextChanged, so receivers read the already shortened text; unique, so
  // setting the maximum again does not emit twice per change.
  connect(this, &QTextEdit::textChanged, this, &MTextEdit::textEditChanged, Qt::UniqueConnection);
}

void MTextEdit::onTextChanged() {
  QString text = toPlainText();
  int n = text.size();
  d->text = text;

  if (d->maxLength >= 0 && n > d->maxLength) {
    const int excess = n - d->maxLength;
    const int cursorPos = textCursor().position();
    int newCursorPos;
    if (cursorPos >= excess) {
      // What was just typed or pasted stands before the cursor: drop its overflow.
      text.remove(cursorPos - excess, excess);
      newCursorPos = cursorPos - excess;
    } else {
      // Text set by code or a lowered maximum: keep the beginning.
      text.truncate(d->maxLength);
      newCursorPos = std::min(cursorPos, d->maxLength);
    }
    // Raises textChanged again; the nested call keeps the shortened text.
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.setPosition(newCursorPos);
    setTextCursor(cursor);
    n = d->maxLength;
  }

  if (d->m_txCountLabel && hasCounter(d->maxLength)) {
    d->m_txCountLabel->setText(QString("%1/%2").arg(n).arg(d->maxLength));
    d->m_txCountLabel->setVisible(n > 0);
  }
}

void MTextEdit::resizeEvent(QResizeEvent* event) { QTextEdit::resizeEvent(event); }

/*
 * Feeds an MTextEdit through clipboard pastes, simulated keys, insertPlainText(), setPlainText()
 * and the property system, and checks what is left once the maximum length has been applied. Text,
 * cursor position and counter label are compared together, because shortening the text affects all
 * three. Every test builds its own widget, so only the clipboard is shared between them.
 */
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <limits>

#include "MTextEdit.h"

namespace {
// Cycles through 26 letters from `first`: 28 from 'a' end in "zab". Starting old text at 'a' and
// pasted text at 'A' lets a comparison show which of the two lost characters.
QString letters(int n, char first) {
  QString s;
  for (int i = 0; i < n; ++i) s += QChar(first + i % 26);
  return s;
}
// Finds the label by object name, so renaming it in the widget yields null here. Only
// construction() checks for that; the other tests dereference the result directly.
QLabel* counter(MTextEdit& edit) { return edit.findChild<QLabel*>("m_txCountLabel"); }
// textCursor() returns a copy, so the moved cursor must be set back to take effect. Moving it also
// drops any selection, so a following paste inserts and replaces nothing.
void putCursor(MTextEdit& edit, int position) {
  QTextCursor c = edit.textCursor();
  c.setPosition(position);
  edit.setTextCursor(c);
}
}  // namespace

class MTextEditTest : public QObject {
  Q_OBJECT
 private slots:
  void construction() {
    MTextEdit edit;
    QCOMPARE(edit.maxLength(), 200);
    QCOMPARE(edit.property("maxLength").toInt(), 200);
    QLabel* label = counter(edit);
    QVERIFY(label);
    QCOMPARE(label->geometry(), QRect(380, 80, 60, 20));
    QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QVERIFY(label->text().isEmpty());
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }

  // Text inserted at a position (a paste, or typing) into a field that already holds some.
  void insertion_data() {
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("keptInserted");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("count");  // empty: counter hidden
    // 180 + 50 is 30 over the limit, so 20 of the pasted characters stay and the cursor ends at 10
    // + 20 = 30.
    QTest::newRow("paste 50 at 10 into 180") << 200 << 180 << 10 << 50 << 20 << 30 << "200/200";
    QTest::newRow("one more at the end of 200") << 200 << 200 << 200 << 1 << 0 << 200 << "200/200";
    QTest::newRow("paste at the start into 199") << 200 << 199 << 0 << 5 << 1 << 1 << "200/200";
    QTest::newRow("within the limit") << 200 << 30 << 30 << 7 << 7 << 37 << "37/200";
    QTest::newRow("first character") << 200 << 0 << 0 << 1 << 1 << 1 << "1/200";
    // Nothing fits, and the counter is hidden instead of reading "0/0".
    QTest::newRow("maximum 0 stays empty") << 0 << 0 << 0 << 3 << 0 << 0 << "";
    // The largest int means unlimited: all 500 characters stay and the counter is hidden although
    // there is text.
    QTest::newRow("no limit") << std::numeric_limits<int>::max() << 180 << 10 << 500 << 500 << 510
                              << "";
  }
  void insertion() {
    QFETCH(int, maxLength);
    QFETCH(int, initial);
    QFETCH(int, position);
    QFETCH(int, inserted);
    QFETCH(int, keptInserted);
    QFETCH(int, cursor);
    QFETCH(QString, count);

    MTextEdit edit;
    edit.setMaxLength(maxLength);
    const QString before = letters(initial, 'a');
    const QString paste = letters(inserted, 'A');
    edit.setPlainText(before);
    putCursor(edit, position);
    QApplication::clipboard()->setText(paste);
    edit.paste();

    // The excess comes off the end of the inserted part, never off the old text behind the cursor.
    // In the first row that gives 10 old + 20 new + 170 old = 200.
    const QString expected =
        before.left(position) + paste.left(keptInserted) + before.mid(position);
    QCOMPARE(edit.toPlainText(), expected);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(edit.textCursor().position(), cursor);
    if (count.isEmpty()) {
      // The edit is never shown here, so isVisible() would be false in either case; isHidden()
      // reads the label's own state.
      QVERIFY(counter(edit)->isHidden());
    } else {
      QVERIFY(!counter(edit)->isHidden());
      QCOMPARE(counter(edit)->text(), count);
    }
  }

  void typingOverTheLimit() {
    MTextEdit edit;
    edit.setMaxLength(5);
    // Each character arrives as its own key event, so "f" and "g" are refused one at a time with
    // the field already full.
    QTest::keyClicks(&edit, "abcdefg");
    QCOMPARE(edit.text(), QString("abcde"));
    QCOMPARE(edit.textCursor().position(), 5);
    QCOMPARE(counter(edit)->text(), QString("5/5"));
  }

  void counterFollowsTheText() {
    MTextEdit edit;
    edit.setMaxLength(200);
    // isVisible() is true only when the parent is shown as well.
    edit.show();
    QTest::keyClicks(&edit, "hi");
    QVERIFY(counter(edit)->isVisible());
    QCOMPARE(counter(edit)->text(), QString("2/200"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QVERIFY(edit.text().isEmpty());
    QVERIFY(!counter(edit)->isVisible());
    QTest::keyClicks(&edit, "x");
    QVERIFY(counter(edit)->isVisible());
    QCOMPARE(counter(edit)->text(), QString("1/200"));
  }

  // Receivers of textEditChanged run after the shortening and read the kept text.
  void changeSignal() {
    MTextEdit edit;
    QSignalSpy early(&edit, &MTextEdit::textEditChanged);
    QTest::keyClicks(&edit, "ab");
    QCOMPARE(early.count(), 0);  // not relayed before the maximum is set

    edit.setMaxLength(200);
    // A second relay would make the list below {3, 3} instead of {3}.
    edit.setMaxLength(200);  // setting it again does not relay twice
    QList<int> seen;
    connect(&edit, &MTextEdit::textEditChanged, &edit, [&] { seen << edit.text().size(); });
    QTest::keyClicks(&edit, "c");
    QCOMPARE(seen, QList<int>{3});

    seen.clear();
    putCursor(edit, 1);
    // The field would hold 3 + 250 = 253 characters. The signal may arrive more than once, so
    // every recorded length is checked, not just the last.
    edit.insertPlainText(letters(250, 'A'));
    QVERIFY(!seen.isEmpty());
    for (int n : seen) QVERIFY2(n <= 200, qPrintable(QString::number(n)));
    QCOMPARE(seen.last(), 200);
    QCOMPARE(edit.text().size(), 200);
  }

  // Text set by code above the maximum keeps its beginning.
  void textSetByCode() {
    MTextEdit edit;
    edit.setMaxLength(10);
    edit.setPlainText("0123456789abcdef");
    QCOMPARE(edit.text(), QString("0123456789"));
    QCOMPARE(edit.toPlainText(), QString("0123456789"));
    QCOMPARE(counter(edit)->text(), QString("10/10"));
  }

  void maximumViaProperty() {
    MTextEdit edit;
    // setProperty() returns true only for a declared property, so this also proves that maxLength
    // is one. The counter appears with the maximum, before any text is typed.
    QVERIFY(edit.setProperty("maxLength", 3));
    QCOMPARE(edit.maxLength(), 3);
    QVERIFY(!counter(edit)->isHidden());
    edit.setProperty("maxLength", 0);
    QVERIFY(counter(edit)->isHidden());
    edit.setProperty("maxLength", std::numeric_limits<int>::max());
    QVERIFY(counter(edit)->isHidden());
  }
};

// Creates the QApplication that widgets and the clipboard need, then runs the private slots; a
// slot ending in _data supplies the rows for its namesake.
QTEST_MAIN(MTextEditTest)
#include "MTextEditTest.moc"

// The dialog answers of the window tests: each answer ends the modal run the way it says.
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "DialogAnswers.h"

using pelmar::test::DialogAnswer;
using pelmar::test::ModalAnswerer;

namespace {

// A dialog whose two buttons end it with 1 and 7, the way the program's own dialogs end.
class TwoButtonDialog : public QDialog {
 public:
  TwoButtonDialog() {
    auto* confirm = new QPushButton("confirm", this);
    confirm->setObjectName("BtnConfirm");
    connect(confirm, &QPushButton::clicked, this, [this] { done(1); });
    auto* other = new QPushButton("other", this);
    other->setObjectName("BtnOther");
    other->move(0, 40);
    connect(other, &QPushButton::clicked, this, [this] { done(7); });
  }
};

}  // namespace

class DialogAnswersTest : public QObject {
  Q_OBJECT
 private slots:
  void eachAnswerEndsTheDialog_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("found");
    QTest::newRow("accept") << int(DialogAnswer::Kind::Accept) << QString() << 1 << true;
    QTest::newRow("reject") << int(DialogAnswer::Kind::Reject) << QString() << 0 << true;
    QTest::newRow("click confirm") << int(DialogAnswer::Kind::Click) << "BtnConfirm" << 1 << true;
    QTest::newRow("click other") << int(DialogAnswer::Kind::Click) << "BtnOther" << 7 << true;
    // A button that is not there: rejected, so that the test goes on, and reported.
    QTest::newRow("click missing") << int(DialogAnswer::Kind::Click) << "BtnNone" << 0 << false;
  }
  void eachAnswerEndsTheDialog() {
    QFETCH(int, kind);
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(bool, found);
    ModalAnswerer answerer(DialogAnswer{DialogAnswer::Kind(kind), button});
    TwoButtonDialog dialog;
    QCOMPARE(dialog.exec(), result);
    QCOMPARE(answerer.dialogs.size(), found ? 1 : 0);
    QCOMPARE(answerer.missingButtons.size(), found ? 0 : 1);
  }

  void messageBoxesAreAcceptedAndRemembered() {
    ModalAnswerer answerer(DialogAnswer::reject());
    QMessageBox box(QMessageBox::Warning, "title", "the text",
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.exec();
    QCOMPARE(answerer.texts, QStringList{"the text"});
    QVERIFY(answerer.dialogs.isEmpty());
  }

  void leavingDialogsOpenAnswersNothing() {
    ModalAnswerer answerer;  // message boxes only
    TwoButtonDialog dialog;
    QTimer::singleShot(300, &dialog, [&dialog] { dialog.done(5); });
    QCOMPARE(dialog.exec(), 5);
    QVERIFY(answerer.dialogs.isEmpty());
  }
};

QTEST_MAIN(DialogAnswersTest)
#include "DialogAnswersTest.moc"

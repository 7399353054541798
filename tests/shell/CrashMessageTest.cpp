// The crash-message mode shows the crash text in a message box and returns when it is closed.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "myutils.h"

class CrashMessageTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheCrashText() {
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shown = box->text();
      box->accept();
    });
    QTimer guard;  // never leave the box open if it did not appear as expected
    connect(&guard, &QTimer::timeout, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    guard.start(5000);
    QCOMPARE(runCrashMessage(), 0);
    QCOMPARE(shown, QString::fromUtf8("程序异常，即将退出。"));
  }
};

QTEST_MAIN(CrashMessageTest)
#include "CrashMessageTest.moc"

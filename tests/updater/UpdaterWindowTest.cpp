// The updater's window in this process, its start-up run against the fake object store:
// the offer page with its notes, the progress page of a forced release, the error page, and
// screenshots of the three (under Xvfb, into the build tree:
// shots/updater.updater_window).
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

#include "FakeStore.h"
#include "InstallTree.h"
#include "Update_Pelmar.h"
#include "UpdaterSeams.h"

using pelmar::test::FakeStore;

namespace {

// Every object a test puts into the store has its key under this prefix. In the folder name below
// it, "1.4.002r" leads to the offer page and "1.4.002i" to the forced run.
const QString kEnv = QStringLiteral("PELMAR/testEnvironment/");

// A failed QVERIFY here returns from this helper only: the test is marked as failed, but its
// caller carries on.
void saveShot(QWidget& window, const QString& name) {
  QVERIFY(QDir().mkpath(PELMAR_TEST_SHOTS_DIR));
  QVERIFY(window.grab().save(PELMAR_TEST_SHOTS_DIR "/" + name));
}

}  // namespace

class UpdaterWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  // Declared after dir_, so the store is destroyed before the directory is removed.
  std::unique_ptr<FakeStore> store_;
  QString appDir_;
  QString record_;
  // Exit codes passed to endProcess, in order; empty means that the updater has not asked to end.
  QList<int> endings_;

  // A fresh installation Update1.4.001 with the bundled version 1.4.001 (unless told not to).
  void makeTree(bool withProgram = true) {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    store_ = std::make_unique<FakeStore>();
    QVERIFY2(store_->running(), qPrintable(store_->failure()));
    // Symlinks are resolved here because the forced test compares a path built from this root with
    // the one the started program recorded.
    const QString root = QDir(dir_->path()).canonicalPath();
    appDir_ = root + "/Update1.4.001";
    record_ = root + "/started.txt";
    QVERIFY(QDir().mkpath(appDir_));
    pelmar::test::writeUpdateConfig(appDir_, "1.4.001");
    QVERIFY(store_->writeStorageIni(appDir_ + "/storage.ini", false));
    if (withProgram) {
      QVERIFY(pelmar::test::writeFakeProgram(appDir_ + "/1.4.001/PelMar", record_));
    }
    endings_.clear();
    UpdaterSeams& seams = updaterSeams();
    seams.appDir = appDir_;
    // Recording the code instead of exiting keeps the test process alive.
    seams.endProcess = [this](int code) { endings_ << code; };
    seams.forcedUpdateDelayMs = 0;
    // Drops the callback of the forced test, which refers to that test's local variables.
    seams.progressShown = nullptr;
  }

 private slots:
  void initTestCase() { registerHttpInfoMetaType(); }

  void offerPageShowsTheNotesAndBothButtons() {
    makeTree();
    const QString notes =
        QStringLiteral("新版本 1.4.002\n\n· 修复了保存图片时的崩溃\n· 美颜效果更自然");
    // Three bytes that are no real zip will do, since this test never presses the update button.
    store_->putObject(kEnv + "1.4.002r/1.4.002.zip", "pkg");
    store_->putObject(kEnv + "1.4.002r/readme.txt", notes.toUtf8());
    Update_Pelmar window(qApp, UpdateParam{});
    // Checked without running the event loop, so the constructor must have chosen its page by the
    // time it returns.
    QVERIFY(endings_.isEmpty());
    QVERIFY(window.isVisible());
    Ui_Update_PelmarClass& ui = window.form();
    QCOMPARE(ui.stackedWidget->currentIndex(), 0);
    QCOMPARE(ui.label_4->text(), notes);
    QVERIFY(ui.pushButton_do_update->isVisible());
    QVERIFY(ui.pushButton_no_update->isVisible());
    QVERIFY(ui.closex->isVisible());
    QCOMPARE(window.latestVersion(), QStringLiteral("1.4.002"));
    // Lets the event loop run so that the window is laid out and painted before the grab.
    QTest::qWait(200);
    saveShot(window, "offer.png");
  }

  void forcedReleaseShowsItsProgressUpToTheEnd() {
    makeTree();
    // A stored payload of random bytes makes the download take a while.
    QByteArray payload(512 * 1024, '\0');
    for (char& c : payload) c = static_cast<char>(QRandomGenerator::global()->generate());
    pelmar::test::ZipBuilder zip;
    zip.dir("1.4.002/")
        .file("1.4.002/PelMar", pelmar::test::fakeProgram(record_), 0755)
        .file("1.4.002/models.bin", payload, 0644, true);
    QVERIFY(zip.write(dir_->path() + "/pkg.zip"));
    QVERIFY(store_->putFile(kEnv + "1.4.002i/1.4.002.zip", dir_->path() + "/pkg.zip"));
    store_->setObjectBehaviour(kEnv + "1.4.002i/1.4.002.zip", FakeStore::slow(32 * 1024, 60));
    QList<int> shown;
    std::unique_ptr<Update_Pelmar> window;
    bool shot = false;
    // Set after makeTree(), which clears it, and before the window is built, so no early report is
    // lost. Until make_unique returns, window is still null, hence the check before the shot.
    updaterSeams().progressShown = [&](int percent) {
      shown << percent;
      if (!shot && percent >= 40 && window) {
        shot = true;
        saveShot(*window, "progress.png");
      }
    };
    window = std::make_unique<Update_Pelmar>(qApp, UpdateParam{});
    Ui_Update_PelmarClass& ui = window->form();
    QVERIFY(window->isVisible());
    QCOMPARE(ui.stackedWidget->currentIndex(), 1);
    QVERIFY(!ui.pushButton_do_update->isVisible());
    QVERIFY(!ui.closex->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!endings_.isEmpty(), 30000);
    // Exactly one ending with code 0; a second call of endProcess would fail here too.
    QCOMPARE(endings_, QList<int>{0});
    QVERIFY(shot);
    QVERIFY(shown.size() > 3);
    QCOMPARE(shown.last(), 100);
    // Repeated values pass, a step back does not: 40, 40, 41 is fine, 41, 40 is not.
    QVERIFY(std::is_sorted(shown.begin(), shown.end()));
    QCOMPARE(ui.label_3->text(), QStringLiteral("100%"));
    // The new version must start from root/1.4.002, beside Update1.4.001 and not inside it. With
    // no recorded start, value(0) gives an empty default and the comparison fails cleanly.
    QCOMPARE(pelmar::test::recordedStarts(record_).value(0),
             "path=" + QFileInfo(appDir_).path() + "/1.4.002/PelMar");
  }

  void withNothingToStartTheErrorPageOffersClose() {
    // Neither a bundled program nor a release in the store, so nothing can be started.
    makeTree(false);
    Update_Pelmar window(qApp, UpdateParam{});
    QVERIFY(endings_.isEmpty());
    QVERIFY(window.errorPageShown());
    QVERIFY(window.isVisible());
    auto* close = window.findChild<QPushButton*>("pushButton_close_error");
    QVERIFY(close && close->isVisible());
    QVERIFY(!window.form().pushButton_do_update->isVisible());
    QTest::qWait(200);
    saveShot(window, "error.png");
  }

  void workerDownloadProgressIsShownAsAPercentage() {
    makeTree(false);
    Update_Pelmar window(qApp, UpdateParam{});
    struct Case {
      qlonglong received, total;
      int percent;
    };
    // 512 of 2048 is 25%, and 1 of 3 is cut to 33. A total of 0 or -1, which Qt reports when the
    // size is unknown, must show 0 and not divide.
    for (const Case& c : {Case{512, 2048, 25}, Case{1, 3, 33}, Case{10, 0, 0}, Case{5, -1, 0}}) {
      window.OnDownloadProgress(c.received, c.total);
      QCOMPARE(window.form().update_progress_bar->value(), c.percent);
      QCOMPARE(window.form().label_3->text(), QString::number(c.percent) + "%");
    }
  }

  // The endProcess lambda holds this, so the seams are reset before the test object goes away.
  void cleanupTestCase() { updaterSeams() = UpdaterSeams{}; }
};

QTEST_MAIN(UpdaterWindowTest)
#include "UpdaterWindowTest.moc"

// The settings dialog's update page on a real display: offered, downloading, failed and
// installed, with screenshots in the build tree (shots/ui.update_dialog), and the missing
// configuration from the dialog.
#include <QtTest>

#include "GeneralSettingDialog.h"
#include "UpdateTestSupport.h"

using pelmar::test::FakeStore;
using namespace updatetest;

// One store serves the whole run because starting it and trusting its certificate is done once, in
// initTestCase(). The recorded warnings and exit codes belong to a single test, so init() empties
// them together with the bucket.
class UpdateDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeStore> store_;
  // One entry per warning, as title|text, so a single comparison checks both parts and the number
  // of warnings.
  QStringList warnings_;
  QList<int> exits_;
  const QString shots_ = QStringLiteral(PELMAR_TEST_SHOTS_DIR);

  // Must run before the dialog is constructed, since the configuration is already read, and a
  // failure reported, by the time the constructor returns. The lambdas hold this, which is why
  // cleanup() puts default seams back after each test.
  void useInstallation(const Installation& inst) {
    UpdateCheckSeams seams = inst.seams();
    seams.warn = [this](const QString& title, const QString& text) {
      warnings_ << title + "|" + text;
    };
    seams.exit = [this](int code) { exits_ << code; };
    UpdateCheck::setDialogSeams(seams);
  }

  // A complete installation whose recorded version, 1.2.005, differs from the 1.2.001 in the
  // configuration, so a label shows which of the two was read. A failed QVERIFY in here leaves
  // only this helper; the calling test runs on.
  void install(Installation& inst) {
    inst.writeConfig(QStringLiteral("1.2.001"));
    inst.writeRecord({{"current_version", "1.2.005"}, {"last_failed_version", "1.2.005"}});
    QVERIFY(store_->writeStorageIni(inst.updaterDir + "/storage.ini"));
    useInstallation(inst);
  }

  // The dialog as its opener shows it, on the update page; the online test of the test machine
  // fails (no service.ini), so the check is started online by hand.
  UpdateCheck* openOnline(GeneralSettingDialog& dialog) {
    // Returns null when the dialog has no UpdateCheck or its window never appears, so callers
    // verify the pointer before using it. The online start comes before the click that opens the
    // page.
    auto* check = dialog.findChild<UpdateCheck*>();
    if (!check) return nullptr;
    check->initUpdateLocalServer(true);
    dialog.show();
    dialog.ui.Btn_updateCheck->click();
    if (!QTest::qWaitForWindowExposed(&dialog)) return nullptr;
    return check;
  }

  void shoot(QWidget& window, const QString& name) {
    // Pending layout and paint events are handled first, otherwise the picture could show the
    // state before the last change.
    QCoreApplication::processEvents();
    const QString path = shots_ + "/" + name + ".png";
    QVERIFY2(window.grab().save(path), qPrintable(path));
  }

 private slots:
  void initTestCase() {
    QVERIFY(QDir().mkpath(shots_));
    store_ = std::make_unique<FakeStore>();
    QVERIFY2(store_->running(), qPrintable(store_->failure()));
    QVERIFY(store_->trustCertificate());
  }
  void init() {
    clearBucket(*store_);
    warnings_.clear();
    exits_.clear();
  }
  void cleanup() { UpdateCheck::setDialogSeams({}); }
  void cleanupTestCase() { store_.reset(); }

  void missingConfigurationKeepsTheDialog() {
    Installation inst;
    // No writeConfig() here: the updater folder exists but holds no UpdateConfig.ini, which gives
    // exactly one warning and no exit.
    useInstallation(inst);
    GeneralSettingDialog dialog;
    QCOMPARE(warnings_, QStringList({"读取失败|读取配置文件UpdateConfig.ini失败!"}));
    QVERIFY(exits_.isEmpty());
    QVERIFY(dialog.ui.Btn_update->isHidden());
    // click() works on a hidden button too, so this proves that the page stays at index 0 even if
    // the button is triggered.
    dialog.ui.Btn_update->click();
    QCOMPARE(dialog.ui.stackedWidget_2->currentIndex(), 0);
  }

  void offlineDialogShowsTheInstalledVersion() {
    Installation inst;
    install(inst);
    GeneralSettingDialog dialog;
    QCOMPARE(dialog.ui.label_OldVerNum->text(), QString("当前版本1.2.005"));
    QVERIFY(dialog.ui.Btn_update->isHidden());
    QCOMPARE(dialog.versionInfoPath, inst.recordPath());
  }

  void offeringDownloadingInstalled() {
    Installation inst;
    install(inst);
    QVERIFY(inst.writeFakeUpdater(inst.updaterDir));
    putFolders(*store_, {"1.2.009r"});
    // The folder keeps its trailing letter while the package name drops it: 1.2.009r holds
    // 1.2.009.zip, and 1.2.009 is what the label offers.
    const QString key = kPrefix + "1.2.009r/1.2.009.zip";
    // Large enough to watch the bar move: a stored file of 256 KiB beside the program.
    pelmar::test::ZipBuilder zip;
    zip.dir("1.2.009/")
        .file("1.2.009/" + exe("PelMar"), "program 1.2.009", 0755)
        .file("1.2.009/data.bin", QByteArray(256 * 1024, 'd'), 0644, true);
    QVERIFY(zip.write(inst.tmp.filePath("package.zip")));
    store_->putObject(key, readAll(inst.tmp.filePath("package.zip")));
    // Slows this one object, so that the bar reports values between its start and its end while
    // the handler below is listening.
    QVERIFY(store_->setObjectBehaviour(key, FakeStore::slow(8192, 40)));

    GeneralSettingDialog dialog;
    UpdateCheck* check = openOnline(dialog);
    QVERIFY(check);
    QCOMPARE(check->stage(), UpdateCheck::Stage::Offered);
    QCOMPARE(dialog.ui.label_NewVerNum->text(), QString("发现新版本:1.2.009"));
    QCOMPARE(dialog.ui.stackedWidget->currentIndex(), 1);
    QVERIFY(check->newVersionFound());
    QVERIFY(dialog.ui.Btn_update->isVisible());
    shoot(dialog, "update-offered");

    bool shotTaken = false;
    // Runs in the middle of the click below and acts once, on the first value from 40 to 99: of
    // 12, 47 and 60 only 47 is photographed. The buttons are checked here because their locked
    // state exists only during the download.
    connect(dialog.ui.progressBar, &QProgressBar::valueChanged, [&](int value) {
      if (shotTaken || value < 40 || value >= 100) return;
      shotTaken = true;
      QVERIFY(dialog.ui.BtnClose->isHidden());
      QVERIFY(!dialog.ui.BtnOk->isEnabled() && !dialog.ui.BtnCancel->isEnabled());
      QVERIFY(dialog.grab().save(shots_ + "/update-downloading.png"));
    });
    // The checks that follow do not wait, so they rely on the whole update being finished when the
    // click returns.
    QTest::mouseClick(dialog.ui.Btn_update, Qt::LeftButton);
    QVERIFY(shotTaken);
    QCOMPARE(check->stage(), UpdateCheck::Stage::Installed);
    QVERIFY(dialog.ui.Btn_reload->isEnabled());
    shoot(dialog, "update-installed");

    QTest::mouseClick(dialog.ui.Btn_reload, Qt::LeftButton);
    QCOMPARE(exits_, QList<int>({0}));
    // The exit seam only noted the code, so the test lives on to see the restarted updater. That
    // is a separate process, hence the polling for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inst.startRecord), 20000);
    dialog.hide();
  }

  void failedDownloadCanBeClosed() {
    Installation inst;
    install(inst);
    putFolders(*store_, {"1.2.009i"});  // no package in the folder
    GeneralSettingDialog dialog;
    UpdateCheck* check = openOnline(dialog);
    QVERIFY(check);
    QTest::mouseClick(dialog.ui.Btn_update, Qt::LeftButton);
    QCOMPARE(check->stage(), UpdateCheck::Stage::Failed);
    QCOMPARE(dialog.ui.stackedWidget_2->currentIndex(), 1);
    QVERIFY(!dialog.ui.BtnClose->isHidden());
    QVERIFY(dialog.ui.BtnCancel->isEnabled());
    QVERIFY(!dialog.ui.Btn_reload->isEnabled());
    shoot(dialog, "update-failed");
    QTest::mouseClick(dialog.ui.BtnCancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Rejected is also the result of a dialog nobody has closed, so the hidden window is what
    // shows that the button worked.
    QVERIFY(dialog.isHidden());
  }
};

QTEST_MAIN(UpdateDialogTest)
#include "UpdateDialogTest.moc"

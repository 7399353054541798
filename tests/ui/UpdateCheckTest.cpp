// The in-app update check against the fake object store and a temporary installation.
#include <QCryptographicHash>
#include <QTranslator>
#include <QtTest>

#include "LogCapture.h"
#include "UpdateTestSupport.h"
#include "pelmar/Unzip.h"

using pelmar::test::FakeStore;
using pelmar::test::LogCapture;
using namespace updatetest;

namespace {

// What a check did to the outside world, filled in by the seams of recording(). Those seams hold a
// reference to it, so a Run has to outlive the UpdateCheck that uses them; the tests declare it
// first for that reason.
struct Run {
  QStringList warnings;  // "title|text"
  QList<int> exits;
  QList<QStringList> starts;  // program, arguments..., working directory
};

// Seams that record the boxes and the end of the program; the process start stays real unless
// `recordStarts` is set.
UpdateCheckSeams recording(const Installation& inst, Run& run, bool workInUpdater = false,
                           bool recordStarts = false) {
  // Starts from the installation's own seams and replaces only those a test has to observe, so the
  // paths still come from the temporary installation.
  UpdateCheckSeams s = inst.seams(workInUpdater);
  s.warn = [&run](const QString& title, const QString& text) {
    run.warnings << title + "|" + text;
  };
  // Noting the code instead of ending the process lets a test go on after a restart and compare
  // the code.
  s.exit = [&run](int code) { run.exits << code; };
  if (recordStarts) {
    s.startDetached = [&run](const QString& program, const QStringList& args, const QString& wd) {
      run.starts << (QStringList{program} + args + QStringList{wd});
      return true;
    };
  }
  s.clientOptions.idleTimeoutMs = 10000;
  return s;
}

}  // namespace

// Runs UpdateCheck from end to end: a test builds a temporary Installation, puts release folders
// in the bucket, starts the check and then looks at the version records, the widgets, the request
// log and the recorded seams. One FakeStore serves the whole class, so what a test puts there must
// be cleared before the next. The installation's files and the bucket are normally prepared before
// the check starts, because the check decides from what it finds at that moment.
class UpdateCheckTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeStore> store_;

  // Dereferences without a test, so it can be used only between initTestCase() and
  // cleanupTestCase().
  FakeStore& store() { return *store_; }

  // An installation of 1.2.005 with the updater 1.2.001, online against the fake store.
  void install(Installation& inst, const QString& installed = QStringLiteral("1.2.005"),
               const QString& configured = QStringLiteral("1.2.001")) {
    // The configured version must not be above the installed one in a test that wants a listing,
    // because an older record is reset and the check then stops.
    inst.writeConfig(configured);
    // Both fields start out equal and both move to the new release after a successful update, so a
    // test can tell from them whether the record was touched.
    inst.writeRecord({{"current_version", installed}, {"last_failed_version", installed}});
    // This file leads the check to the fake store. QVERIFY returns from this helper only: a
    // failure here marks the test as failed, but the calling test goes on.
    QVERIFY(store().writeStorageIni(inst.updaterDir + "/storage.ini"));
  }

 private slots:
  // Qt Test calls this once before the first test, and a failure here keeps the tests from running
  // at all. That is wanted, since without a store they would fail for reasons of their own.
  void initTestCase() {
    FakeStore::Options options;
    options.defaultMaxKeys = 2;  // every listing comes in several pages
    store_ = std::make_unique<FakeStore>(options);
    QVERIFY2(store_->running(), qPrintable(store_->failure()));
    // Has to happen before the first check connects to the store.
    QVERIFY(store_->trustCertificate());
  }
  // Qt Test calls init() before each test function and again before each data row. Without it the
  // releases of one row would be offered in the next, and tests that expect no request or an exact
  // number would start from a wrong state.
  void init() { clearBucket(store()); }
  void cleanupTestCase() { store_.reset(); }

  // ---- configuration and version records ----

  void firstRunCreatesTheRecordAndChecks() {
    Installation inst;
    // Only the configuration names a version here; no installed version is recorded. The check
    // therefore has to fill both version fields and exe_path from 1.2.001.
    inst.writeConfig(QStringLiteral("1.2.001"));
    QVERIFY(store().writeStorageIni(inst.updaterDir + "/storage.ini"));
    putFolders(store(), {"1.2.001r"});
    Run run;
    // An empty set of widgets: the check has to work without a page to show its result on.
    UpdateCheck check({}, recording(inst, run));
    check.initUpdateLocalServer(true);
    QCOMPARE(inst.record("current_version"), QString("1.2.001"));
    QCOMPARE(inst.record("last_failed_version"), QString("1.2.001"));
    // The version that comes with the updater lies inside the updater folder. A release installed
    // later goes to the root instead, as releaseOnlyUpdateInstallsRecordsAndRestarts() shows.
    QCOMPARE(inst.record("exe_path"), inst.updaterDir + "/1.2.001/" + exe("PelMar"));
    QCOMPARE(check.updaterDir(), inst.updaterDir);
    QCOMPARE(check.rootDir(), inst.root);
    QCOMPARE(check.workEnvironment(), QString("testEnvironment"));  // workEnvironment=true ignored
    // %2F is an encoded slash. With the delimiter the store groups the keys by folder, so the
    // listing gives the names directly below PELMAR/testEnvironment/ and not every object inside
    // them.
    QVERIFY(requestsContaining(store(), "prefix=PELMAR%2FtestEnvironment%2F&delimiter=%2F") > 0);
    QVERIFY(run.warnings.isEmpty());
  }

  // An installed version below the configured one is replaced by the configured one. The order is
  // that of text, character by character, and not that of numbers; the last two rows pin this
  // down.
  void olderRecordIsResetWithoutACheck_data() {
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("reset");
    QTest::newRow("1.2.0 below 1.3.0") << "1.2.0"
                                       << "1.3.0" << true;
    // The texts first differ at the third character, where '1' is below '9', so 1.10.0 counts as
    // the older version and is reset.
    QTest::newRow("1.10.0 below 1.9.0 as text") << "1.10.0"
                                                << "1.9.0" << true;
    // The same pair the other way round: '9' is above '1', so the record stays.
    QTest::newRow("1.9.0 not below 1.10.0 as text") << "1.9.0"
                                                    << "1.10.0" << false;
  }
  void olderRecordIsResetWithoutACheck() {
    QFETCH(QString, installed);
    QFETCH(QString, configured);
    QFETCH(bool, reset);
    Installation inst;
    inst.writeConfig(configured);
    inst.writeRecord({{"current_version", installed}, {"last_failed_version", installed}});
    QVERIFY(store().writeStorageIni(inst.updaterDir + "/storage.ini"));
    // A release far above both versions, so that a listing would have something to find.
    putFolders(store(), {"9.9.9r"});
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);
    const QString expected = reset ? configured : installed;
    QCOMPARE(inst.record("current_version"), expected);
    QCOMPARE(inst.record("last_failed_version"), expected);
    QCOMPARE(check.currentVersion(), expected);
    // A reset ends the check before the listing, so no request goes out although 9.9.9r is
    // waiting. Without a reset the store must have been asked.
    QCOMPARE(store().requests().isEmpty(), reset);
    if (reset) {
      QCOMPARE(inst.record("exe_path"), inst.updaterDir + "/" + configured + "/" + exe("PelMar"));
      // Since the check stopped at the reset, neither label was filled.
      QVERIFY(page.oldVersion->text().isEmpty());
      QVERIFY(page.newVersion->text().isEmpty());
    }
  }

  // A debugVersion in the record switches the installed version: the folder 1.2.0 in the working
  // folder is renamed to 9.9.9, the field is emptied, and both version fields and exe_path follow.
  // The check object itself goes on with 1.2.0, which it had read before the switch.
  void debugSwitchRenamesTheFolderAndKeepsTheReadVersion() {
    Installation inst;
    // Below the recorded 1.2.0, so that the reset of older records does not get in the way of the
    // switch.
    inst.writeConfig(QStringLiteral("1.1.0"));
    inst.writeRecord({{"current_version", "1.2.0"},
                      {"last_failed_version", "1.2.0"},
                      {"debugVersion", "9.9.9"}});
    QVERIFY(QDir().mkpath(inst.workDir + "/1.2.0"));
    Run run;
    UpdateCheck check({}, recording(inst, run));
    check.initUpdateLocalServer(false);
    QVERIFY(QFileInfo(inst.workDir + "/9.9.9").isDir());
    QVERIFY(!QFileInfo::exists(inst.workDir + "/1.2.0"));
    // QString comparison treats null and empty alike, so this accepts an emptied field as well as
    // a removed one.
    QCOMPARE(inst.record("debugVersion"), QString());
    QCOMPARE(inst.record("current_version"), QString("9.9.9"));
    QCOMPARE(inst.record("last_failed_version"), QString("9.9.9"));
    QCOMPARE(inst.record("exe_path"), inst.updaterDir + "/9.9.9/" + exe("PelMar"));
    QCOMPARE(check.currentVersion(), QString("1.2.0"));
  }

  void debugSwitchThatCannotRenameWritesNothing_data() {
    QTest::addColumn<QString>("debugVersion");
    QTest::newRow("no folder to rename") << "9.9.9";
    QTest::newRow("a path, not a folder name") << "../escaped";
  }
  // The rename comes first and the record follows only if it worked. Were it the other way round,
  // the record could name a version whose folder does not exist.
  void debugSwitchThatCannotRenameWritesNothing() {
    QFETCH(QString, debugVersion);
    Installation inst;
    inst.writeConfig(QStringLiteral("1.1.0"));
    inst.writeRecord({{"current_version", "1.2.0"},
                      {"last_failed_version", "1.2.0"},
                      {"debugVersion", debugVersion}});
    // Only the row with the path gets a folder to rename. There the refusal must come from the
    // name itself, while in the other row it comes from the missing folder.
    if (debugVersion.startsWith("..")) QVERIFY(QDir().mkpath(inst.workDir + "/1.2.0"));
    Run run;
    UpdateCheck check({}, recording(inst, run));
    check.initUpdateLocalServer(false);
    QCOMPARE(inst.record("debugVersion"), debugVersion);
    QCOMPARE(inst.record("current_version"), QString("1.2.0"));
    // Taken as a path, the name would lead out of the working folder, so nothing called "escaped"
    // may turn up in the temporary directory.
    QVERIFY(!QFileInfo::exists(inst.tmp.filePath("escaped")));
  }

  void badVersionTextsWarnAndGoOn() {
    Installation inst;
    inst.writeConfig(QStringLiteral("1.2"));
    inst.writeRecord({{"current_version", "1.2.0.7"}, {"last_failed_version", "1.2.0.7"}});
    Run run;
    LogCapture log;
    UpdateCheck check({}, recording(inst, run));
    check.initUpdateLocalServer(false);
    QCOMPARE(run.warnings,
             QStringList({"读取失败|配置文件UpdateConfig.ini字段update_current_version_不正确!",
                          "读取失败|配置文件versioninfo.ini字段current_version不正确!"}));
    QVERIFY(log.hasExact(google::GLOG_ERROR, "format of last version error!"));
    QVERIFY(log.hasExact(google::GLOG_INFO, "UpdateLocalServer init completed."));
    QVERIFY(run.exits.isEmpty());
  }

  void missingConfigShowsTheBoxAndKeepsTheProgram_data() {
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
  }
  // Both ways into the page end in the same state when the configuration is missing: one box, the
  // stage Unusable, a hidden update button, no request and an unchanged record.
  void missingConfigShowsTheBoxAndKeepsTheProgram() {
    QFETCH(bool, online);
    Installation inst;
    inst.writeRecord({{"current_version", "1.2.005"}, {"last_failed_version", "1.2.005"}});
    QVERIFY(store().writeStorageIni(inst.updaterDir + "/storage.ini"));
    // A forced release newer than the installed one is waiting, so the empty request log below
    // shows that the check stopped before the listing and did not merely find nothing.
    putFolders(store(), {"1.2.009i"});
    UpdatePage page;
    Run run;
    LogCapture log;
    UpdateCheck check(page.widgets(), recording(inst, run));
    if (online)
      check.initUpdateLocalServer(true);
    else
      check.showOfflineVersion();
    QCOMPARE(run.warnings, QStringList({"读取失败|读取配置文件UpdateConfig.ini失败!"}));
    QVERIFY(log.hasExact(google::GLOG_ERROR, "There isn't UpdateConfig.ini !"));
    QVERIFY(run.exits.isEmpty());
    QCOMPARE(check.stage(), UpdateCheck::Stage::Unusable);
    QVERIFY(page.update->isHidden());
    QVERIFY(store().requests().isEmpty());
    // Neither button does anything on the unusable page.
    check.onUpdateClicked();
    // Returning to the restart code path must not end the program either, since nothing has been
    // installed.
    check.onReloadClicked();
    QCOMPARE(page.pages->currentIndex(), 0);
    QVERIFY(run.exits.isEmpty());
    QCOMPARE(inst.record("current_version"), QString("1.2.005"));
  }

  void offlineShowsTheInstalledVersion() {
    Installation inst;
    inst.writeConfig(QStringLiteral("1.2.001"));
    inst.writeRecord({{"current_version", "1.2.3"}, {"last_failed_version", "1.2.3"}});
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.showOfflineVersion();
    // Without an offered release the version follows the caption directly. When a release is
    // offered there is a colon between them, as listingDecides() checks.
    QCOMPARE(page.oldVersion->text(), QString("当前版本1.2.3"));
    QVERIFY(page.update->isHidden());
    QVERIFY(page.newVersion->text().isEmpty());

    QTranslator english;
    QVERIFY(english.load(":/translations/translations/PelMar_EN.qm"));
    QCoreApplication::installTranslator(&english);
    check.showOfflineVersion();
    // The texts are copied while English is installed and compared after it has been removed, so a
    // failed comparison cannot return early with the translator still in place.
    const QString englishLabel = page.oldVersion->text();
    // showOfflineVersion() leaves the second label empty; rebuilding the labels fills it with the
    // text for no new version.
    check.retranslateVersionLabels();
    const QString englishNone = page.newVersion->text();
    QCoreApplication::removeTranslator(&english);
    QCOMPARE(englishLabel, QString("Current version1.2.3"));
    QCOMPARE(englishNone, QString("No new version found"));
  }

  // A fresh installation: the version installed together with the updater lives in
  // Update<v>/<v>/ and runs with the updater folder as its working folder, whose record has no
  // update_version. Its page finds that updater folder, shows no box and the installed version.
  void programInsideItsUpdaterFolderFindsIt_data() {
    QTest::addColumn<bool>("online");
    QTest::newRow("offline") << false;
    QTest::newRow("online, no newer release") << true;
  }
  void programInsideItsUpdaterFolderFindsIt() {
    QFETCH(bool, online);
    Installation inst;
    // Puts the program one level below the updater folder. This has to be set before recording()
    // builds the seams from the installation.
    inst.appDir = inst.updaterDir + "/1.2.001";
    QVERIFY(QDir().mkpath(inst.appDir));
    inst.writeConfig(QStringLiteral("1.2.001"));
    inst.writeRecord({{"current_version", "1.2.001"}, {"last_failed_version", "1.2.001"}});
    // The bucket stays empty, so the online row gets a listing without releases and must still end
    // with the installed version on the page.
    QVERIFY(store().writeStorageIni(inst.updaterDir + "/storage.ini"));
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run, /*workInUpdater=*/true));
    if (online)
      check.initUpdateLocalServer(true);
    else
      check.showOfflineVersion();
    QCOMPARE(run.warnings, QStringList());
    QCOMPARE(check.updaterDir(), inst.updaterDir);
    QCOMPARE(check.stage() == UpdateCheck::Stage::Unusable, false);
    QCOMPARE(page.oldVersion->text(), QString("当前版本1.2.001"));
    QVERIFY(page.update->isHidden());
  }

  // The boxes of the page speak the user's language.
  void boxesAreTranslated_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CH") << "CH"
                        << "读取失败|读取配置文件UpdateConfig.ini失败!";
    QTest::newRow("EN") << "EN"
                        << "Read failed|Failed to read the configuration file UpdateConfig.ini!";
    QTest::newRow("KR") << "KR"
                        << "읽기 실패|구성 파일 UpdateConfig.ini를 읽지 못했습니다!";
  }
  // Collects three boxes under one translator: the missing configuration from the first check,
  // then the two bad version texts from the second, where "1.2" lacks a field in both files. The
  // first box is compared in full. For the other two it is enough that EN and KR no longer contain
  // the Chinese word for configuration file; CH is exempt because its texts are Chinese anyway.
  void boxesAreTranslated() {
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    Installation inst;
    QTranslator translator;
    QVERIFY(translator.load(":/translations/translations/PelMar_" + lang + ".qm"));
    QCoreApplication::installTranslator(&translator);
    Run run;
    // This check has to run before writeConfig() below, because it is the missing file that brings
    // up its box.
    UpdateCheck check({}, recording(inst, run));
    check.showOfflineVersion();
    inst.writeConfig(QStringLiteral("1.2"));
    inst.writeRecord({{"current_version", "1.2"}});
    UpdateCheck badVersions({}, recording(inst, run));
    badVersions.initUpdateLocalServer(false);
    QCoreApplication::removeTranslator(&translator);
    // value(0) gives an empty string when no box was shown, so that case ends as a failed
    // comparison and not as an access beyond the list.
    QCOMPARE(run.warnings.value(0), expected);
    QCOMPARE(run.warnings.size(), 3);
    if (lang != "CH") {
      for (const QString& w : run.warnings) QVERIFY2(!w.contains("配置文件"), qPrintable(w));
    }
  }

  // The record in the working folder tells the program which updater it belongs to. Without it the
  // updater folder name is empty and the updater's place falls back to the root.
  void missingWorkingRecordPutsTheUpdaterAboveTheProgram() {
    Installation inst;
    QVERIFY(QFile::remove(inst.workDir + "/versioninfo.ini"));
    Run run;
    // The message is expected before showOfflineVersion() is called, so the capture has to start
    // before the check is constructed.
    LogCapture log;
    UpdateCheck check({}, recording(inst, run));
    QCOMPARE(check.updateFolderName(), QString());
    QVERIFY(log.hasExact(google::GLOG_ERROR, "There isn't versioninfo.ini !"));
    check.showOfflineVersion();
    QCOMPARE(check.updaterDir(), inst.root);
  }

  // ---- release discovery ----

  void listingDecides_data() {
    // The end of a folder name decides its role: r marks a release the user may decline, i a
    // forced one, and names with d or MN are passed over. The release whose last field is 001 is
    // the base release of its series. lastVersion drops the suffix while baseFolder keeps it, as
    // in 1.3.001 and 1.3.001i.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("forbidden");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("lastVersion");
    QTest::addColumn<bool>("askUser");
    QTest::addColumn<QString>("baseFolder");
    const QStringList mixed{"1.2.001r", "1.2.005r", "1.3.001i", "1.3.002d", "MN_3"};
    // 1.3.002d is higher but passed over, so 1.3.001i is the last version. Its i makes askUser
    // false.
    QTest::newRow("forced base release") << mixed << "1.2.005"
                                         << "" << true << "1.3.001" << false << "1.3.001i";
    // The last version equals the installed one, so it is found but not offered.
    QTest::newRow("already on it") << mixed << "1.3.001"
                                   << "" << false << "1.3.001" << false << "1.3.001i";
    // From 1.2.003 the step into series 1.3 goes through its base release: 1.3.001 is offered
    // although 1.3.004 is already listed.
    QTest::newRow("base release first")
        << QStringList{"1.2.001r", "1.3.001r", "1.3.004r"} << "1.2.003"
        << "" << true << "1.3.001" << true << "1.3.001r";
    // 1.3.002 is already in the series, so the newest release, 1.3.004, is offered directly while
    // baseFolder still names 1.3.001r.
    QTest::newRow("newest of the series") << QStringList{"1.3.001r", "1.3.004r"} << "1.3.002"
                                          << "" << true << "1.3.004" << true << "1.3.001r";
    // The release is found and reported as the last version; only the offer is held back, because
    // the user has declined this very version.
    QTest::newRow("declined release") << QStringList{"1.2.009r"} << "1.2.005"
                                      << "1.2.009" << false << "1.2.009" << true << "";
    // The same declined version, but its folder ends in i: a forced release is offered in spite of
    // the earlier refusal.
    QTest::newRow("declined only for optional releases")
        << QStringList{"1.2.009i"} << "1.2.005"
        << "1.2.009" << true << "1.2.009" << false << "";
    // As text 1.10.0 is below 1.9.0, so it becomes the last version without being offered.
    QTest::newRow("text order") << QStringList{"1.10.0r"} << "1.9.0"
                                << "" << false << "1.10.0" << true << "";
    // Two of the skipped folders carry higher versions than 1.2.006r; were they counted, 1.4.0
    // would win.
    QTest::newRow("d and MN folders skipped")
        << QStringList{"1.2.006r", "1.3.0d", "1.4.0MN", "MN_9"} << "1.2.005"
        << "" << true << "1.2.006" << true << "";
    // With no folder to decide it, askUser keeps the value true.
    QTest::newRow("no release folder") << QStringList{"MN_9", "2.0.0d"} << "1.2.005"
                                       << "" << false << "" << true << "";
  }
  void listingDecides() {
    QFETCH(QStringList, folders);
    QFETCH(QString, installed);
    QFETCH(QString, forbidden);
    QFETCH(bool, offered);
    QFETCH(QString, lastVersion);
    QFETCH(bool, askUser);
    QFETCH(QString, baseFolder);
    Installation inst;
    install(inst, installed);
    // Adds the declined version to the record that install() has just written; it has to be there
    // before the check starts.
    if (!forbidden.isEmpty()) inst.writeRecord({{"forbid_version", forbidden}});
    putFolders(store(), folders);
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);

    QCOMPARE(check.lastVersion(), lastVersion);
    QCOMPARE(check.askUser(), askUser);
    QCOMPARE(check.baseFolder(), baseFolder);
    QCOMPARE(check.newVersionFound(), offered);
    QCOMPARE(page.pages->currentIndex(), 0);
    // Counted before the branches, since a request for the notes would be wrong when nothing is
    // offered.
    const int readmes = requestsContaining(store(), "readme.txt");
    if (offered) {
      QCOMPARE(check.stage(), UpdateCheck::Stage::Offered);
      QCOMPARE(page.oldVersion->text(), "当前版本:" + installed);
      QCOMPARE(page.newVersion->text(), "发现新版本:" + lastVersion);
      QVERIFY(!page.update->isHidden());
      // Only an optional release fetches its notes, beside the updater.
      QCOMPARE(readmes, askUser ? 1 : 0);
      QCOMPARE(QFileInfo::exists(inst.updaterDir + "/readme.txt"), askUser);
      // The notes in the bucket name their folder, so the suffix that lastVersion dropped is put
      // back: 1.3.001 must give "notes of 1.3.001r".
      if (askUser)
        QCOMPARE(readAll(inst.updaterDir + "/readme.txt"),
                 "notes of " + lastVersion.toUtf8() + "r");
      QVERIFY(!QFileInfo::exists(inst.workDir + "/readme.txt"));
    } else {
      QCOMPARE(check.stage(), UpdateCheck::Stage::NoUpdate);
      QCOMPARE(page.oldVersion->text(), "当前版本" + installed);
      QCOMPARE(page.newVersion->text(), QString("未发现新版本"));
      QVERIFY(page.update->isHidden());
      QCOMPARE(readmes, 0);
    }
    // A language switch rebuilds the same labels.
    const QString oldText = page.oldVersion->text(), newText = page.newVersion->text();
    // Emptied first, so that equal texts afterwards can only come from the rebuild and not from
    // labels that were left alone.
    page.oldVersion->clear();
    page.newVersion->clear();
    check.retranslateVersionLabels();
    QCOMPARE(page.oldVersion->text(), oldText);
    QCOMPARE(page.newVersion->text(), newText);
  }

  // Release folders name folders of the installation: ".." (which only a store can list, never
  // a file system hold) or any other name that is not a plain version is refused, whether it
  // would be the latest release or the base release.
  void foldersThatAreNoVersionsAreRefused_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("listedToo");
    QTest::addColumn<QString>("installed");
    QTest::newRow("'..'") << QStringList{} << QStringList{"../"} << "1.2.005";
    QTest::newRow("'..' marked as offered") << QStringList{} << QStringList{"..r/"} << "1.2.005";
    // One bad name spoils the whole result: 1.2.006r alone would be offered to 1.2.005, but with
    // 1.2.x after it no version is taken at all.
    QTest::newRow("'1.2.x' after a release")
        << QStringList{"1.2.006r", "1.2.x"} << QStringList{} << "1.2.005";
    // The ending 001 puts this name in the place of a base release. It is refused there too, and
    // the valid 1.2.006r is not offered in its stead.
    QTest::newRow("base release '1.x.001r'")
        << QStringList{"1.2.006r", "1.x.001r"} << QStringList{} << "1.2.005";
  }
  void foldersThatAreNoVersionsAreRefused() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, listedToo);
    QFETCH(QString, installed);
    Installation inst;
    install(inst, installed);
    putFolders(store(), folders);
    QStringList extra;
    for (const QString& name : listedToo) extra << kPrefix + name;
    // The names are added to the answer of the listing itself, with no object behind them, for
    // every prefix that is listed.
    QVERIFY(store().setListingBehaviour("*", FakeStore::extraPrefixes(extra)));
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);
    // Proves that a listing was asked for. Without this the empty results below could also come
    // from a check that never reached the store.
    QVERIFY(requestsContaining(store(), "delimiter=%2F") > 0);
    QCOMPARE(check.lastVersion(), QString());
    QCOMPARE(check.baseFolder(), QString());
    QVERIFY(!check.newVersionFound());
    QVERIFY(check.stage() != UpdateCheck::Stage::Offered);
    QCOMPARE(requestsContaining(store(), "readme.txt"), 0);
    QVERIFY(page.update->isHidden() || !page.update->isVisible());
  }

  // The listing arrives in pages of two, so seven folders take four requests. The decision has to
  // wait for the last page: 1.2.006i on the first page is already newer than 1.2.005 and would be
  // offered too early. The button must also be connected once and not once per page.
  void severalPagesAreDecidedOnceAndConnectedOnce() {
    Installation inst;
    install(inst);
    // Seven folders at two per page: newer releases on the first page and on the last.
    putFolders(store(),
               {"1.2.006i", "1.2.007i", "1.2.008d", "1.2.009i", "1.2.010i", "MN_1", "1.2.011i"});
    store().putObject(kPrefix + "1.2.011i/1.2.011.zip", releasePackage("1.2.011"));
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);
    QVERIFY(requestsContaining(store(), "marker=") >= 4);
    QCOMPARE(check.lastVersion(), QString("1.2.011"));
    QCOMPARE(page.newVersion->text(), QString("发现新版本:1.2.011"));
    // Drops the listing requests, so that the count at the end covers the click alone.
    store().clearRequestLog();
    // The click returns only after the download and the installation are over, so the results can
    // be checked at once.
    QTest::mouseClick(page.update, Qt::LeftButton);
    QCOMPARE(check.stage(), UpdateCheck::Stage::Installed);
    // One click, one download of the package.
    QCOMPARE(requestsEndingWith(store(), "/1.2.011.zip"), 1);
  }

  void failedListingOrNotesLeaveThePageUnoffered_data() {
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<bool>("withNotes");
    QTest::newRow("no storage account") << false << true;
    QTest::newRow("release notes missing") << true << false;
  }
  // Two failures on the way to an offer. Without storage.ini the check has no store to list;
  // without notes the optional release is listed, but its readme.txt cannot be fetched. In both
  // cases the labels stay empty and a click on the button does nothing.
  void failedListingOrNotesLeaveThePageUnoffered() {
    QFETCH(bool, withAccount);
    QFETCH(bool, withNotes);
    Installation inst;
    install(inst);
    if (!withAccount) QVERIFY(QFile::remove(inst.updaterDir + "/storage.ini"));
    // The package alone is enough to make the folder 1.2.009r appear in the listing. The notes
    // come only from putFolders(), so the second row has a release without them.
    store().putObject(kPrefix + "1.2.009r/1.2.009.zip", releasePackage("1.2.009"));
    if (withNotes) putFolders(store(), {"1.2.009r"});
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);
    QVERIFY(page.oldVersion->text().isEmpty());
    QVERIFY(page.newVersion->text().isEmpty());
    QVERIFY(check.stage() != UpdateCheck::Stage::Offered);
    // The button stays unconnected.
    QTest::mouseClick(page.update, Qt::LeftButton);
    QCOMPARE(page.pages->currentIndex(), 0);
    QCOMPARE(requestsContaining(store(), "1.2.009.zip"), 0);
  }

  // ---- download, installation and restart ----

  void progressBarFollowsTheTransfer() {
    UpdatePage page;
    UpdateCheck check(page.widgets());
    // The value before any transfer. It is neither 0 nor 100, so the next call can show that the
    // bar was left alone.
    QCOMPARE(page.progress->value(), 24);
    // The arguments are the size of the latest piece, the bytes so far and the total. The
    // percentage comes from the last two: 512 of 1024 gives 50 and 1 of 3 gives 33. A total of 0
    // has to be sorted out before the division.
    check.progressCallback(0, 0, 0);
    QCOMPARE(page.progress->value(), 24);  // total unknown: unchanged
    check.progressCallback(512, 512, 1024);
    QCOMPARE(page.progress->value(), 50);
    check.progressCallback(512, 1024, 1024);
    QCOMPARE(page.progress->value(), 100);
    check.progressCallback(1, 1, 3);
    QCOMPARE(page.progress->value(), 33);  // truncated
  }

  // An update within series 1.2 from the offer to the restart: the package is downloaded, checked
  // against its checksum and unpacked, the record is moved on, and the updater that is already
  // installed is started.
  void releaseOnlyUpdateInstallsRecordsAndRestarts() {
    Installation inst;
    install(inst);
    // The realistic start: the updater folder is the working directory.
    inst.writeRecord({{"update_version", "1.2.001"}});
    // The process start is real in this test, so there must be an updater to run. It leaves the
    // start record that is read at the end.
    QVERIFY(inst.writeFakeUpdater(inst.updaterDir));
    putFolders(store(), {"1.2.009r"});
    // 1024 bytes of package arriving in two halves.
    QByteArray package = releasePackage("1.2.009");
    pelmar::test::ZipBuilder padded;
    padded.dir("1.2.009/").file("1.2.009/" + exe("PelMar"), "program 1.2.009", 0755);
    // An archive comment makes the file longer without changing its entries. The length needed is
    // worked out from releasePackage(), which only fits if that archive is as large as this one
    // without the comment; the size check below catches any difference.
    padded.comment(QByteArray(1024 - package.size(), 'x'));
    const QString paddedPath = inst.tmp.filePath("padded.zip");
    QVERIFY(padded.write(paddedPath));
    package = readAll(paddedPath);
    QCOMPARE(package.size(), 1024);
    const QString key = kPrefix + "1.2.009r/1.2.009.zip";
    store().putObject(key, package);
    // The digest is taken from the padded package and not from the first one. The object holds 64
    // hex digits, two spaces and the file name, so the check has to pick the digits out of a
    // longer text.
    store().putObject(
        key + ".sha256",
        QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex() + "  1.2.009.zip\n");
    // Sends the package in pieces of 512 bytes, so that the bar stops at 512 of 1024, which is 50
    // percent.
    QVERIFY(store().setObjectBehaviour(key, FakeStore::slow(512, 200)));

    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run, true));
    check.initUpdateLocalServer(true);
    QCOMPARE(check.stage(), UpdateCheck::Stage::Offered);

    QList<int> values;
    // Runs in the middle of the transfer, at each change of the bar, which is the only moment the
    // locked dialog can be seen. A failing QVERIFY leaves just this function; the transfer goes on
    // and the test is still marked as failed.
    connect(page.progress, &QProgressBar::valueChanged, [&](int v) {
      values << v;
      // While the package is on its way nothing of the dialog can be pressed.
      QVERIFY(!page.ok->isEnabled() && !page.cancel->isEnabled() && !page.reload->isEnabled());
      QVERIFY(page.close->isHidden());
      QCOMPARE(page.pages->currentIndex(), 1);
    });
    QTest::mouseClick(page.update, Qt::LeftButton);
    QCOMPARE(check.stage(), UpdateCheck::Stage::Installed);
    // 50 proves that progress was reported on the way and not only at the end. On failure the
    // message gives the number of values seen.
    QVERIFY2(values.contains(50), qPrintable(QString::number(values.size())));
    QCOMPARE(values.last(), 100);
    QCOMPARE(check.objectKey(), key);
    QVERIFY(!check.fullUpdate());

    QCOMPARE(readAll(inst.root + "/1.2.009/" + exe("PelMar")), QByteArray("program 1.2.009"));
    // The list names the downloaded archive first and then the version that was replaced,
    // separated by a semicolon.
    QCOMPARE(readAll(inst.root + "/deleteVersion.txt"), QByteArray("1.2.009.zip;1.2.005"));
    QCOMPARE(inst.record("last_failed_version"), QString("1.2.009"));
    QCOMPARE(inst.record("current_version"), QString("1.2.009"));
    // The new version lies in the root, so exe_path now leads there.
    QCOMPARE(inst.record("exe_path"), inst.root + "/1.2.009/" + exe("PelMar"));
    QCOMPARE(inst.record("update_version"), QString("1.2.001"));  // never written here
    // After an installation the restart is the only way on: ok and cancel stay locked, unlike
    // after a failure, where they are released.
    QVERIFY(page.reload->isEnabled());
    QVERIFY(!page.ok->isEnabled() && !page.cancel->isEnabled());

    QTest::mouseClick(page.reload, Qt::LeftButton);
    QCOMPARE(run.exits, QList<int>({0}));
    QCOMPARE(check.stage(), UpdateCheck::Stage::Restarting);
    // The updater is a process of its own and writes its record some time after the click, so the
    // test polls for the file for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inst.startRecord), 20000);
    const QString updater = inst.updaterDir + "/" + exe("Update_Pelmar");
    QCOMPARE(QString::fromUtf8(readAll(inst.startRecord)).split('\n', Qt::SkipEmptyParts),
             QStringList({updater, updater, inst.updaterDir}));
  }

  // The step from series 1.2 to 1.3 brings a new updater along, so two packages are fetched from
  // the base release folder. The new version is recorded in the new updater's folder, while the
  // old updater's record stays as it was.
  void fullUpdateInstallsTheNewUpdater() {
    Installation inst;
    install(inst);
    // 1.2.009r is also newer than 1.2.005, but the higher 1.3.001i wins; it is the last version
    // and the base release at once.
    putFolders(store(), {"1.2.001r", "1.2.009r", "1.3.001i"});
    store().putObject(kPrefix + "1.3.001i/1.3.001.zip", releasePackage("1.3.001"));
    store().putObject(kPrefix + "1.3.001i/Update1.3.001.zip",
                      updaterPackage("1.3.001", inst.fakeUpdaterScript()));
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);
    QCOMPARE(check.lastVersion(), QString("1.3.001"));
    QTest::mouseClick(page.update, Qt::LeftButton);
    QCOMPARE(check.stage(), UpdateCheck::Stage::Installed);
    QVERIFY(check.fullUpdate());
    QCOMPARE(check.objectKey(), kPrefix + "1.3.001i/1.3.001.zip");
    QCOMPARE(check.updaterObjectKey(), kPrefix + "1.3.001i/Update1.3.001.zip");
    QCOMPARE(page.progress->value(), 100);

    QVERIFY(QFileInfo::exists(inst.root + "/1.3.001/" + exe("PelMar")));
    QVERIFY(!QFileInfo::exists(inst.root + "/Update1.3.001.zip"));
    // The updater's pair comes first, its archive and the old updater folder, then the program's
    // pair. The updater's archive is listed although it is already gone.
    QCOMPARE(readAll(inst.root + "/deleteVersion.txt"),
             QByteArray("Update1.3.001.zip;Update1.2.001;1.3.001.zip;1.2.005"));
    const QString newRecord = inst.root + "/Update1.3.001/versioninfo.ini";
    QCOMPARE(check.versionInfoPath(), newRecord);
    // Opened directly, because inst.record() reads the old updater's file.
    QSettings written(newRecord, QSettings::IniFormat);
    QCOMPARE(written.value("PelMar/last_failed_version").toString(), QString("1.3.001"));
    QCOMPARE(written.value("PelMar/current_version").toString(), QString("1.3.001"));
    QCOMPARE(written.value("PelMar/exe_path").toString(), inst.root + "/1.3.001/" + exe("PelMar"));
    QVERIFY(!written.contains("PelMar/update_version"));
    QCOMPARE(inst.record("current_version"), QString("1.2.005"));  // the old updater's record

    QTest::mouseClick(page.reload, Qt::LeftButton);
    QCOMPARE(run.exits, QList<int>({0}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inst.startRecord), 20000);
    // The updater that starts is the one just installed, with its own folder as the working
    // folder.
    const QString updater = inst.root + "/Update1.3.001/" + exe("Update_Pelmar");
    QCOMPARE(QString::fromUtf8(readAll(inst.startRecord)).split('\n', Qt::SkipEmptyParts),
             QStringList({updater, updater, inst.root + "/Update1.3.001"}));
  }

  void updateKindFollowsTheFields_data() {
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("installedLater");  // the record as it is at the click
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("expected");  // 0 release only, 1 full, 2 refused
    QTest::newRow("same series") << "1.2.005"
                                 << ""
                                 << "1.2.009r" << 0;
    QTest::newRow("new series") << "1.2.005"
                                << ""
                                << "1.3.002r" << 1;
    // The minor fields are compared as text too: "9" is above "10", so 1.9.5 counts as newer and
    // belongs to another series.
    QTest::newRow("minor fields as text") << "1.10.0"
                                          << ""
                                          << "1.9.5r" << 1;
    // The major field decides first: 2 is above 1, so the smaller minor field 0 against 5 does not
    // matter.
    QTest::newRow("new major, smaller minor") << "1.5.0"
                                              << ""
                                              << "2.0.1r" << 1;
    // 1.2.009 is newer than 1.2.005 when it is offered, but older than the 1.3.000 that the record
    // holds at the click.
    QTest::newRow("record moved past the release") << "1.2.005"
                                                   << "1.3.000"
                                                   << "1.2.009r" << 2;
  }
  // The kind of update is settled at the click, from the record as it is then. The bucket holds no
  // package, so an accepted update ends in Failed, but by then the object keys and local paths
  // have been set and can be compared.
  void updateKindFollowsTheFields() {
    QFETCH(QString, installed);
    QFETCH(QString, installedLater);
    QFETCH(QString, folder);
    QFETCH(int, expected);
    Installation inst;
    // 1.0.0 is below each installed version in the rows, so the reset of older records does not
    // cut the check short.
    install(inst, installed, QStringLiteral("1.0.0"));
    putFolders(store(), {folder});
    UpdatePage page;
    Run run;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);
    QCOMPARE(check.stage(), UpdateCheck::Stage::Offered);
    // Written after the offer and before the click, to imitate a record that changes while the
    // page is open.
    if (!installedLater.isEmpty()) inst.writeRecord({{"last_failed_version", installedLater}});
    QTest::mouseClick(page.update, Qt::LeftButton);
    // Drops the suffix letter: the folder 1.2.009r holds version 1.2.009.
    const QString version = folder.chopped(1);
    // A refusal takes the page back to its state without an update: the first page, the newly read
    // version, released buttons and not a single package request.
    if (expected == 2) {
      QCOMPARE(check.stage(), UpdateCheck::Stage::NoUpdate);
      QCOMPARE(page.pages->currentIndex(), 0);
      QCOMPARE(page.oldVersion->text(), "当前版本" + installedLater);
      QVERIFY(page.update->isHidden());
      QVERIFY(page.ok->isEnabled() && page.cancel->isEnabled() && !page.close->isHidden());
      QCOMPARE(requestsContaining(store(), ".zip"), 0);
      return;
    }
    QCOMPARE(check.fullUpdate(), expected == 1);
    QCOMPARE(check.objectKey(), kPrefix + folder + "/" + version + ".zip");
    QCOMPARE(check.localZip(), inst.root + "/" + version + ".zip");
    if (expected == 1) {
      QCOMPARE(check.updaterObjectKey(), kPrefix + "/Update.zip");  // no base release listed
      QCOMPARE(check.localUpdaterZip(), inst.root + "/Update.zip");
    }
    // No package is in the bucket: the download fails and the dialog can be closed again.
    QCOMPARE(check.stage(), UpdateCheck::Stage::Failed);
  }

  void failedDownloadOrCheckLeavesTheRecords_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("package missing") << "missing";
    QTest::newRow("transfer cut off") << "cut";
    QTest::newRow("checksum mismatch") << "checksum";
    QTest::newRow("zip slip") << "slip";
    QTest::newRow("not a zip") << "garbage";
  }
  // The faults stop the update at different steps: a missing or cut package during the transfer, a
  // wrong checksum after it, a bad archive while unpacking. The outcome is the same: both version
  // fields keep 1.2.005, no deleteVersion.txt is written, the dialog can be closed and a restart
  // is not possible.
  void failedDownloadOrCheckLeavesTheRecords() {
    QFETCH(QString, fault);
    Installation inst;
    install(inst);
    putFolders(store(), {"1.2.009r"});
    const QString key = kPrefix + "1.2.009r/1.2.009.zip";
    QByteArray package = releasePackage("1.2.009");
    if (fault == "slip") {
      pelmar::test::ZipBuilder zip;
      // The last entry climbs out of the folder the archive is unpacked in. The valid entries
      // before it must not save the archive, and outside.txt must not appear.
      zip.dir("1.2.009/").file("1.2.009/" + exe("PelMar"), "p").file("../outside.txt", "escaped");
      QVERIFY(zip.write(inst.tmp.filePath("slip.zip")));
      package = readAll(inst.tmp.filePath("slip.zip"));
    }
    // This row stores no checksum object, so the bytes get through the download and it is the
    // unpacking that has to reject them.
    if (fault == "garbage") package = QByteArray(4096, 'z');
    if (fault != "missing") store().putObject(key, package);
    // The stored object is complete; only its transfer breaks off early.
    if (fault == "cut") QVERIFY(store().setObjectBehaviour(key, FakeStore::cutAfter(100)));
    // 64 hex digits have the right length for SHA-256, so the text is well formed and fails on its
    // value alone.
    if (fault == "checksum") store().putObject(key + ".sha256", QByteArray(64, 'a'));
    UpdatePage page;
    Run run;
    LogCapture log;
    UpdateCheck check(page.widgets(), recording(inst, run));
    check.initUpdateLocalServer(true);
    QTest::mouseClick(page.update, Qt::LeftButton);

    QCOMPARE(check.stage(), UpdateCheck::Stage::Failed);
    QCOMPARE(page.pages->currentIndex(), 1);
    QVERIFY(!page.reload->isEnabled());
    QVERIFY(page.ok->isEnabled() && page.cancel->isEnabled() && !page.close->isHidden());
    QCOMPARE(inst.record("current_version"), QString("1.2.005"));
    QCOMPARE(inst.record("last_failed_version"), QString("1.2.005"));
    QVERIFY(!QFileInfo::exists(inst.root + "/deleteVersion.txt"));
    QVERIFY(!QFileInfo::exists(inst.tmp.filePath("outside.txt")));
    if (fault == "missing" || fault == "cut")
      QVERIFY(log.contains(google::GLOG_INFO, "getObject fail,code:"));
    if (fault == "checksum") {
      QVERIFY(!QFileInfo::exists(inst.root + "/1.2.009"));  // never unpacked
      QVERIFY(!QFileInfo::exists(inst.root + "/1.2.009.zip"));
    }
    if (fault == "slip" || fault == "garbage")
      QVERIFY(log.hasExact(google::GLOG_ERROR, "unzip downloadPelMarpacket failed!"));
    // The restart button stays without effect.
    check.onReloadClicked();
    QVERIFY(run.exits.isEmpty());
  }

  // Once the update is installed, the restart button ends the program even if the updater cannot
  // be started. The failure shows only in the log; the exit code is still 0.
  void failedUpdaterStartStillEndsTheProgram() {
    Installation inst;
    install(inst);
    putFolders(store(), {"1.2.009i"});
    store().putObject(kPrefix + "1.2.009i/1.2.009.zip", releasePackage("1.2.009"));
    UpdatePage page;
    Run run;
    LogCapture log;
    UpdateCheck check(page.widgets(), recording(inst, run));  // no Update_Pelmar to start
    check.initUpdateLocalServer(true);
    QTest::mouseClick(page.update, Qt::LeftButton);
    QCOMPARE(check.programToRun(), exe("PelMar"));
    QTest::mouseClick(page.reload, Qt::LeftButton);
    const QString updater = inst.updaterDir + "/" + exe("Update_Pelmar");
    // The whole message has to match, including the leading space and the two spaces before
    // "failed!".
    QVERIFY(log.hasExact(google::GLOG_ERROR, (" reload " + updater + "  failed!").toStdString()));
    QCOMPARE(run.exits, QList<int>({0}));
  }
};

// The tests build widgets and click on them, which needs a full widget application and not just a
// core one.
QTEST_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"

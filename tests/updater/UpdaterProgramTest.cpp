// The built Update_Pelmar, run in temporary installation trees against the fake object store,
// with fake PelMar programs that record their path, arguments and working folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "FakeStore.h"
#include "InstallTree.h"
#include "ZipBuilder.h"
#include "pelmar/VersionInfo.h"

using pelmar::test::FakeStore;
using pelmar::test::fileText;
using pelmar::test::ZipBuilder;

namespace {

const QString kEnv = QStringLiteral("PELMAR/testEnvironment/");

struct Outcome {
  int exitCode = -100;
  bool finished = false;
  QString out;  // standard output: the storage lines
  QString err;  // standard error: the log lines
  bool logged(const QString& text) const { return err.contains(text); }
};

class UpdaterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = QDir(dir_.path()).canonicalPath();
    record_ = root_ + "/started.txt";
    store_ = std::make_unique<FakeStore>();
    ASSERT_TRUE(store_->running()) << store_->failure().toStdString();
    QDir().mkpath(root_ + "/tmp");
  }

  // An updater folder Update<updaterVersion> with the program, its configuration, the store's
  // account and the bundled version's fake PelMar.
  QString makeUpdater(const QString& updaterVersion, bool withConfig = true,
                      bool withBundledProgram = true) {
    const QString appDir = root_ + "/Update" + updaterVersion;
    EXPECT_TRUE(QDir().mkpath(appDir + "/" + updaterVersion));
    installProgram(appDir);
    if (withConfig) pelmar::test::writeUpdateConfig(appDir, updaterVersion);
    EXPECT_TRUE(store_->writeStorageIni(appDir + "/storage.ini", false));
    if (withBundledProgram) writeProgram(appDir + "/" + updaterVersion + "/PelMar");
    return appDir;
  }

  static void installProgram(const QString& appDir) {
    const QString target = appDir + "/Update_Pelmar";
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_PROGRAM), target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void writeProgram(const QString& path) const {
    ASSERT_TRUE(pelmar::test::writeFakeProgram(path, record_));
  }

  static void writeRecord(const QString& appDir, const QString& version, const QString& exe,
                          const QString& forbid = QString()) {
    pelmar::VersionInfoFile file(appDir + "/versioninfo.ini", "PelMar");
    ASSERT_TRUE(pelmar::writeVersionRecord(file, version, exe));
    if (!forbid.isEmpty()) {
      ASSERT_TRUE(file.setValue("forbid_version", forbid));
    }
  }

  QByteArray releasePackage(const QString& version) const {
    return pelmar::test::writeReleasePackage(root_ + "/tmp/pkg.zip", version, record_);
  }

  QProcess* start(const QString& appDir, const QStringList& args,
                  const QMap<QString, QString>& env = {}) {
    auto* p = new QProcess();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    // The single-instance locks of this tree only, not the session's runtime folder.
    e.insert("TMPDIR", root_ + "/tmp");
    e.remove("XDG_RUNTIME_DIR");
    e.insert("PELMAR_UPDATER_FORCE_DELAY_MS", "300");
    // Qt's platform singletons are only recognised by the leak suppressions with full stacks.
    if (e.contains("ASAN_OPTIONS")) {
      e.insert("ASAN_OPTIONS", e.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
    }
    e.insert("PELMAR_UPDATER_TIMEOUT_MS", "5000");
    for (auto it = env.begin(); it != env.end(); ++it) {
      e.insert(it.key(), it.value());
    }
    p->setProcessEnvironment(e);
    p->setWorkingDirectory(appDir);
    p->start(appDir + "/Update_Pelmar", args);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  static Outcome finish(QProcess* p, int timeoutMs = 60000) {
    Outcome r;
    r.finished = p->waitForFinished(timeoutMs);
    if (!r.finished) {
      p->kill();
      p->waitForFinished(5000);
    }
    r.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -200;
    r.out = QString::fromUtf8(p->readAllStandardOutput());
    r.err = QString::fromUtf8(p->readAllStandardError());
    delete p;
    return r;
  }

  Outcome run(const QString& appDir, const QStringList& args = {},
              const QMap<QString, QString>& env = {}) {
    return finish(start(appDir, args, env));
  }

  QStringList started(int waitMs = 5000) const {
    return pelmar::test::recordedStarts(record_, waitMs);
  }

  static QString versionValue(const QString& appDir, const QString& key) {
    return pelmar::VersionInfoFile(appDir + "/versioninfo.ini", "PelMar").value(key);
  }

  QTemporaryDir dir_;
  QString root_;
  QString record_;
  std::unique_ptr<FakeStore> store_;
};

TEST_F(UpdaterProgram, withoutUpdateConfigEndsWithZeroAfterRemovingLeftovers) {
  const QString appDir = makeUpdater("1.4.001", false);
  QDir().mkpath(root_ + "/1.3.000");
  QFile(root_ + "/1.3.005.zip").open(QIODevice::WriteOnly);
  QFile list(root_ + "/deleteVersion.txt");
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("1.3.005.zip;;1.3.000;");
  list.close();

  const Outcome r = run(appDir);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.logged("There isn't UpdateConfig.ini !")) << r.err.toStdString();
  EXPECT_TRUE(started(500).isEmpty());
  EXPECT_FALSE(QFile::exists(root_ + "/deleteVersion.txt"));
  EXPECT_FALSE(QFile::exists(root_ + "/1.3.005.zip"));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/1.3.000"));
  EXPECT_FALSE(QFile::exists(appDir + "/versioninfo.ini"));
}

TEST_F(UpdaterProgram, createsTheRecordAndStartsTheInstalledVersionWhenNothingIsNewer) {
  const QString appDir = makeUpdater("1.4.001");
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");
  store_->putObject(kEnv + "1.3.999d/x", "ignored");

  const Outcome r = run(appDir);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.logged("create version config file:" + appDir + "/versioninfo.ini"));
  EXPECT_TRUE(r.logged("there is no new version need to download."));
  EXPECT_TRUE(r.out.contains("commonPrefix,name:" + kEnv + "1.4.001r/")) << r.out.toStdString();
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.001");
  EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.001");
  EXPECT_EQ(versionValue(appDir, "exe_path"), appDir + "/1.4.001/PelMar");
  EXPECT_EQ(started(), (QStringList{"path=" + appDir + "/1.4.001/PelMar", "cwd=" + appDir, "end"}));
}

TEST_F(UpdaterProgram, aListingPagedByKeysReportsEachFolderOnceAndDecidesAfterTheLastPage) {
  // A service that pages by keys, two a page, sends a folder whose keys span two pages twice.
  FakeStore::Options options;
  options.defaultMaxKeys = 2;
  store_ = std::make_unique<FakeStore>(options);
  ASSERT_TRUE(store_->running()) << store_->failure().toStdString();
  ASSERT_TRUE(store_->setListingBehaviour("*", FakeStore::keyPages()));
  const QString appDir = makeUpdater("1.4.001");
  writeRecord(appDir, "1.4.003", appDir + "/1.4.001/PelMar");
  // The first page holds objects only: the help-package check, which reads one page, prints
  // no folder.
  store_->putObject(kEnv + "0a.txt", "x");
  store_->putObject(kEnv + "0b.txt", "x");
  for (const QString folder : {"1.4.001r/", "1.4.003r/"}) {
    for (const QString file : {"a.zip", "b.zip", "readme.txt"})
      store_->putObject(kEnv + folder + file, "x");
  }

  const Outcome r = run(appDir);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  for (const QString folder : {"1.4.001r/", "1.4.003r/"})
    EXPECT_EQ(r.out.count("commonPrefix,name:" + kEnv + folder), 1) << r.out.toStdString();
  EXPECT_EQ(r.err.count("last_version_1.4.003"), 1) << r.err.toStdString();
  EXPECT_TRUE(r.logged("there is no new version need to download."));
  EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
}

// A listed folder ".." (only a store can list one) passes for three empty fields; with no
// version recorded it would be newer and install to <root>/../PelMar. It is refused instead and
// the installed version starts.
TEST_F(UpdaterProgram, aReleaseFolderThatIsNoVersionIsRefused) {
  for (const QString& folder : {QStringLiteral("../"), QStringLiteral("..i/")}) {
    SCOPED_TRACE(folder.toStdString());
    QFile::remove(record_);
    const QString appDir = makeUpdater("1.4.001");
    writeRecord(appDir, "1.4.001", appDir + "/1.4.001/PelMar");
    ASSERT_TRUE(pelmar::VersionInfoFile(appDir + "/versioninfo.ini", "PelMar")
                    .setValue("last_failed_version", ""));
    ASSERT_TRUE(store_->setListingBehaviour("*", FakeStore::extraPrefixes({kEnv + folder})));

    const Outcome r = run(appDir);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("commonPrefix,name:" + kEnv + folder)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("a release folder is not named by a version"))
        << r.out.toStdString();
    EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
    EXPECT_FALSE(r.out.contains("ProgressCallback"));
    EXPECT_FALSE(QFileInfo::exists(root_ + "/../PelMar"));
  }
}

TEST_F(UpdaterProgram, aDeclinedOptionalReleaseStartsTheInstalledVersionWithoutAWindow) {
  const QString appDir = makeUpdater("1.4.001");
  writeRecord(appDir, "1.4.001", appDir + "/1.4.001/PelMar", "1.4.002");
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "notes");

  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.logged("forbid_v1.4.002"));
  EXPECT_FALSE(r.logged("readme")) << "no offer page";
  EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
  EXPECT_FALSE(QFileInfo::exists(root_ + "/1.4.002"));
}

TEST_F(UpdaterProgram, anOptionalReleaseIsOfferedWithItsNotesAndASecondInstanceIsRefused) {
  const QString appDir = makeUpdater("1.4.001");
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "修复了若干问题");
  // The first instance closes its window by itself after a while, releasing its key.
  QProcess* first = start(
      appDir, {}, {{"PELMAR_UPDATER_CLICK", "closex"}, {"PELMAR_UPDATER_CLICK_DELAY_MS", "6000"}});
  // The offer keeps the updater running; the notes were fetched for the page.
  QElapsedTimer t;
  t.start();
  while (fileText(appDir + "/readme.txt") != "修复了若干问题" && t.elapsed() < 20000)
    QThread::msleep(50);
  EXPECT_EQ(fileText(appDir + "/readme.txt"), "修复了若干问题");
  EXPECT_FALSE(first->waitForFinished(1000)) << "the window waits for the user";

  const Outcome second = run(appDir, {"x"});
  EXPECT_EQ(second.exitCode, 255);  // -1
  EXPECT_TRUE(second.logged("start failed")) << second.err.toStdString();
  EXPECT_FALSE(second.logged("process id")) << second.err.toStdString();

  const Outcome r = finish(first);
  EXPECT_EQ(r.exitCode, 0) << "closed without starting anything";
  EXPECT_TRUE(started(300).isEmpty());
}

TEST_F(UpdaterProgram, aRunningPelMarDoesNotBlockTheUpdater) {
  const QString appDir = makeUpdater("1.4.001", false);
  QProcess pelmar;  // holds PelMar's lock in the updater's temporary folder
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("TMPDIR", root_ + "/tmp");
  e.remove("XDG_RUNTIME_DIR");
  pelmar.setProcessEnvironment(e);
  pelmar.start(QStringLiteral(PELMAR_CHILDREN_DIR "/pelmar_instance_holder"),
               {QStringLiteral("PelMar")});
  ASSERT_TRUE(pelmar.waitForReadyRead(30000));
  ASSERT_EQ(pelmar.readLine().trimmed().toStdString(), "held");

  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.logged("start failed")) << r.err.toStdString();
  EXPECT_TRUE(r.logged("process id : ")) << r.err.toStdString();
  EXPECT_EQ(pelmar.state(), QProcess::Running);
  pelmar.closeWriteChannel();
  EXPECT_TRUE(pelmar.waitForFinished(30000));
}

TEST_F(UpdaterProgram, notNowRecordsTheDeclinedReleaseEvenWhenTheStartFails) {
  const QString appDir = makeUpdater("1.4.001", true, false);  // no program to start
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "notes");

  const Outcome r = run(appDir, {}, {{"PELMAR_UPDATER_CLICK", "pushButton_no_update"}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(versionValue(appDir, "forbid_version"), "1.4.002");
  EXPECT_TRUE(r.logged("launch current version[" + appDir + "/1.4.001/PelMar]failed !"));
  EXPECT_TRUE(started(300).isEmpty());
}

TEST_F(UpdaterProgram, aForcedReleaseIsInstalledAfterTheIntervalAndStarted) {
  const QString appDir = makeUpdater("1.4.001");
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");
  store_->putObject(kEnv + "1.4.002i/1.4.002.zip", releasePackage("1.4.002"));

  const Outcome r = run(appDir, {"--from-pelmar"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("ProgressCallback[] => ")) << r.out.toStdString();
  EXPECT_EQ(started(), (QStringList{"path=" + root_ + "/1.4.002/PelMar", "cwd=" + appDir,
                                    "arg=--from-pelmar", "end"}));
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.002");
  EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.002");
  EXPECT_EQ(versionValue(appDir, "exe_path"), root_ + "/1.4.002/PelMar");
  EXPECT_EQ(versionValue(appDir, "update_version"), "");
  EXPECT_EQ(fileText(root_ + "/deleteVersion.txt"), "1.4.002.zip;1.4.001");
}

TEST_F(UpdaterProgram, aFullUpdateInstallsTheNewUpdaterAndItsNextStartRemovesTheLeftovers) {
  const QString appDir = makeUpdater("1.3.001");
  writeRecord(appDir, "1.3.020", appDir + "/1.3.001/PelMar");
  QDir().mkpath(root_ + "/1.3.020");
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", releasePackage("1.4.001"));
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "1.4.002");
  ZipBuilder updater;
  updater.dir("Update1.4.001/")
      .file("Update1.4.001/UpdateConfig.ini",
            "[update_software]\napp_pkg_type=2\nupdate_current_version=1.4.001\n"
            "app_software_name=PelMar\nworkEnvironment=false\n");
  ASSERT_TRUE(updater.write(root_ + "/tmp/updater.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.4.001r/Update1.4.001.zip", root_ + "/tmp/updater.zip"));

  const Outcome r = run(appDir, {}, {{"PELMAR_UPDATER_CLICK", "pushButton_do_update"}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString newUpdater = root_ + "/Update1.4.001";
  EXPECT_TRUE(QFileInfo(root_ + "/1.4.002/PelMar").isExecutable());
  EXPECT_TRUE(QFile::exists(newUpdater + "/UpdateConfig.ini"));
  EXPECT_FALSE(QFile::exists(root_ + "/Update1.4.001.zip"));
  EXPECT_EQ(versionValue(newUpdater, "current_version"), "1.4.002");
  EXPECT_EQ(versionValue(newUpdater, "update_version"), "1.4.001");
  EXPECT_EQ(versionValue(newUpdater, "exe_path"), root_ + "/1.4.002/PelMar");
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.3.020") << "the old record stays";
  EXPECT_EQ(fileText(root_ + "/deleteVersion.txt"),
            "Update1.4.001.zip;Update1.3.001;1.4.002.zip;1.3.020");
  EXPECT_EQ(started().value(0), "path=" + root_ + "/1.4.002/PelMar");

  // The next start is the new updater's; the list also names its own folder, which stays.
  QFile::remove(record_);
  installProgram(newUpdater);
  ASSERT_TRUE(store_->writeStorageIni(newUpdater + "/storage.ini", false));
  QFile list(root_ + "/deleteVersion.txt");
  ASSERT_TRUE(list.open(QIODevice::Append));
  list.write(";Update1.4.001");
  list.close();
  const Outcome next = run(newUpdater);
  EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
  EXPECT_FALSE(QFile::exists(root_ + "/deleteVersion.txt"));
  EXPECT_FALSE(QFileInfo::exists(appDir));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/1.3.020"));
  EXPECT_FALSE(QFile::exists(root_ + "/1.4.002.zip"));
  EXPECT_TRUE(QFile::exists(newUpdater + "/Update_Pelmar"));
  EXPECT_TRUE(QFileInfo(root_ + "/1.4.002/PelMar").isExecutable());
  EXPECT_EQ(started().value(0), "path=" + root_ + "/1.4.002/PelMar");
}

TEST_F(UpdaterProgram, aFailingListingStartsTheInstalledVersionWhichOutlivesTheUpdater) {
  const QString appDir = makeUpdater("1.4.001");
  store_->setListingBehaviour("*", FakeStore::errorReply(503, "ServiceUnavailable", "busy"));
  // The child records only after a second, long after the updater has gone.
  const QString program = appDir + "/1.4.001/PelMar";
  QFile f(program);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nsleep 1\necho alive >&2\n" +
          pelmar::test::fakeProgram(record_).mid(QByteArray("#!/bin/sh\n").size()));
  f.close();

  QElapsedTimer t;
  t.start();
  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("ListObjects fail,code:ServiceUnavailable,message:busy"))
      << r.out.toStdString();
  EXPECT_TRUE(started(0).isEmpty()) << "the updater did not wait for its child";
  EXPECT_EQ(started().value(0), "path=" + program);
}

TEST_F(UpdaterProgram, aFailedDownloadStartsTheInstalledVersion) {
  const QString appDir = makeUpdater("1.4.001");
  store_->putObject(kEnv + "1.4.002i/readme.txt", "no package here");

  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.logged("getObject fail,code:NoSuchKey")) << r.err.toStdString();
  EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
  EXPECT_FALSE(QFile::exists(root_ + "/deleteVersion.txt"));
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.001");
}

TEST_F(UpdaterProgram, withNothingToStartTheErrorPageEndsWithOne) {
  const QString appDir = makeUpdater("1.4.001", true, false);
  writeRecord(appDir, "1.3.000", appDir + "/1.3.000/PelMar");  // reset to 1.4.001

  const Outcome r = run(appDir, {}, {{"PELMAR_UPDATER_CLICK", "pushButton_close_error"}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.logged("update version config file:"));
  EXPECT_TRUE(r.logged("no version could be started"));
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.001");
}

TEST_F(UpdaterProgram, argumentsArePassedOnUnchangedAndALinkIsLogged) {
  const QString appDir = makeUpdater("1.4.001");
  struct Case {
    QStringList args;
  };
  for (const Case& c : {Case{{"quorvx://10&x"}}, Case{{"a b", "", "quorvx://1&y", "c"}}}) {
    QFile::remove(record_);
    const Outcome r = run(appDir, c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected{"path=" + appDir + "/1.4.001/PelMar", "cwd=" + appDir};
    for (const QString& a : c.args) expected << "arg=" + a;
    expected << "end";
    EXPECT_EQ(started(), expected);
    for (int i = 0; i < c.args.size(); ++i) {
      EXPECT_TRUE(r.logged(QString("argc%1:%2").arg(i + 1).arg(c.args[i])));
    }
    EXPECT_EQ(r.logged("params0:quorvx://10&x"), c.args.size() == 1);
  }
}

TEST_F(UpdaterProgram, aLinkNumberNamesPelMarInTheRecordedFolder) {
  const QString appDir = makeUpdater("1.4.001");
  const QString other = appDir + "/1.4.001/Other";
  writeProgram(other);
  writeRecord(appDir, "1.4.001", other);
  struct Case {
    QStringList args;
    QString program;
  };
  const QString pelmar = appDir + "/1.4.001/PelMar";
  for (const Case& c : {Case{{"quorvx://10&x"}, pelmar}, Case{{"quorvx://2"}, pelmar},
                        Case{{"quorvx://3&x"}, other}, Case{{"quorvx://"}, other},
                        Case{{"plain"}, other}, Case{{"quorvx://12", "second"}, other}}) {
    QFile::remove(record_);
    const Outcome r = run(appDir, c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = started();
    EXPECT_EQ(lines.value(0), "path=" + c.program) << c.args.join(' ').toStdString();
    EXPECT_EQ(lines.value(2), "arg=" + c.args.first());
  }
}

}  // namespace

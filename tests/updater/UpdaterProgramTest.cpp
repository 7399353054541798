// The built Update_Pelmar, run in temporary installation trees against the fake object store,
// with fake PelMar programs that record their path, arguments and working folder.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include "FakeStore.h"
#include "InstallTree.h"
#include "ZipBuilder.h"
#include "pelmar/StorageConfig.h"
#include "pelmar/VersionInfo.h"

using pelmar::test::FakeStore;
using pelmar::test::fileText;
using pelmar::test::ZipBuilder;

namespace {

// Lists compared as readable text.
#define EXPECT_LINES(actual, expected) \
  EXPECT_EQ((actual).join(" | ").toStdString(), QStringList(expected).join(" | ").toStdString())

// Object keys begin with this, as in PELMAR/testEnvironment/1.4.002r/1.4.002.zip. In the cases
// below a release folder ending in r is offered to the user, and one ending in i is installed
// without a click.
const QString kEnv = QStringLiteral("PELMAR/testEnvironment/");

// What one run left behind. The start value -100, like the -200 set by finish(), lies outside the
// 0 to 255 a normal exit can give, so neither passes for a real exit code.
struct Outcome {
  int exitCode = -100;
  bool finished = false;
  QString out;  // standard output: the storage lines
  QString err;  // standard error: the log lines
  bool logged(const QString& text) const { return err.contains(text); }
};

// Each test gets a new folder and a new store. The usual course is makeUpdater(), objects put into
// the store, run(), and then checks on what the fake programs recorded, on versioninfo.ini and on
// the files in the root.
class UpdaterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Paths are compared as text with those the programs log and record, so a temporary folder
    // reached through a symbolic link is resolved first.
    root_ = QDir(dir_.path()).canonicalPath();
    record_ = root_ + "/started.txt";
    store_ = std::make_unique<FakeStore>();
    ASSERT_TRUE(store_->running()) << store_->failure().toStdString();
    // Must exist before a start, because TMPDIR points to it; the packages are built there as
    // well.
    QDir().mkpath(root_ + "/tmp");
  }

  // An updater folder Update<updaterVersion> with the program, its configuration, the store's
  // account and the bundled version's fake PelMar.
  QString makeUpdater(const QString& updaterVersion, bool withConfig = true,
                      bool withBundledProgram = true) {
    const QString appDir = root_ + "/Update" + updaterVersion;
    // For "1.4.001" this gives Update1.4.001/1.4.001, the place of the bundled PelMar. No
    // versioninfo.ini is written here, so unless a test calls writeRecord() the updater starts
    // without a record.
    EXPECT_TRUE(QDir().mkpath(appDir + "/" + updaterVersion));
    installProgram(appDir);
    if (withConfig) pelmar::test::writeUpdateConfig(appDir, updaterVersion);
    EXPECT_TRUE(store_->writeStorageIni(appDir + "/storage.ini", false));
    if (withBundledProgram) writeProgram(appDir + "/" + updaterVersion + "/PelMar");
    return appDir;
  }

  static void installProgram(const QString& appDir) {
    const QString target = appDir + "/Update_Pelmar";
    // QFile::copy() does not overwrite. One test has a fake Update_Pelmar in this place, which has
    // to go before the real program can take it.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_PROGRAM), target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // A failed ASSERT leaves just this helper, not the test that called it; the test goes on and
  // usually fails again at its own checks.
  void writeProgram(const QString& path) const {
    ASSERT_TRUE(pelmar::test::writeFakeProgram(path, record_));
  }

  static void writeRecord(const QString& appDir, const QString& version, const QString& exe,
                          const QString& forbid = QString()) {
    // The record can name a version and a program that do not belong together, which several cases
    // need. The declined version is written only when one is given.
    pelmar::VersionInfoFile file(appDir + "/versioninfo.ini", "PelMar");
    ASSERT_TRUE(pelmar::writeVersionRecord(file, version, exe));
    if (!forbid.isEmpty()) {
      ASSERT_TRUE(file.setValue("forbid_version", forbid));
    }
  }

  // Rewrites the same tmp/pkg.zip at each call, so the returned bytes are what counts; a caller
  // puts them into the store before or after building the next package.
  QByteArray releasePackage(const QString& version) const {
    return pelmar::test::writeReleasePackage(root_ + "/tmp/pkg.zip", version, record_);
  }

  QProcess* start(const QString& appDir, const QStringList& args,
                  const QMap<QString, QString>& env = {}) {
    // The caller owns the process and hands it to finish(), which deletes it.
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
    // The caller's variables go in last, so they replace a setting made above under the same name.
    for (auto it = env.begin(); it != env.end(); ++it) {
      e.insert(it.key(), it.value());
    }
    p->setProcessEnvironment(e);
    p->setWorkingDirectory(appDir);
    p->start(appDir + "/Update_Pelmar", args);
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  // Takes over the process. One that overruns the limit is killed and waited for again, so it
  // cannot hold the lock or touch the tree during the next step. The output is read after the end
  // and is therefore complete.
  static Outcome finish(QProcess* p, int timeoutMs = 60000) {
    Outcome r;
    r.finished = p->waitForFinished(timeoutMs);
    if (!r.finished) {
      p->kill();
      p->waitForFinished(5000);
    }
    // A crash or a kill gives -200, so a check for exit code 0 fails on it.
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

  // Gives the lines path=, cwd=, one arg= for each argument, and end. The programs append to the
  // file, so a test with several runs removes record_ in between, or it would read the earlier
  // start. Where no start is expected the whole waitMs passes, hence the short waits there.
  QStringList started(int waitMs = 5000) const {
    return pelmar::test::recordedStarts(record_, waitMs);
  }

  // Opens the file anew for each value, so it shows what the last run wrote.
  static QString versionValue(const QString& appDir, const QString& key) {
    return pelmar::VersionInfoFile(appDir + "/versioninfo.ini", "PelMar").value(key);
  }

  // The names in the installation root, sorted, without the test's own files.
  QStringList rootNames() const {
    // Sorted by character code, capitals first: "Update1.4.001" comes before "deleteVersion.txt".
    // The expected lists follow that order.
    QStringList names = QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll("started.txt");
    names.removeAll("tmp");
    return names;
  }

  // A missing file gives an empty list, while an empty file would give a list with one empty name.
  // The order of the names is kept and is part of what the tests check.
  QStringList deleteList() const {
    const QString text = fileText(root_ + "/deleteVersion.txt");
    return text == "<missing>" ? QStringList() : text.split(';');
  }

  // Everything the updater of `appDir` wrote to its log folder.
  static QString logFolderText(const QString& appDir) {
    QString text;
    const QDir logs(appDir + "/log");
    for (const QString& name : logs.entryList(QDir::Files)) text += fileText(logs.filePath(name));
    return text;
  }

  // Empties the installation root for the next case of a table.
  void clearRoot() {
    // Removes started.txt along with the rest, so the next case starts without a record of starts.
    // The store keeps its objects; a case that needs another package under the same key has to put
    // it there again.
    QDir(root_).removeRecursively();
    QDir().mkpath(root_ + "/tmp");
  }

  // Returns just the permission bits, to be compared with an octal number such as 0600, or -1 when
  // the file cannot be examined.
  static int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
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
  // The two empty fields must be skipped: an empty name joined to the root would name the root
  // itself, and with it the whole installation.
  list.write("1.3.005.zip;;1.3.000;");
  list.close();

  const Outcome r = run(appDir);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.logged("There isn't UpdateConfig.ini !")) << r.err.toStdString();
  // A bundled PelMar is in place, so the empty record shows that the updater chose not to start
  // it.
  EXPECT_TRUE(started(500).isEmpty());
  EXPECT_FALSE(QFile::exists(root_ + "/deleteVersion.txt"));
  EXPECT_FALSE(QFile::exists(root_ + "/1.3.005.zip"));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/1.3.000"));
  EXPECT_FALSE(QFile::exists(appDir + "/versioninfo.ini"));
}

TEST_F(UpdaterProgram, createsTheRecordAndStartsTheInstalledVersionWhenNothingIsNewer) {
  const QString appDir = makeUpdater("1.4.001");
  // The store holds the installed version itself and an older one, so neither counts as newer.
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");
  store_->putObject(kEnv + "1.3.999d/x", "ignored");

  const Outcome r = run(appDir);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.logged("create version config file:" + appDir + "/versioninfo.ini"));
  EXPECT_TRUE(r.logged("there is no new version need to download."));
  EXPECT_TRUE(r.out.contains("commonPrefix,name:" + kEnv + "1.4.001r/")) << r.out.toStdString();
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.001");
  // A newly created record names the installed version as the last failed one too.
  EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.001");
  EXPECT_EQ(versionValue(appDir, "exe_path"), appDir + "/1.4.001/PelMar");
  // The whole list is compared: no arg= line may appear, since the updater was given no argument.
  EXPECT_EQ(started(), (QStringList{"path=" + appDir + "/1.4.001/PelMar", "cwd=" + appDir, "end"}));
}

TEST_F(UpdaterProgram, aListingPagedByKeysReportsEachFolderOnceAndDecidesAfterTheLastPage) {
  // A service that pages by keys, two a page, sends a folder whose keys span two pages twice.
  FakeStore::Options options;
  options.defaultMaxKeys = 2;
  // Replaced before makeUpdater(), which writes this store's account into storage.ini; done
  // afterwards, the updater would look for the store that is gone.
  store_ = std::make_unique<FakeStore>(options);
  ASSERT_TRUE(store_->running()) << store_->failure().toStdString();
  ASSERT_TRUE(store_->setListingBehaviour("*", FakeStore::keyPages()));
  const QString appDir = makeUpdater("1.4.001");
  // The record already names the newest release, so nothing is to be installed, although the
  // program it points to lies in the folder 1.4.001.
  writeRecord(appDir, "1.4.003", appDir + "/1.4.001/PelMar");
  // The first page holds objects only: the help-package check, which reads one page, prints
  // no folder.
  store_->putObject(kEnv + "0a.txt", "x");
  // In key order the pages are 0a and 0b; then a and b of 1.4.001r; then its readme with a of
  // 1.4.003r; then b and readme of 1.4.003r. Both folders therefore span two pages and would be
  // printed twice if repeats were not dropped.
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
  // The newest version is logged once, so the decision is made after the last page and not page by
  // page.
  EXPECT_EQ(r.err.count("last_version_1.4.003"), 1) << r.err.toStdString();
  EXPECT_TRUE(r.logged("there is no new version need to download."));
  EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
}

// A listed folder ".." (only a store can list one) passes for three empty fields; with no
// version recorded it would be newer and install to <root>/../PelMar. It is refused instead and
// the installed version starts.
TEST_F(UpdaterProgram, aReleaseFolderThatIsNoVersionIsRefused) {
  // Two release markers: the marker step would leave "1.4.003i" and install that.
  for (const QString& folder : {QStringLiteral("../"), QStringLiteral("..i/"),
                                QStringLiteral("1.4.003ir/"), QStringLiteral("1.4.003ri/")}) {
    SCOPED_TRACE(folder.toStdString());
    // The folder is set up again for each name without clearing the root, so the record of the
    // previous start has to go by hand.
    QFile::remove(record_);
    const QString appDir = makeUpdater("1.4.001");
    writeRecord(appDir, "1.4.001", appDir + "/1.4.001/PelMar");
    ASSERT_TRUE(pelmar::VersionInfoFile(appDir + "/versioninfo.ini", "PelMar")
                    .setValue("last_failed_version", ""));
    // The folder is added to the listing itself, because no stored object is needed to make it
    // appear.
    ASSERT_TRUE(store_->setListingBehaviour("*", FakeStore::extraPrefixes({kEnv + folder})));

    // An offer page would wait for the user; it is closed after a while.
    const Outcome r =
        run(appDir, {},
            {{"PELMAR_UPDATER_CLICK", "closex"}, {"PELMAR_UPDATER_CLICK_DELAY_MS", "8000"}});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Shows that the odd folder did reach the updater; without this line the case would also pass
    // if the store had not listed it.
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
  // The last argument marks 1.4.002 as declined, which is exactly the release the store offers
  // next.
  writeRecord(appDir, "1.4.001", appDir + "/1.4.001/PelMar", "1.4.002");
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "notes");

  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.logged("forbid_v1.4.002"));
  // The notes are fetched for the offer page, so a log without "readme" means that the page was
  // not prepared.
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
  // The notes arriving on disk are the sign that the offer is being prepared and that the first
  // instance holds its lock. The second one must not be started earlier.
  while (fileText(appDir + "/readme.txt") != "修复了若干问题" && t.elapsed() < 20000)
    QThread::msleep(50);
  EXPECT_EQ(fileText(appDir + "/readme.txt"), "修复了若干问题");
  // waitForFinished() returns false when the second passes without an end, so false is the good
  // result here.
  EXPECT_FALSE(first->waitForFinished(1000)) << "the window waits for the user";

  const Outcome second = run(appDir, {"x"});
  // Both runs use the same TMPDIR and so meet at the same lock. An exit code keeps 8 bits, which
  // turns -1 into 255.
  EXPECT_EQ(second.exitCode, 255);  // -1
  EXPECT_TRUE(second.logged("start failed")) << second.err.toStdString();
  EXPECT_FALSE(second.logged("process id")) << second.err.toStdString();

  const Outcome r = finish(first);
  EXPECT_EQ(r.exitCode, 0) << "closed without starting anything";
  EXPECT_TRUE(started(300).isEmpty());
}

TEST_F(UpdaterProgram, aRunningPelMarDoesNotBlockTheUpdater) {
  // Without UpdateConfig.ini the updater ends soon after its instance check, and the lock is what
  // this case is about.
  const QString appDir = makeUpdater("1.4.001", false);
  QProcess pelmar;  // holds PelMar's lock in the updater's temporary folder
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("TMPDIR", root_ + "/tmp");
  e.remove("XDG_RUNTIME_DIR");
  pelmar.setProcessEnvironment(e);
  pelmar.start(QStringLiteral(PELMAR_CHILDREN_DIR "/pelmar_instance_holder"),
               {QStringLiteral("PelMar")});
  // The updater may start only after the holder has said "held"; before that the lock might still
  // be free and the case would prove nothing.
  ASSERT_TRUE(pelmar.waitForReadyRead(30000));
  ASSERT_EQ(pelmar.readLine().trimmed().toStdString(), "held");

  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.logged("start failed")) << r.err.toStdString();
  EXPECT_TRUE(r.logged("process id : ")) << r.err.toStdString();
  // The holder still runs, so the lock was held during the whole run of the updater. Closing its
  // input then lets it end.
  EXPECT_EQ(pelmar.state(), QProcess::Running);
  pelmar.closeWriteChannel();
  EXPECT_TRUE(pelmar.waitForFinished(30000));
}

TEST_F(UpdaterProgram, notNowRecordsTheDeclinedReleaseEvenWhenTheStartFails) {
  const QString appDir = makeUpdater("1.4.001", true, false);  // no program to start
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "notes");

  // The button is named in the environment, as nobody is there to press it.
  const Outcome r = run(appDir, {}, {{"PELMAR_UPDATER_CLICK", "pushButton_no_update"}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The refusal must not depend on a successful start; otherwise the same release would be offered
  // again next time.
  EXPECT_EQ(versionValue(appDir, "forbid_version"), "1.4.002");
  EXPECT_TRUE(r.logged("launch current version[" + appDir + "/1.4.001/PelMar]failed !"));
  EXPECT_TRUE(started(300).isEmpty());
}

TEST_F(UpdaterProgram, aForcedReleaseIsInstalledAfterTheIntervalAndStarted) {
  const QString appDir = makeUpdater("1.4.001");
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");
  // The i folder makes the difference from the cases before: no click is configured, and the
  // release is installed all the same.
  store_->putObject(kEnv + "1.4.002i/1.4.002.zip", releasePackage("1.4.002"));

  const Outcome r = run(appDir, {"--from-pelmar"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("ProgressCallback[] => ")) << r.out.toStdString();
  // The new version lies in the root beside the updater folder, but the working folder stays the
  // updater's. The argument given to the updater reaches the new program.
  EXPECT_EQ(started(), (QStringList{"path=" + root_ + "/1.4.002/PelMar", "cwd=" + appDir,
                                    "arg=--from-pelmar", "end"}));
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.002");
  EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.002");
  EXPECT_EQ(versionValue(appDir, "exe_path"), root_ + "/1.4.002/PelMar");
  EXPECT_EQ(versionValue(appDir, "update_version"), "");
  // The package comes first, then the version it replaced. 1.4.001 is listed although no such
  // folder exists in the root, since the bundled program lies inside the updater folder; the next
  // start has to accept names that are not there.
  EXPECT_EQ(fileText(root_ + "/deleteVersion.txt"), "1.4.002.zip;1.4.001");
}

TEST_F(UpdaterProgram, aFullUpdateInstallsTheNewUpdaterAndItsNextStartRemovesTheLeftovers) {
  const QString appDir = makeUpdater("1.3.001");
  writeRecord(appDir, "1.3.020", appDir + "/1.3.001/PelMar");
  QDir().mkpath(root_ + "/1.3.020");
  // Two releases of the next series play a part: the folder of 1.4.001 also carries the new
  // updater, while 1.4.002 is the program version that gets installed.
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", releasePackage("1.4.001"));
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "1.4.002");
  ZipBuilder updater;
  // The package holds a configuration but no Update_Pelmar, so the second half of the test copies
  // the program in before it can run.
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
  // The updater package is removed at once, while its name still stands in the list below.
  EXPECT_FALSE(QFile::exists(root_ + "/Update1.4.001.zip"));
  EXPECT_EQ(versionValue(newUpdater, "current_version"), "1.4.002");
  // The new updater's record names the updater version 1.4.001 separately from the program version
  // 1.4.002.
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
  // The leading semicolon separates the name from the last one in the file. The updater would
  // delete itself if it followed this entry.
  list.write(";Update1.4.001");
  list.close();
  const Outcome next = run(newUpdater);
  EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
  EXPECT_FALSE(QFile::exists(root_ + "/deleteVersion.txt"));
  // Update1.3.001 was in the list, so the new updater removes the folder of the old one.
  EXPECT_FALSE(QFileInfo::exists(appDir));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/1.3.020"));
  EXPECT_FALSE(QFile::exists(root_ + "/1.4.002.zip"));
  EXPECT_TRUE(QFile::exists(newUpdater + "/Update_Pelmar"));
  EXPECT_TRUE(QFileInfo(root_ + "/1.4.002/PelMar").isExecutable());
  EXPECT_EQ(started().value(0), "path=" + root_ + "/1.4.002/PelMar");
}

TEST_F(UpdaterProgram, aFailingListingStartsTheInstalledVersionWhichOutlivesTheUpdater) {
  const QString appDir = makeUpdater("1.4.001");
  // The updater cannot learn whether there is something newer, and the user must still get the
  // installed version.
  store_->setListingBehaviour("*", FakeStore::errorReply(503, "ServiceUnavailable", "busy"));
  // The child records only once the test opens its gate, after the updater has gone: an updater
  // that waited for its child would never end (the run's own limit ends it).
  const QString program = appDir + "/1.4.001/PelMar";
  const QString gate = dir_.filePath("gate");
  QFile f(program);
  // Overwriting keeps the execute permission that makeUpdater() gave the file.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The loop gives up after 1200 rounds of 0.05 s, about a minute, so a failed test leaves no
  // script behind for good. The write to the error output comes before the recording: a child
  // ended by that write, with the updater gone, would record nothing. The first line of the fake
  // program is cut off because the script already has one.
  f.write("#!/bin/sh\nn=0\nwhile [ ! -e '" + gate.toUtf8() +
          "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\necho alive >&2\n" +
          pelmar::test::fakeProgram(record_).mid(QByteArray("#!/bin/sh\n").size()));
  f.close();

  const Outcome r = run(appDir);
  // Checked before the gate opens, so a start recorded later must come from a child that outlived
  // the updater.
  EXPECT_TRUE(started(0).isEmpty()) << "the child recorded before its gate opened";
  QFile(gate).open(QIODevice::WriteOnly);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("ListObjects fail,code:ServiceUnavailable,message:busy"))
      << r.out.toStdString();
  EXPECT_EQ(started().value(0), "path=" + program);
}

TEST_F(UpdaterProgram, aFailedDownloadStartsTheInstalledVersion) {
  const QString appDir = makeUpdater("1.4.001");
  // The readme makes the release folder appear in the listing, but the package key is missing, so
  // the download ends in NoSuchKey.
  store_->putObject(kEnv + "1.4.002i/readme.txt", "no package here");

  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.logged("getObject fail,code:NoSuchKey")) << r.err.toStdString();
  EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
  // Nothing was stored on disk, so there is nothing to remove at the next start.
  EXPECT_FALSE(QFile::exists(root_ + "/deleteVersion.txt"));
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.001");
}

TEST_F(UpdaterProgram, withNothingToStartTheErrorPageEndsWithOne) {
  const QString appDir = makeUpdater("1.4.001", true, false);
  // The recorded version is older than the updater's own and its program does not exist either, so
  // resetting the record still leaves nothing to start.
  writeRecord(appDir, "1.3.000", appDir + "/1.3.000/PelMar");  // reset to 1.4.001

  const Outcome r = run(appDir, {}, {{"PELMAR_UPDATER_CLICK", "pushButton_close_error"}});
  ASSERT_TRUE(r.finished);
  // The exit code is 1 here, while a declined release whose program fails to start ends with 0.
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
  // The second list has a space inside an argument and an empty argument. Both must arrive as
  // separate arguments, the empty one as a bare "arg=" line, which a command line joined and split
  // again would lose.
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
    // The params0 line is expected only for the run whose sole argument is the link; a link among
    // other arguments is not logged that way.
    EXPECT_EQ(r.logged("params0:quorvx://10&x"), c.args.size() == 1);
  }
}

TEST_F(UpdaterProgram, aLinkNumberNamesPelMarInTheRecordedFolder) {
  const QString appDir = makeUpdater("1.4.001");
  const QString other = appDir + "/1.4.001/Other";
  writeProgram(other);
  // The record points to Other, with PelMar in the same folder, so the recorded path shows which
  // of the two was chosen.
  writeRecord(appDir, "1.4.001", other);
  struct Case {
    QStringList args;
    QString program;
  };
  const QString pelmar = appDir + "/1.4.001/PelMar";
  // The numbers 10 and 2 lead to PelMar, with or without a part after "&". The number 3, a link
  // without a number, plain text, and a link followed by a second argument leave the recorded
  // program in place.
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

// Entries as zip tools on Windows write them: MS-DOS attributes only, no Unix modes.
constexpr unsigned long kMadeByDos = 20;
// The low byte of a zip entry's external attributes holds the MS-DOS bits, and a Unix mode would
// sit in the upper 16 bits. With 0x20 those are zero, so the entry says nothing about being
// executable.
constexpr unsigned long kDosArchive = 0x20;
constexpr unsigned long kDosDirectory = 0x10;

// A release that does not come up leaves the installation as it was: the previous version
// starts, its record stands, the release is not offered again and what it unpacked goes at
// the next start.
TEST_F(UpdaterProgram, aReleaseThatDoesNotStartLeavesThePreviousVersionInstalled) {
  struct Case {
    const char* what;
    // Fills the package for one case. The lambdas refer to the local program bytes, which live
    // until the test ends.
    std::function<void(ZipBuilder&)> build;
    QStringList created;  // names the unpacking creates in the root
  };
  const QByteArray program = pelmar::test::fakeProgram(record_);
  const Case cases[] = {
      {"files under another top folder",
       [&](ZipBuilder& z) {
         // The program itself is good, but it lies in PelMar-1.4.002 and not at 1.4.002/PelMar,
         // where the updater expects it.
         z.dir("PelMar-1.4.002/").file("PelMar-1.4.002/PelMar", program, 0755);
       },
       {"PelMar-1.4.002"}},
      {"a program that cannot be started",
       [&](ZipBuilder& z) { z.dir("1.4.002/").file("1.4.002/PelMar", "no program\n", 0755); },
       {"1.4.002"}},
      {"no Unix modes and no program to start",
       [&](ZipBuilder& z) {
         z.raw("1.4.002/", {}, kDosDirectory, kMadeByDos)
             .raw("1.4.002/PelMar", "no program\n", kDosArchive, kMadeByDos);
       },
       {"1.4.002"}},
      {"the program is a folder",
       [&](ZipBuilder& z) { z.dir("1.4.002/").dir("1.4.002/PelMar/"); },
       {"1.4.002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Wipes the failed attempt of the previous case together with its record, in which 1.4.002
    // already stands as failed and would not be tried again.
    clearRoot();
    const QString appDir = makeUpdater("1.4.001");
    const QString previous = appDir + "/1.4.001/PelMar";
    store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");
    ZipBuilder zip;
    c.build(zip);
    ASSERT_TRUE(zip.write(root_ + "/tmp/release.zip"));
    ASSERT_TRUE(store_->putFile(kEnv + "1.4.002i/1.4.002.zip", root_ + "/tmp/release.zip"));

    // A page that says the release does not start would be closed after a while.
    const QMap<QString, QString> closeErrorPage{{"PELMAR_UPDATER_CLICK", "pushButton_close_error"},
                                                {"PELMAR_UPDATER_CLICK_DELAY_MS", "8000"}};
    const Outcome r = run(appDir, {}, closeErrorPage);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_LINES(started(), (QStringList{"path=" + previous, "cwd=" + appDir, "end"}));
    EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.001");
    EXPECT_EQ(versionValue(appDir, "exe_path"), previous);
    // This entry keeps the release from being tried at each start; the second run below relies on
    // it.
    EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.002");
    EXPECT_TRUE(r.logged("new version[1.4.002]update failed!")) << r.err.toStdString();
    // The package and the version folder are listed in each case, even where no folder 1.4.002 was
    // unpacked. Other top folders follow: the first case gives 1.4.002.zip, 1.4.002,
    // PelMar-1.4.002.
    QStringList expectedList{"1.4.002.zip", "1.4.002"};
    for (const QString& name : c.created)
      if (!expectedList.contains(name)) expectedList << name;
    EXPECT_LINES(deleteList(), expectedList);

    // The next start removes the attempt and starts the previous version without an offer.
    QFile::remove(record_);
    // The bad release is still in the store, so the quiet second start is due to the record and
    // not to a changed listing.
    const Outcome next = run(appDir, {}, closeErrorPage);
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(started().value(0), "path=" + previous);
    EXPECT_TRUE(next.logged("there is no new version need to download."));
    EXPECT_FALSE(next.out.contains("ProgressCallback"));
    // Package, unpacked folders and the list itself are gone.
    EXPECT_LINES(rootNames(), QStringList{"Update1.4.001"});
  }
}

// A release zipped on Windows carries no Unix modes: its program gets its execute bit and
// starts.
TEST_F(UpdaterProgram, aReleaseWithoutUnixModesStarts) {
  const QString appDir = makeUpdater("1.4.001");
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");
  ZipBuilder zip;
  zip.raw("1.4.002/", {}, kDosDirectory, kMadeByDos)
      .raw("1.4.002/PelMar", pelmar::test::fakeProgram(record_), kDosArchive, kMadeByDos)
      .raw("1.4.002/readme.md", "notes", kDosArchive, kMadeByDos);
  ASSERT_TRUE(zip.write(root_ + "/tmp/release.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.4.002i/1.4.002.zip", root_ + "/tmp/release.zip"));

  const Outcome r = run(appDir, {},
                        {{"PELMAR_UPDATER_CLICK", "pushButton_close_error"},
                         {"PELMAR_UPDATER_CLICK_DELAY_MS", "8000"}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_LINES(started(),
               (QStringList{"path=" + root_ + "/1.4.002/PelMar", "cwd=" + appDir, "end"}));
  EXPECT_TRUE(QFileInfo(root_ + "/1.4.002/PelMar").isExecutable());
  // The execute bit goes to the program and is not handed out to the other files of the package.
  EXPECT_FALSE(QFileInfo(root_ + "/1.4.002/readme.md").isExecutable());
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.002");
  EXPECT_EQ(versionValue(appDir, "exe_path"), root_ + "/1.4.002/PelMar");
}

// A package that fails while it is unpacked leaves nothing the next start does not remove.
TEST_F(UpdaterProgram, aFailedUnpackListsWhatItLeftForTheNextStart) {
  const QString appDir = makeUpdater("1.4.001");
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");
  ZipBuilder zip;  // the folder of the last entry is missing: the unpacking stops there
  // The entries are unpacked in this order, so 1.4.002 and extra are already on disk when the last
  // one fails.
  zip.dir("1.4.002/").file("1.4.002/PelMar", "x", 0755).dir("extra/").file("missing/x", "x");
  ASSERT_TRUE(zip.write(root_ + "/tmp/release.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.4.002i/1.4.002.zip", root_ + "/tmp/release.zip"));

  const Outcome r = run(appDir);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.logged("unzip downloadPelMarpacket failed!"));
  EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
  // The folder extra belongs to no version and could not be guessed from the release name, so the
  // names have to come from what was unpacked.
  EXPECT_LINES(deleteList(), (QStringList{"1.4.002.zip", "1.4.002", "extra"}));
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.001");
  EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.001") << "it may be tried again";

  QFile::remove(record_);
  // The release is not marked as failed, so the next start would download it again and leave new
  // files. Taking it out of the store lets that run show the clean-up alone.
  ASSERT_TRUE(store_->removeObject(kEnv + "1.4.002i/1.4.002.zip"));
  const Outcome next = run(appDir);
  EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
  EXPECT_LINES(rootNames(), QStringList{"Update1.4.001"});
}

// Why a listing failed is in the log folder, where an operator looks; the secret never is.
TEST_F(UpdaterProgram, listingFailuresAreLoggedWithTheirReason) {
  struct Case {
    const char* what;
    // Spoils one setting in a copy of the working account, so the expected error code can have
    // just that one cause.
    std::function<void(pelmar::StorageConfig&)> change;
    QString line;
  };
  const Case cases[] = {
      {"wrong key id", [](pelmar::StorageConfig& c) { c.accessKeyId = "LTAI-unknown"; },
       "ListObjects fail,code:InvalidAccessKeyId"},
      {"wrong secret",
       [](pelmar::StorageConfig& c) { c.accessKeySecret = "not-the-secret-of-this-store"; },
       "ListObjects fail,code:SignatureDoesNotMatch"},
      {"missing bucket", [](pelmar::StorageConfig& c) { c.bucket = "no-such-bucket"; },
       "ListObjects fail,code:NoSuchBucket"},
      {"untrusted certificate",  // this store's CA is not known to the program
       [this](pelmar::StorageConfig& c) { c.endpoint = store_->httpsEndpoint(); },
       "ListObjects fail,code:NetworkError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the log folder of the case before, so the line found below was written by this run.
    clearRoot();
    const QString appDir = makeUpdater("1.4.001");
    pelmar::StorageConfig config = store_->config(false);
    c.change(config);
    ASSERT_TRUE(pelmar::writeStorageConfig(appDir + "/storage.ini", config));
    const Outcome r = run(appDir);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(c.line)) << r.out.toStdString();
    const QString log = logFolderText(appDir);
    EXPECT_TRUE(log.contains(c.line)) << log.toStdString();
    // The text searched for is the secret as changed by the case, which is the one the program
    // really read.
    EXPECT_FALSE(log.contains(config.accessKeySecret));
    // No listing is possible in these cases, and the installed version must still start.
    EXPECT_EQ(started().value(0), "path=" + appDir + "/1.4.001/PelMar");
  }
}

// A full update gives the new updater folder the account and starts the new version in it; the
// old updater, started again, hands over to it, and the new one neither repeats the update nor
// lacks the account.
TEST_F(UpdaterProgram, aFullUpdateMovesTheAccountAndTheWorkingFolderToTheNewUpdater) {
  const QString appDir = makeUpdater("1.3.001");
  writeRecord(appDir, "1.3.020", appDir + "/1.3.001/PelMar");
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", releasePackage("1.4.001"));
  store_->putObject(kEnv + "1.4.002r/1.4.002.zip", releasePackage("1.4.002"));
  store_->putObject(kEnv + "1.4.002r/readme.txt", "1.4.002");
  ZipBuilder updater;  // zipped on Windows; its updater is a fake that records its start
  updater.raw("Update1.4.001/", {}, kDosDirectory, kMadeByDos)
      .raw("Update1.4.001/UpdateConfig.ini",
           "[update_software]\napp_pkg_type=2\nupdate_current_version=1.4.001\n"
           "app_software_name=PelMar\nworkEnvironment=false\n",
           kDosArchive, kMadeByDos)
      .raw("Update1.4.001/Update_Pelmar", pelmar::test::fakeProgram(record_), kDosArchive,
           kMadeByDos);
  ASSERT_TRUE(updater.write(root_ + "/tmp/updater.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.4.001r/Update1.4.001.zip", root_ + "/tmp/updater.zip"));
  // Kept from the store's own account, to be compared with what the new folder receives and
  // searched for in the output.
  const QString secret = store_->config(false).accessKeySecret;

  const Outcome r = run(appDir, {"a"}, {{"PELMAR_UPDATER_CLICK", "pushButton_do_update"}});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString newUpdater = root_ + "/Update1.4.001";
  // After a full update the program runs in the new updater's folder; after a normal one it stays
  // in the old folder.
  EXPECT_LINES(started(), (QStringList{"path=" + root_ + "/1.4.002/PelMar", "cwd=" + newUpdater,
                                       "arg=a", "end"}));
  // The file holds the secret, so nobody but the owner may read it.
  EXPECT_EQ(fileMode(newUpdater + "/storage.ini"), 0600);
  const std::optional<pelmar::StorageConfig> carried =
      pelmar::readStorageConfig(newUpdater + "/storage.ini");
  ASSERT_TRUE(carried.has_value());
  EXPECT_EQ(carried->accessKeySecret, secret);
  EXPECT_FALSE(r.err.contains(secret) || r.out.contains(secret) ||
               logFolderText(appDir).contains(secret));
  EXPECT_TRUE(QFileInfo(newUpdater + "/Update_Pelmar").isExecutable());
  EXPECT_EQ(versionValue(newUpdater, "current_version"), "1.4.002");
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.3.020");
  // In the old record just the pointer to the new updater is set, and the old program version
  // stays. This pointer is what makes the next start of the old updater hand over.
  EXPECT_EQ(versionValue(appDir, "update_version"), "1.4.001");

  // The old updater started again: the new one is started in its folder, and the leftovers
  // stay for it.
  QFile::remove(record_);
  const Outcome old =
      run(appDir, {"b"},
          {{"PELMAR_UPDATER_CLICK", "closex"}, {"PELMAR_UPDATER_CLICK_DELAY_MS", "8000"}});
  EXPECT_EQ(old.exitCode, 0) << old.err.toStdString();
  // The program started is the fake Update_Pelmar from the package, so the recorded path proves
  // the hand-over, and "arg=b" shows that the argument went along.
  EXPECT_LINES(started(), (QStringList{"path=" + newUpdater + "/Update_Pelmar", "cwd=" + newUpdater,
                                       "arg=b", "end"}));
  EXPECT_FALSE(old.out.contains("commonPrefix")) << "no second update";
  // The old updater's own folder is in this list, so it must leave the removal to the new one.
  EXPECT_TRUE(QFile::exists(root_ + "/deleteVersion.txt"));

  // The real new updater, twice: the account is there and nothing is installed again.
  installProgram(newUpdater);
  // The first round clears the leftovers and the second starts from a settled tree; both must
  // start the same program without a download.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    QFile::remove(record_);
    const Outcome next =
        run(newUpdater, {},
            {{"PELMAR_UPDATER_CLICK", "closex"}, {"PELMAR_UPDATER_CLICK_DELAY_MS", "8000"}});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    // A log without the file's name means that the updater had no complaint about the account.
    EXPECT_FALSE(next.logged("storage.ini")) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains("commonPrefix,name:" + kEnv + "1.4.002r/"));
    EXPECT_FALSE(next.out.contains("ProgressCallback"));
    EXPECT_LINES(started(),
                 (QStringList{"path=" + root_ + "/1.4.002/PelMar", "cwd=" + newUpdater, "end"}));
    EXPECT_FALSE(QFileInfo::exists(appDir));
    EXPECT_EQ(fileMode(newUpdater + "/storage.ini"), 0600);
  }
}

// A full update whose new version does not start: the old updater and its record stay, the
// new updater folder goes with the release.
TEST_F(UpdaterProgram, aFullUpdateThatDoesNotStartKeepsTheOldUpdater) {
  const QString appDir = makeUpdater("1.3.001");
  writeRecord(appDir, "1.3.020", appDir + "/1.3.001/PelMar");
  ZipBuilder release;
  // The mode is right but the content is neither a script with an interpreter line nor a binary,
  // so the start fails after a complete installation.
  release.dir("1.4.002/").file("1.4.002/PelMar", "no program\n", 0755);
  ASSERT_TRUE(release.write(root_ + "/tmp/release.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.4.002i/1.4.002.zip", root_ + "/tmp/release.zip"));
  ZipBuilder updater;
  updater.dir("Update1.4.001/").file("Update1.4.001/UpdateConfig.ini", "[update_software]\n");
  ASSERT_TRUE(updater.write(root_ + "/tmp/updater.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.4.001i/Update1.4.001.zip", root_ + "/tmp/updater.zip"));
  // Not installed, because 1.4.002 is newer; the folder 1.4.001i matters for its updater package.
  store_->putObject(kEnv + "1.4.001i/1.4.001.zip", "unused");

  const Outcome r = run(appDir, {},
                        {{"PELMAR_UPDATER_CLICK", "pushButton_close_error"},
                         {"PELMAR_UPDATER_CLICK_DELAY_MS", "8000"}});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_LINES(started(),
               (QStringList{"path=" + appDir + "/1.3.001/PelMar", "cwd=" + appDir, "end"}));
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.3.020");
  EXPECT_EQ(versionValue(appDir, "exe_path"), appDir + "/1.3.001/PelMar");
  EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.002");
  // Without this entry the next start does not hand over to the folder that is about to be
  // removed.
  EXPECT_EQ(versionValue(appDir, "update_version"), "");
  // Both packages come first, then both folders. Update1.3.001 must not be in the list, or the
  // next start would remove the updater still in use.
  EXPECT_LINES(deleteList(),
               (QStringList{"1.4.002.zip", "Update1.4.001.zip", "1.4.002", "Update1.4.001"}));

  QFile::remove(record_);
  const Outcome next = run(appDir);
  EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
  EXPECT_EQ(started().value(0), "path=" + appDir + "/1.3.001/PelMar");
  EXPECT_LINES(rootNames(), QStringList{"Update1.3.001"});
}

// The record names another updater folder that cannot take over: this updater goes on as usual.
TEST_F(UpdaterProgram, noHandOverToAnUpdaterThatIsMissingOrNamesAnother) {
  // In the first round the other folder has a record but no program; in the second it has a
  // program, but its record points back here, and handing over would send the start to and fro
  // between the two.
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "the other record names this folder" : "no updater in the other folder");
    clearRoot();
    const QString appDir = makeUpdater("1.4.001");
    writeRecord(appDir, "1.4.001", appDir + "/1.4.001/PelMar");
    // "1.5.001" leads to the folder Update1.5.001 beside this one.
    ASSERT_TRUE(pelmar::VersionInfoFile(appDir + "/versioninfo.ini", "PelMar")
                    .setValue("update_version", "1.5.001"));
    const QString other = root_ + "/Update1.5.001";
    QDir().mkpath(other);
    writeRecord(other, "1.5.001", other + "/1.5.001/PelMar");
    if (loop) {
      writeProgram(other + "/Update_Pelmar");
      ASSERT_TRUE(pelmar::VersionInfoFile(other + "/versioninfo.ini", "PelMar")
                      .setValue("update_version", "1.4.001"));
    }
    const Outcome r = run(appDir);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.logged("which cannot take over")) << r.err.toStdString();
    // The fake in the other folder would have recorded its own path, so this also shows that it
    // was not started.
    EXPECT_LINES(started(),
                 (QStringList{"path=" + appDir + "/1.4.001/PelMar", "cwd=" + appDir, "end"}));
  }
}

// One installation through a normal update, a bad release and a full update, checking the
// installation tree after each, with the built updater of each step (the new updater comes in
// the package, zipped without Unix modes).
TEST_F(UpdaterProgram, anInstallationThroughAnUpdateABadReleaseAndAFullUpdate) {
  const QString appDir = makeUpdater("1.4.001");
  const QMap<QString, QString> closeAfterAWhile{{"PELMAR_UPDATER_CLICK", "pushButton_close_error"},
                                                {"PELMAR_UPDATER_CLICK_DELAY_MS", "8000"}};
  store_->putObject(kEnv + "1.4.001r/1.4.001.zip", "old");

  // A normal update, its checksum published beside it.
  const QByteArray release = releasePackage("1.4.002");
  store_->putObject(kEnv + "1.4.002i/1.4.002.zip", release);
  // The usual checksum format: the digest in hex, two spaces, the file name.
  store_->putObject(
      kEnv + "1.4.002i/1.4.002.zip.sha256",
      QCryptographicHash::hash(release, QCryptographicHash::Sha256).toHex() + "  1.4.002.zip\n");
  Outcome r = run(appDir, {}, closeAfterAWhile);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(logFolderText(appDir).contains("package checked: " + root_ + "/1.4.002.zip matches"));
  // The working folder remains that of the updater, as this update stays within the 1.4 series.
  EXPECT_EQ(started().value(1), "cwd=" + appDir);
  EXPECT_EQ(started().value(0), "path=" + root_ + "/1.4.002/PelMar");
  // The package stays in the root until the next start, and the list says so.
  EXPECT_LINES(rootNames(),
               (QStringList{"1.4.002", "1.4.002.zip", "Update1.4.001", "deleteVersion.txt"}));
  EXPECT_LINES(deleteList(), (QStringList{"1.4.002.zip", "1.4.001"}));

  // A bad release: its files under another top folder.
  QFile::remove(record_);
  ZipBuilder bad;
  // The top folder is PelMar, so no 1.4.003/PelMar comes out of this package.
  bad.dir("PelMar/").file("PelMar/PelMar", pelmar::test::fakeProgram(record_), 0755);
  ASSERT_TRUE(bad.write(root_ + "/tmp/bad.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.4.003i/1.4.003.zip", root_ + "/tmp/bad.zip"));
  r = run(appDir, {}, closeAfterAWhile);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(started().value(0), "path=" + root_ + "/1.4.002/PelMar");
  EXPECT_EQ(versionValue(appDir, "current_version"), "1.4.002");
  EXPECT_EQ(versionValue(appDir, "exe_path"), root_ + "/1.4.002/PelMar");
  EXPECT_EQ(versionValue(appDir, "last_failed_version"), "1.4.003");
  // 1.4.002.zip is gone, removed at this start by the list of the first update. The bad package
  // and its folder PelMar stay until the next one.
  EXPECT_LINES(rootNames(), (QStringList{"1.4.002", "1.4.003.zip", "PelMar", "Update1.4.001",
                                         "deleteVersion.txt"}));
  // The list was written anew: the names from the first update are no longer in it, and 1.4.002,
  // which still runs, is not in it.
  EXPECT_LINES(deleteList(), (QStringList{"1.4.003.zip", "1.4.003", "PelMar"}));

  // A full update to the next series, whose updater is the built one, zipped without modes.
  QFile::remove(record_);
  // 1.5.001 brings the new updater and 1.5.002 is the version to be installed.
  store_->putObject(kEnv + "1.5.001i/1.5.001.zip", releasePackage("1.5.001"));
  store_->putObject(kEnv + "1.5.002i/1.5.002.zip", releasePackage("1.5.002"));
  QFile program(QStringLiteral(UPDATER_PROGRAM));
  ASSERT_TRUE(program.open(QIODevice::ReadOnly));
  ZipBuilder updater;
  updater.raw("Update1.5.001/", {}, kDosDirectory, kMadeByDos)
      .raw("Update1.5.001/UpdateConfig.ini",
           "[update_software]\napp_pkg_type=2\nupdate_current_version=1.5.001\n"
           "app_software_name=PelMar\nworkEnvironment=false\n",
           kDosArchive, kMadeByDos)
      .raw("Update1.5.001/Update_Pelmar", program.readAll(), kDosArchive, kMadeByDos, true);
  ASSERT_TRUE(updater.write(root_ + "/tmp/updater.zip"));
  ASSERT_TRUE(store_->putFile(kEnv + "1.5.001i/Update1.5.001.zip", root_ + "/tmp/updater.zip"));
  r = run(appDir, {}, closeAfterAWhile);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString newUpdater = root_ + "/Update1.5.001";
  EXPECT_LINES(started(),
               (QStringList{"path=" + root_ + "/1.5.002/PelMar", "cwd=" + newUpdater, "end"}));
  // The bad release was cleared at this start. The replaced version 1.4.002 and the old updater
  // are still there, because their names were listed during this run.
  EXPECT_LINES(rootNames(), (QStringList{"1.4.002", "1.5.002", "1.5.002.zip", "Update1.4.001",
                                         "Update1.5.001", "deleteVersion.txt"}));
  EXPECT_LINES(deleteList(),
               (QStringList{"Update1.5.001.zip", "Update1.4.001", "1.5.002.zip", "1.4.002"}));
  // The archive brought no modes and no account, so the file and its owner-only mode come from the
  // update itself.
  EXPECT_EQ(fileMode(newUpdater + "/storage.ini"), 0600);

  // The next start, by the new updater: the old folders go, the new version starts.
  QFile::remove(record_);
  // The updater that came in the package runs here as it was unpacked, which also requires that it
  // got its execute bit.
  r = run(newUpdater, {}, closeAfterAWhile);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_LINES(started(),
               (QStringList{"path=" + root_ + "/1.5.002/PelMar", "cwd=" + newUpdater, "end"}));
  // Just the new version and the new updater remain; the packages, the replaced folders and the
  // list are gone.
  EXPECT_LINES(rootNames(), (QStringList{"1.5.002", "Update1.5.001"}));
  EXPECT_TRUE(r.logged("there is no new version need to download."));
}

}  // namespace

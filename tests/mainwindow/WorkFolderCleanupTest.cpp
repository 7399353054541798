// Housekeeping of downloadPicture and log beside a made-up program folder: ages in calendar
// days, files only, and the exit clean-up that keeps the opened and the comparison picture.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>
#include <utime.h>

#include "LogCapture.h"
#include "WorkFolderCleanup.h"

using pelmar::test::LogCapture;

namespace {

// EmptyFolderLogsNothingExpired compares this text with whole log messages, so a changed word or
// mark in the clean-up code's message has to be repeated here.
const char kNoExpired[] = "No expired pic!";
const char kDeleteFailed[] = "delete oldpic failed!";

// <tmp>/bin is the program's folder; the work folders sit beside it.
class WorkFolders : public ::testing::Test {
 protected:
  // Only bin is made here. The work folders appear when a test creates them, directly or through
  // makeFile, so their absence is the starting state that the missing-folder tests rely on.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    ASSERT_TRUE(QDir(tmp_.path()).mkpath("bin"));
  }
  QString appDir() const { return tmp_.filePath("bin"); }
  QString pictures() const { return tmp_.filePath("downloadPicture"); }
  QString logs() const { return tmp_.filePath("log"); }

  // A file modified at noon of `day` (local time).
  static void makeFile(const QString& path, const QDate& day) {
    // Creates nested parents too, such as downloadPicture/album, and leaves existing ones as they
    // are.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("x");
    f.flush();  // a later flush would stamp the file with the current time
    ASSERT_TRUE(f.setFileTime(QDateTime(day, QTime(12, 0)), QFileDevice::FileModificationTime));
  }
  // Folders cannot be opened as files: their time is set through utime.
  static void setFolderTime(const QString& path, const QDate& day) {
    // Both the access and the modification time become noon of the day. Call this once the
    // folder's content is complete, since adding an entry stamps the folder with the current time.
    const time_t t = QDateTime(day, QTime(12, 0)).toSecsSinceEpoch();
    const utimbuf times{t, t};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
  }
  static bool exists(const QString& path) { return QFileInfo::exists(path); }

  // Deletes the whole tree when a test's fixture is destroyed. That needs write access, so a test
  // that locks a folder has to unlock it first.
  QTemporaryDir tmp_;
};

}  // namespace

TEST_F(WorkFolders, AgeCountsCalendarDays) {
  struct Case {
    QDate modified;
    QDate today;
    bool removed;
  };
  // The limit lies between 4 and 5 days. Passing today in, rather than reading the clock, makes
  // the ends of months and years testable. The last row is -5 days: code that took the absolute
  // difference would remove that file.
  const Case cases[] = {
      {{2024, 3, 11}, {2024, 3, 15}, false},  // 4 days
      {{2024, 3, 11}, {2024, 3, 16}, true},   // 5 days
      {{2024, 3, 11}, {2024, 4, 30}, true},
      {{2024, 2, 29}, {2024, 3, 1}, false},   // 1 day across a month's end
      {{2023, 12, 30}, {2024, 1, 2}, false},  // 3 days across a year's end
      {{2023, 12, 28}, {2024, 1, 2}, true},
      {{2024, 3, 20}, {2024, 3, 15}, false},  // modified in the future
  };
  for (const Case& c : cases) {
    const QString file = pictures() + "/received.jpg";
    // A file kept by the previous row is rewritten and gets the new date, so the rows do not
    // depend on each other.
    makeFile(file, c.modified);
    // Each row needs its own capture: the 4-day row expects kNoExpired, and the 5-day row after it
    // expects not to find it.
    LogCapture log;
    mainwindow::cleanExpiredPictures(appDir(), c.today);
    const std::string label =
        (c.modified.toString(Qt::ISODate) + " -> " + c.today.toString(Qt::ISODate)).toStdString();
    EXPECT_EQ(!exists(file), c.removed) << label;
    EXPECT_EQ(log.hasExact(google::GLOG_INFO, kNoExpired), !c.removed) << label;
    EXPECT_TRUE(log.messages(google::GLOG_ERROR).empty()) << label;
  }
}

TEST_F(WorkFolders, OnlyExpiredFilesGoAndSubfoldersStayWithoutALogLine) {
  const QDate today(2024, 6, 20);
  makeFile(pictures() + "/old.png", today.addDays(-9));
  makeFile(pictures() + "/new.png", today.addDays(-1));
  makeFile(pictures() + "/album/inner.png", today.addDays(-30));
  // Has to follow the creation of inner.png, which renews the folder's time. At 30 days the album
  // would count as expired if folders were considered, and trying to remove it as a file would
  // leave an error line.
  setFolderTime(pictures() + "/album", today.addDays(-30));
  LogCapture log;
  mainwindow::cleanExpiredPictures(appDir(), today);
  EXPECT_FALSE(exists(pictures() + "/old.png"));
  EXPECT_TRUE(exists(pictures() + "/new.png"));
  EXPECT_TRUE(exists(pictures() + "/album/inner.png"));
  EXPECT_TRUE(log.messages(google::GLOG_ERROR).empty());
  EXPECT_FALSE(log.hasExact(google::GLOG_INFO, kNoExpired));  // one file was expired
}

TEST_F(WorkFolders, OldSubfolderAloneIsNoFailureAndNothingExpired) {
  const QDate today(2024, 6, 20);
  makeFile(pictures() + "/album/inner.png", today.addDays(-30));
  setFolderTime(pictures() + "/album", today.addDays(-30));
  // The scanned folder is made old as well, so a scan that took its own "." entry for content
  // would find something expired and drop the message.
  setFolderTime(pictures(), today.addDays(-30));
  LogCapture log;
  mainwindow::cleanExpiredPictures(appDir(), today);
  EXPECT_TRUE(exists(pictures() + "/album/inner.png"));
  EXPECT_TRUE(log.messages(google::GLOG_ERROR).empty());
  EXPECT_TRUE(log.hasExact(google::GLOG_INFO, kNoExpired));
}

TEST_F(WorkFolders, EmptyFolderLogsNothingExpired) {
  ASSERT_TRUE(QDir().mkpath(pictures()));
  ASSERT_TRUE(QDir().mkpath(logs()));
  LogCapture log;
  mainwindow::cleanExpiredPictures(appDir(), QDate(2024, 1, 1));
  mainwindow::cleanExpiredLogs(appDir(), QDate(2024, 1, 1));
  // One line from each of the two calls, and no other line at this level.
  EXPECT_EQ(log.messages(google::GLOG_INFO), (std::vector<std::string>{kNoExpired, kNoExpired}));
  EXPECT_TRUE(log.messages(google::GLOG_ERROR).empty());
}

TEST_F(WorkFolders, MissingFoldersAreLeftAloneSilently) {
  LogCapture log;
  mainwindow::cleanExpiredPictures(appDir(), QDate(2024, 1, 1));
  mainwindow::cleanExpiredLogs(appDir(), QDate(2024, 1, 1));
  // Unlike an empty folder, a missing one logs nothing at any level.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(WorkFolders, ExpiredFileThatCannotBeRemovedIsLogged) {
  if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
  const QDate today(2024, 6, 20);
  makeFile(pictures() + "/stuck.png", today.addDays(-6));
  const QFile::Permissions writable = QFile::permissions(pictures());
  // Removing a file needs write permission on its folder, not on the file itself. Read and execute
  // stay, so the folder can still be listed and the file's date read.
  ASSERT_TRUE(QFile::setPermissions(pictures(), QFile::ReadOwner | QFile::ExeOwner));
  LogCapture log;
  mainwindow::cleanExpiredPictures(appDir(), today);
  QFile::setPermissions(pictures(), writable);
  EXPECT_TRUE(exists(pictures() + "/stuck.png"));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, kDeleteFailed));
  // A file that could not be removed still counts as expired.
  EXPECT_FALSE(log.hasExact(google::GLOG_INFO, kNoExpired));
}

TEST_F(WorkFolders, LogFolderScanAndHelpPackageRemoval) {
  const QDate today(2024, 6, 20);
  makeFile(logs() + "/PelMar.INFO.20240601", today.addDays(-19));
  makeFile(logs() + "/PelMar.INFO.20240619", today.addDays(-1));
  // Dated today and yet expected to go: the age limit does not apply to the help package.
  makeFile(tmp_.filePath("markdown.zip"), today);
  LogCapture log;
  mainwindow::cleanExpiredLogs(appDir(), today);
  EXPECT_FALSE(exists(logs() + "/PelMar.INFO.20240601"));
  EXPECT_TRUE(exists(logs() + "/PelMar.INFO.20240619"));
  EXPECT_FALSE(exists(tmp_.filePath("markdown.zip")));
  EXPECT_TRUE(log.messages(google::GLOG_ERROR).empty());
}

TEST_F(WorkFolders, HelpPackageStaysWithoutALogFolder) {
  // 19 days old and still kept, because its removal depends on the log folder being there.
  makeFile(tmp_.filePath("markdown.zip"), QDate(2024, 6, 1));
  mainwindow::cleanExpiredLogs(appDir(), QDate(2024, 6, 20));
  EXPECT_TRUE(exists(tmp_.filePath("markdown.zip")));
}

TEST_F(WorkFolders, HelpPackageThatCannotBeRemovedIsLogged) {
  if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
  // Without the log folder the package would be left alone, as in the previous test, and no error
  // could appear.
  ASSERT_TRUE(QDir().mkpath(logs()));
  makeFile(tmp_.filePath("markdown.zip"), QDate(2024, 6, 1));
  const QFile::Permissions writable = QFile::permissions(tmp_.path());
  ASSERT_TRUE(QFile::setPermissions(tmp_.path(), QFile::ReadOwner | QFile::ExeOwner));
  LogCapture log;
  mainwindow::cleanExpiredLogs(appDir(), QDate(2024, 6, 20));
  QFile::setPermissions(tmp_.path(), writable);
  EXPECT_TRUE(exists(tmp_.filePath("markdown.zip")));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "remove markdown.zip packet failed!"));
}

TEST_F(WorkFolders, ExitKeepsTheOpenedAndTheComparisonPictures) {
  // cleanDownloadPicture takes no date, and files of today show that age plays no part. Having
  // "origin" or "timeCache" anywhere in the name keeps a file, whatever its extension.
  const QDate today = QDate::currentDate();
  const QStringList kept{"origin.jpg", "origin.png", "timeCache.time", "timeCache.png",
                         "my_origin_copy.bmp"};
  // Two of these names differ from kept ones only in case, so the temporary folder must be on a
  // file system that tells them apart.
  const QStringList removed{"mask.png",   "DeyeUseBefore.png", "DeyeUse.png", "phone_1712.jpg",
                            "Origin.jpg", "timecache.png"};  // the words are case-sensitive
  for (const QString& name : kept + removed) makeFile(pictures() + "/" + name, today);
  makeFile(pictures() + "/sub/mask.png", today);
  EXPECT_TRUE(mainwindow::cleanDownloadPicture(appDir()));
  for (const QString& name : kept)
    EXPECT_TRUE(exists(pictures() + "/" + name)) << name.toStdString();
  for (const QString& name : removed)
    EXPECT_FALSE(exists(pictures() + "/" + name)) << name.toStdString();
  EXPECT_TRUE(exists(pictures() + "/sub/mask.png"));  // folders and their content stay
}

TEST_F(WorkFolders, ExitWithoutTheFolderReturnsTrue) {
  EXPECT_TRUE(mainwindow::cleanDownloadPicture(appDir()));
  // The call must not create the folder it did not find.
  EXPECT_FALSE(exists(pictures()));
}

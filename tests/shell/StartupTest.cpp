// Start-up of PelMar: the single-instance guard with real processes, the version text and the
// substituted application font.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "LogCapture.h"
#include "StartupSettings.h"

namespace {

struct RunResult {
  int exitCode = -999;
  bool showsStartScreen = false;  // still running, waiting on its start screen
  QString err;
};

// Runs PelMar; one that is still running after `upMs` waits on its start screen for the user and
// is ended by the test.
RunResult runPelMar(const QString& workDir, int upMs = 60000) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Qt's platform plugin keeps its screen objects for the life of the process; full stacks let
  // the leak checker match them to its suppressions.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(PELMAR_PROGRAM), QStringList());
  RunResult r;
  if (!p.waitForFinished(upMs)) {
    r.showsStartScreen = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1000;
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// Long enough for a sanitized PelMar to reach its start screen.
constexpr int kStartScreenWaitMs = 8000;

void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

TEST(SingleInstance, secondStartFailsAndAKilledHolderDoesNotBlock) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());

  QProcess holder;
  holder.start(QStringLiteral(PELMAR_CHILDREN_DIR "/pelmar_instance_holder"), QStringList());
  ASSERT_TRUE(holder.waitForReadyRead(30000));
  ASSERT_EQ(holder.readLine().trimmed().toStdString(), "held");

  const RunResult second = runPelMar(work.path());
  EXPECT_EQ(second.exitCode, 255) << "exit code -1 expected\n" << second.err.toStdString();
  EXPECT_TRUE(second.err.contains("start failed 已有进程")) << second.err.toStdString();
  EXPECT_FALSE(QDir(work.path() + "/log").exists()) << "nothing may happen before the guard";
  EXPECT_EQ(holder.state(), QProcess::Running) << "the first copy is not disturbed";

  // SIGKILL leaves the shared memory segment behind; the next start must still work.
  ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
  ASSERT_TRUE(holder.waitForFinished(30000));

  const RunResult next = runPelMar(work.path(), kStartScreenWaitMs);
  EXPECT_TRUE(next.showsStartScreen) << next.err.toStdString();
  EXPECT_FALSE(next.err.contains("start failed")) << next.err.toStdString();
  EXPECT_TRUE(next.err.contains("There isn't versioninfo.ini !")) << next.err.toStdString();
  EXPECT_TRUE(QDir(work.path() + "/log").exists());

  // With versioninfo.ini in the working directory the version is found and start-up is quiet.
  writeFile(work.path() + "/versioninfo.ini", "[PelMar]\nlast_failed_version=1.2.3\n");
  const RunResult third = runPelMar(work.path(), kStartScreenWaitMs);
  EXPECT_TRUE(third.showsStartScreen) << third.err.toStdString();
  EXPECT_FALSE(third.err.contains("versioninfo")) << third.err.toStdString();

  // The key is free again once PelMar has ended; a holder that ends normally frees it too.
  QProcess again;
  again.start(QStringLiteral(PELMAR_CHILDREN_DIR "/pelmar_instance_holder"), QStringList());
  ASSERT_TRUE(again.waitForReadyRead(30000));
  EXPECT_EQ(again.readLine().trimmed().toStdString(), "held");
  again.closeWriteChannel();
  ASSERT_TRUE(again.waitForFinished(30000));
  EXPECT_EQ(again.exitCode(), 0);
}

TEST(VersionText, readFromVersionInfoWithoutRegardToCase) {
  QTemporaryDir dir;
  struct Row {
    const char* content;
    const char* expected;
  };
  const Row rows[] = {
      {"[PelMar]\nlast_failed_version=1.2.3\n", "V1.2.3"},
      {"[Pelmar]\nlast_failed_version=2.0.1\n", "V2.0.1"},
      {"[PELMAR]\nLast_Failed_Version=3.1.4\n", "V3.1.4"},
      {"[PelMar]\nother=1\n", "V"},
      {"[Update]\nlast_failed_version=9.9.9\n", "V"},
  };
  int n = 0;
  for (const Row& r : rows) {
    // A file of its own per row: QSettings caches what it read by path.
    const QString path = dir.path() + QStringLiteral("/%1/versioninfo.ini").arg(n++);
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, r.content);
    EXPECT_EQ(readVersionText(path).toStdString(), r.expected) << r.content;
  }
}

TEST(VersionText, missingFileLogsAndGivesEmpty) {
  pelmar::test::LogCapture log;
  QTemporaryDir dir;
  EXPECT_EQ(readVersionText(dir.path() + "/versioninfo.ini"), QString());
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "There isn't versioninfo.ini !"));
}

TEST(ApplicationFont, windowsNamesResolveToAnInstalledCjkFont) {
  int argc = 1;
  char name[] = "startup_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const QStringList substitutes = cjkFontSubstitutes();
  if (substitutes.isEmpty()) GTEST_SKIP() << "no CJK font installed (fonts-noto-cjk)";
  substituteWindowsFonts();
  for (const char* family : {"Microsoft YaHei UI", "微软雅黑"}) {
    QFont font(QString::fromUtf8(family));
    font.setPointSizeF(10.0);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), substitutes.first().toStdString()) << family;
  }
}

}  // namespace

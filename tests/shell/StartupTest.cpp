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
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SingleInstance.h"
#include "StaleIpc.h"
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

// Starts the instance holder for `key`; returns its first line ("held" or "busy").
std::string startHolder(QProcess& holder, const QString& key, bool spawn = false) {
  QStringList args{key};
  if (spawn) args << QStringLiteral("spawn");
  holder.start(QStringLiteral(PELMAR_CHILDREN_DIR "/pelmar_instance_holder"), args);
  if (!holder.waitForReadyRead(30000)) return "no answer";
  return holder.readLine().trimmed().toStdString();
}

// The locks of this test's programs live in the test's own temporary folder, never in the
// session's runtime folder where a PelMar of the user may run.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override { qunsetenv("XDG_RUNTIME_DIR"); }
};

TEST_F(SingleInstance, secondStartFailsAndAKilledHolderDoesNotBlock) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());

  QProcess holder;
  ASSERT_EQ(startHolder(holder, QStringLiteral("PelMar")), "held");

  const RunResult second = runPelMar(work.path());
  EXPECT_EQ(second.exitCode, 255) << "exit code -1 expected\n" << second.err.toStdString();
  EXPECT_TRUE(second.err.contains("start failed 已有进程")) << second.err.toStdString();
  EXPECT_FALSE(QDir(work.path() + "/log").exists()) << "nothing may happen before the guard";
  EXPECT_EQ(holder.state(), QProcess::Running) << "the first copy is not disturbed";

  // The next start comes at once after a SIGKILL, among System V objects such as killed
  // shared-memory guards leave under keys of the old form.
  ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
  ASSERT_TRUE(holder.waitForFinished(30000));
  auto stale = std::make_unique<pelmar::test::StaleIpcObjects>();
  stale->addQtKey(QStringLiteral("PelMar"));
  stale->addNear(SingleInstanceGuard::lockFilePath(QStringLiteral("PelMar")), 32);
  EXPECT_GT(stale->segments(), 50);

  const RunResult next = runPelMar(work.path(), kStartScreenWaitMs);
  EXPECT_TRUE(next.showsStartScreen) << next.err.toStdString();
  EXPECT_FALSE(next.err.contains("start failed")) << next.err.toStdString();
  EXPECT_TRUE(next.err.contains("There isn't versioninfo.ini !")) << next.err.toStdString();
  EXPECT_TRUE(QDir(work.path() + "/log").exists());
  stale.reset();

  // With versioninfo.ini in the working directory the version is found and start-up is quiet;
  // a running Update_Pelmar does not stand in the way.
  QProcess updater;
  ASSERT_EQ(startHolder(updater, QStringLiteral("Update_Pelmar")), "held");
  writeFile(work.path() + "/versioninfo.ini", "[PelMar]\nlast_failed_version=1.2.3\n");
  const RunResult third = runPelMar(work.path(), kStartScreenWaitMs);
  EXPECT_TRUE(third.showsStartScreen) << third.err.toStdString();
  EXPECT_FALSE(third.err.contains("versioninfo")) << third.err.toStdString();
  EXPECT_FALSE(third.err.contains("start failed")) << third.err.toStdString();
  updater.closeWriteChannel();
  ASSERT_TRUE(updater.waitForFinished(30000));

  // The key is free again once PelMar has ended; a holder that ends normally frees it too.
  QProcess again;
  EXPECT_EQ(startHolder(again, QStringLiteral("PelMar")), "held");
  again.closeWriteChannel();
  ASSERT_TRUE(again.waitForFinished(30000));
  EXPECT_EQ(again.exitCode(), 0);
}

// Update_Pelmar leaves PelMar running when it ends; neither a killed holder nor the program it
// started may keep the lock.
TEST_F(SingleInstance, aHolderKilledWithSigkillNeverBlocksTheNextStartNorDoesItsChild) {
  std::vector<pid_t> children;
  for (int round = 0; round < 4; ++round) {
    const QString key = round % 2 ? QStringLiteral("Update_Pelmar") : QStringLiteral("PelMar");
    QProcess holder;
    ASSERT_EQ(startHolder(holder, key, true), "held") << "round " << round;
    ASSERT_TRUE(holder.canReadLine() || holder.waitForReadyRead(30000));
    const QByteArray child = holder.readLine().trimmed();
    ASSERT_TRUE(child.startsWith("child ")) << child.toStdString();
    children.push_back(static_cast<pid_t>(child.mid(6).toLongLong()));

    QProcess second;
    EXPECT_EQ(startHolder(second, key), "busy") << "round " << round;
    second.waitForFinished(30000);

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(::kill(children.back(), 0), 0) << "the started program lives on";
    QProcess next;
    EXPECT_EQ(startHolder(next, key), "held") << "round " << round;
    next.closeWriteChannel();
    next.waitForFinished(30000);
  }
  for (const pid_t pid : children) ::kill(pid, SIGKILL);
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

// Crash handling: child processes of the unsanitized tree crash on purpose; each crash leaves
// one dump with the right name, the log line and the uploader's arguments.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <string>

#include "myutils.h"

namespace {

// Runs a child program once per parameter row in a temporary working directory and compares what
// it leaves behind with that row. Two generated shell scripts take the place of the helper
// programs and record their arguments in files, which the test then reads back. The child is
// looked up through an environment variable, and without it the parameterized cases are skipped. A
// separate test checks the dump name alone, with fixed times and offsets and no child process.
QString unsanitizedChild() {
  const QByteArray dir = qgetenv("PELMAR_UNSANITIZED_DIR");
  if (dir.isEmpty()) return QString();
  const QString path = QString::fromLocal8Bit(dir) + "/tests/children/pelmar_crash_child";
  return QFile::exists(path) ? path : QString();
}

// The script prints one argument per line into a .tmp file and renames it afterwards, so a reader
// that polls for the final name never sees a half-written record. A failed ASSERT_TRUE returns
// from this helper only; the calling test goes on.
void writeScript(const QString& path, const QString& record) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
              .arg(record)
              .toLocal8Bit());
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Waits (bounded) for a file that a detached helper writes.
QStringList waitForLines(const QString& path) {
  // At most 200 rounds of 50 ms, so about 10 seconds, before the file counts as missing.
  for (int i = 0; i < 200 && !QFile::exists(path); ++i) QThread::msleep(50);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<missing>")};
  QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n');
  // The last newline leaves an empty element after the split: "ALL\nlog\n" gives ALL, log and an
  // empty string. Just that one is removed, so an empty argument at the end of the record is kept.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

struct CrashCase {
  const char* mode;
  const char* version;
  const char* inDump;  // a line the dump must hold
  bool messageShown;   // the crash-message helper was started
  // Nonzero means that the child must end by a signal; exitCode is not compared then.
  int exitSignal;      // 0: ended with _exit(exitCode)
  int exitCode;
};

class CrashHandling : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandling, leavesOneDumpTheLogLineAndTheUpload) {
  const QString child = unsanitizedChild();
  if (child.isEmpty())
    GTEST_SKIP() << "PELMAR_UNSANITIZED_DIR has no tests/children/pelmar_crash_child";
  const CrashCase c = GetParam();

  QTemporaryDir work, app;
  ASSERT_TRUE(work.isValid() && app.isValid());
  ASSERT_TRUE(QDir(work.path()).mkpath("log"));
  writeScript(app.path() + "/logRelay", app.path() + "/upload.txt");
  writeScript(app.path() + "/message", app.path() + "/message.txt");

  const std::string target = "127.0.0.1";
  std::string expectedMac;
  // The id depends on the machine, so the expected value comes from a lookup for the same target
  // address that the child receives.
  readAdapterMacFor(target, expectedMac);

  QProcess p;
  p.setWorkingDirectory(work.path());
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  p.start(child, {c.mode, app.path(), c.version, QString::fromStdString(target)});
  ASSERT_TRUE(p.waitForFinished(30000)) << "child did not end";
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  const QString err = QString::fromLocal8Bit(p.readAllStandardError());

  if (c.exitSignal) {
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << err.toStdString();
  } else {
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), c.exitCode);
  }

  const QStringList dumps = QDir(work.path() + "/log").entryList({"dump_*"}, QDir::Files);
  ASSERT_EQ(dumps.size(), 1) << dumps.join(' ').toStdString() << "\n" << err.toStdString();
  // The version is escaped because the dots in V9.8.7 would otherwise match any character. An
  // empty version leaves two underscores in a row, as in dump__2026-12-20_13-05-09.dmp.
  const QRegularExpression pattern(
      QStringLiteral("^dump_%1_(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)\\.dmp$")
          .arg(QRegularExpression::escape(c.version)));
  const auto m = pattern.match(dumps[0]);
  ASSERT_TRUE(m.hasMatch()) << dumps[0].toStdString();
  const QDateTime when = QDateTime::fromString(m.captured(1), "yyyy-MM-dd_HH-mm-ss");
  // The file name holds whole seconds, so the lower bound is cut to a whole second too:
  // 12:00:03.700 becomes 12:00:03.000.
  EXPECT_TRUE(when >= before.addMSecs(-before.time().msec()) && when <= after)
      << "dump time " << m.captured(1).toStdString() << " is not the local crash time";

  const QString dump = readAll(work.path() + "/log/" + dumps[0]);
  EXPECT_TRUE(dump.contains(QString::fromUtf8(c.inDump))) << dump.left(400).toStdString();
  for (const char* part : {"registers:", "backtrace:", "memory map:", "pelmar_crash_child"}) {
    EXPECT_TRUE(dump.contains(part)) << part;
  }

  const QString line = "unhandled exception, dump: log/" + dumps[0];
  EXPECT_EQ(err.count(line), 1) << err.toStdString();
  EXPECT_TRUE(readAll(work.path() + "/log/MAIN.ERROR").contains(line));
  EXPECT_TRUE(readAll(work.path() + "/log/MAIN.INFO").contains(line));

  const QStringList upload = waitForLines(app.path() + "/upload.txt");
  EXPECT_EQ(upload, QStringList({"ALL", QString::fromStdString(expectedMac), "PelMar", "log"}));
  if (c.messageShown) {
    EXPECT_EQ(waitForLines(app.path() + "/message.txt"), QStringList({kCrashMessageArg}));
  } else {
    // An absent file cannot be waited for, so a short pause gives a wrongly started helper time to
    // write its record.
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(app.path() + "/message.txt"));
  }
}

// Exit codes follow the shell convention of 128 plus the signal number, so SIGSEGV gives 139 and
// SIGABRT 134.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashHandling,
    ::testing::Values(CrashCase{"segv", "V9.8.7", "signal: 11 (SIGSEGV)", true, 0, 128 + SIGSEGV},
                      CrashCase{"segv", "", "address: 0x0000000000000000", true, 0, 128 + SIGSEGV},
                      CrashCase{"throw", "V1.0.0", "exception: std::exception: child gave up", true,
                                0, 128 + SIGABRT},
                      CrashCase{"thread", "V3.0.0", "signal: 11 (SIGSEGV)", true, 0, 128 + SIGSEGV},
                      CrashCase{"overflow", "V3.0.1", "signal: 11 (SIGSEGV)", true, 0,
                                128 + SIGSEGV},
                      // A fault inside the handler (after the upload): the process aborts at once.
                      CrashCase{"double", "V2.0.0", "signal: 11 (SIGSEGV)", false, SIGABRT, 0}),
    [](const auto& info) {
      // Test names must be unique within the suite; the suffix separates the two segv rows.
      return std::string(info.param.mode) + (info.param.version[0] ? "" : "_noversion");
    });

TEST(CrashDumpName, usesTheLocalOffsetTakenAtStartUp) {
  struct Row {
    int64_t utc;
    int64_t offset;
    const char* version;
    const char* expected;
  };
  const Row rows[] = {
      // 2026-12-20 13:05:09 UTC
      {1797771909, 3600, "V1.2.3", "log/dump_V1.2.3_2026-12-20_14-05-09.dmp"},
      {1797771909, 0, "", "log/dump__2026-12-20_13-05-09.dmp"},
      // Crossing midnight backwards and forwards.
      {1797771909, -14 * 3600, "V1", "log/dump_V1_2026-12-19_23-05-09.dmp"},
      {1797771909, 11 * 3600, "V1", "log/dump_V1_2026-12-21_00-05-09.dmp"},
      // Leap day and the epoch.
      {1709164800, 0, "V", "log/dump_V_2024-02-29_00-00-00.dmp"},
      {0, 0, "V", "log/dump_V_1970-01-01_00-00-00.dmp"},
  };
  // The offset is added before formatting: 13:05:09 plus 11 hours is 00:05:09 on the next day, and
  // minus 14 hours is 23:05:09 on the day before.
  for (const Row& r : rows) EXPECT_EQ(crashDumpName("log", r.version, r.utc, r.offset), r.expected);
}

}  // namespace

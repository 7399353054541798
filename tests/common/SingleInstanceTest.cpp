// The single-instance lock: where it lives, who wins, that a holder's death always frees it,
// that children never inherit it, and that nothing at its path or in System V IPC can fool it.
#include "pelmar/SingleInstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSharedMemory>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "StaleIpc.h"

using pelmar::SingleInstanceGuard;

namespace {

// The two keys map to different lock files, so a case can hold one of them while it probes the
// other.
const QString kPelMar = QStringLiteral("PelMar");
const QString kUpdater = QStringLiteral("Update_Pelmar");

// Sets (or, with a null value, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  // The initialisers read the old state before the body changes it. A null value removes the
  // variable, while QByteArray("") sets it to an empty text; the path table below relies on that
  // difference. Only the pointer to the name is kept, so the name must outlive the object, as a
  // string literal does.
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  // Whether the variable existed is remembered apart from its value, so one that was set but empty
  // comes back as empty and is not removed.
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

QString uid() { return QString::number(::geteuid()); }

// Every case gets its own temporary folder and no runtime folder unless it sets one.
class SingleInstanceLock : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(base_.isValid()); }

  // Creates the folder on first use and returns its path; a repeated call with the same name is
  // fine, because mkpath succeeds for a folder that exists.
  QString folder(const QString& name) const {
    const QString path = base_.path() + "/" + name;
    QDir().mkpath(path);
    return path;
  }

  // Must stay the first member: the initialiser of tmp_ calls folder(), which needs base_ already
  // built. Destruction runs the other way round, so both variables are restored before the folder
  // is deleted.
  QTemporaryDir base_;
  ScopedEnv tmp_{"TMPDIR", QFile::encodeName(folder("tmp"))};
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", QByteArray()};
};

// Forks a process that takes `key` and reports whether it holds it; it lives until killed.
struct ForkedHolder {
  pid_t pid = -1;
  bool held = false;
};

// The guard is made in the child after the fork, so the lock belongs to that process alone. One
// byte through the pipe carries the result, and the parent blocks in read until it arrives; on
// return the child has finished its attempt. A refused child stays alive too, so the caller has to
// kill it in either case.
ForkedHolder forkHolder(const QString& key) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    SingleInstanceGuard guard(key);
    const char c = guard.acquired() ? '1' : '0';
    // _exit ends the child without running destructors or exit handlers, which here would be
    // copies of the test program's own.
    if (::write(report[1], &c, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(report[1]);
  char c = 0;
  // The parent has closed its copy of the write end, so a child that dies before it answers makes
  // read return 0 instead of blocking for good; that counts as not held.
  const bool got = pid > 0 && ::read(report[0], &c, 1) == 1;
  ::close(report[0]);
  return {pid, got && c == '1'};
}

// SIGKILL gives the child no chance to run the guard's destructor, so the lock can only be freed
// by the system. waitpid returns once the child has ended, which lets callers test the lock
// straight away without a delay.
void killAndReap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST_F(SingleInstanceLock, livesInTheRuntimeFolderOrElseInTheTemporaryFolderUnderTheUid) {
  const QString runtime = folder("run");
  const QString tmp = QDir::tempPath();
  struct Row {
    const char* what;
    QByteArray xdg;  // null: unset
    QString key;
    QString expected;
  };
  // An unset, empty, relative or unusable runtime folder falls back to the temporary folder, where
  // the uid is added to the name. In the last row each character of "../x/y z" other than a letter
  // becomes "_": two dots, a slash, x, a slash, y, a space and z give "___x_y_z".
  const Row rows[] = {
      {"unset", QByteArray(), kPelMar, tmp + "/PelMar-" + uid() + ".lock"},
      {"unset, updater", QByteArray(), kUpdater, tmp + "/Update_Pelmar-" + uid() + ".lock"},
      {"set", QFile::encodeName(runtime), kPelMar, runtime + "/PelMar.lock"},
      {"set, updater", QFile::encodeName(runtime), kUpdater, runtime + "/Update_Pelmar.lock"},
      {"empty", QByteArray(""), kPelMar, tmp + "/PelMar-" + uid() + ".lock"},
      {"relative", QByteArray("run"), kPelMar, tmp + "/PelMar-" + uid() + ".lock"},
      {"missing folder", QFile::encodeName(runtime + "/gone"), kPelMar,
       tmp + "/PelMar-" + uid() + ".lock"},
      {"a file, not a folder", QFile::encodeName(runtime + "/PelMar.lock"), kPelMar,
       tmp + "/PelMar-" + uid() + ".lock"},
      {"separators in the key", QFile::encodeName(runtime), QStringLiteral("../x/y z"),
       runtime + "/___x_y_z.lock"},
  };
  // Creates the plain file that the "a file, not a folder" row names as its runtime folder; the
  // temporary QFile closes it again at once.
  ASSERT_TRUE(QFile(runtime + "/PelMar.lock").open(QIODevice::WriteOnly));
  for (const Row& r : rows) {
    ScopedEnv env("XDG_RUNTIME_DIR", r.xdg);
    EXPECT_EQ(SingleInstanceGuard::lockFilePath(r.key).toStdString(), r.expected.toStdString())
        << r.what;
  }
}

TEST_F(SingleInstanceLock, aSecondGuardIsRefusedUntilTheFirstEndsInEitherFolder) {
  for (const bool withRuntime : {false, true}) {
    ScopedEnv env("XDG_RUNTIME_DIR", withRuntime ? QFile::encodeName(folder("run")) : QByteArray());
    // Held by pointer so that the guard can be ended in the middle of the loop body.
    auto first = std::make_unique<SingleInstanceGuard>(kPelMar);
    ASSERT_TRUE(first->acquired()) << withRuntime;
    EXPECT_TRUE(QFileInfo(SingleInstanceGuard::lockFilePath(kPelMar)).isFile());
    // A probe like this is a temporary that ends with its statement, so even a successful one
    // leaves the lock free for the next line.
    EXPECT_FALSE(SingleInstanceGuard(kPelMar).acquired()) << withRuntime;
    first.reset();
    // The file stays; its lock is gone.
    EXPECT_TRUE(QFileInfo(SingleInstanceGuard::lockFilePath(kPelMar)).isFile());
    EXPECT_TRUE(SingleInstanceGuard(kPelMar).acquired()) << withRuntime;
  }
}

TEST_F(SingleInstanceLock, aReleasedLockIsFreeForTheNextInstanceAtOnce) {
  SingleInstanceGuard first(kPelMar);
  ASSERT_TRUE(first.acquired());
  first.release();
  EXPECT_FALSE(first.acquired());
  SingleInstanceGuard second(kPelMar);
  EXPECT_TRUE(second.acquired());
  first.release();  // a second release changes nothing
  // The lock now belongs to second, so the repeated release of first must not have freed it.
  EXPECT_FALSE(SingleInstanceGuard(kPelMar).acquired());
}

TEST_F(SingleInstanceLock, theTwoProgramsDoNotBlockEachOther) {
  const ForkedHolder pelmar = forkHolder(kPelMar);
  ASSERT_TRUE(pelmar.held);
  SingleInstanceGuard updater(kUpdater);
  EXPECT_TRUE(updater.acquired());
  EXPECT_FALSE(SingleInstanceGuard(kPelMar).acquired());
  killAndReap(pelmar.pid);

  // The fork also copies the updater guard of this process into the child, yet a new guard there
  // is refused. The child is later killed by SIGKILL, so the destructor of that copy does not run.
  const ForkedHolder updater2 = forkHolder(kUpdater);
  EXPECT_FALSE(updater2.held) << "this process holds the updater's lock";
  killAndReap(updater2.pid);
  EXPECT_TRUE(SingleInstanceGuard(kPelMar).acquired());
}

TEST_F(SingleInstanceLock, aHolderKilledWithSigkillFreesTheLockForTheNextStartAtOnce) {
  for (int round = 0; round < 25; ++round) {
    const ForkedHolder holder = forkHolder(kPelMar);
    ASSERT_TRUE(holder.held) << "round " << round;
    EXPECT_FALSE(SingleInstanceGuard(kPelMar).acquired()) << "live holder, round " << round;
    killAndReap(holder.pid);
    EXPECT_TRUE(SingleInstanceGuard(kPelMar).acquired()) << "killed holder, round " << round;
  }
}

// The children wait on the go pipe and answer through the report pipe. Reading go returns only
// when every copy of its write end is closed, which is why each child closes its own copy before
// waiting and the parent closes the last one after the final fork.
TEST_F(SingleInstanceLock, exactlyOneOfManySimultaneousStartsWins) {
  constexpr int kStarts = 12;
  int go[2], report[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(report), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < kStarts; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      ::close(report[0]);
      char c;
      (void)!::read(go[0], &c, 1);  // returns when the parent closes its end: all start at once
      SingleInstanceGuard guard(kPelMar);
      c = guard.acquired() ? '1' : '0';
      if (::write(report[1], &c, 1) != 1) ::_exit(3);
      // The winner has to stay alive with its lock; if it ended here, a slower child could take
      // the freed lock and count as a second winner.
      for (;;) ::pause();
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  ::close(report[1]);
  ::close(go[1]);
  int winners = 0, answers = 0;
  char c;
  // Stops after twelve answers, or earlier if all children have gone and read reports the end of
  // the pipe.
  while (answers < kStarts && ::read(report[0], &c, 1) == 1) {
    ++answers;
    winners += c == '1';
  }
  ::close(report[0]);
  // The children are killed only after the answers are in, for the same reason. The count of
  // answers is checked as well, so that one winner means one out of twelve real attempts.
  for (const pid_t pid : pids) killAndReap(pid);
  EXPECT_EQ(answers, kStarts);
  EXPECT_EQ(winners, 1);
}

TEST_F(SingleInstanceLock, startedProgramsDoNotInheritTheLock) {
  auto guard = std::make_unique<SingleInstanceGuard>(kUpdater);
  ASSERT_TRUE(guard->acquired());
  QProcess child;  // as Update_Pelmar starts PelMar: fork and exec
  child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(child.waitForStarted(10000));
  // The links in /proc show resolved paths, so the lock path is made canonical before it is
  // compared with them.
  const QString lock = QFileInfo(SingleInstanceGuard::lockFilePath(kUpdater)).canonicalFilePath();
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(child.processId()));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
    EXPECT_NE(fd.symLinkTarget().toStdString(), lock.toStdString()) << fd.fileName().toStdString();
  }
  guard.reset();
  EXPECT_TRUE(SingleInstanceGuard(kUpdater).acquired()) << "the running child holds no lock";
  child.kill();
  child.waitForFinished(10000);
}

TEST_F(SingleInstanceLock, staleSystemVObjectsAndALiveSharedMemoryGuardDoNotMatter) {
  // An older copy that guards itself with shared memory may still be running ...
  QSharedMemory old(kPelMar);
  ASSERT_TRUE(old.create(1));
  // ... and killed copies leave their objects, under the keys of Qt's key files and of files
  // near the lock file (the lock file exists from here on).
  { SingleInstanceGuard once(kPelMar); }
  pelmar::test::StaleIpcObjects stale;
  stale.addQtKey(kPelMar);
  stale.addQtKey(kUpdater);
  stale.addNear(SingleInstanceGuard::lockFilePath(kPelMar), 32);
  // Shows that the leftovers were really made; without them the two guards below would prove
  // nothing.
  EXPECT_GT(stale.segments(), 50);
  EXPECT_GT(stale.semaphores(), 50);

  SingleInstanceGuard pelmar(kPelMar);
  SingleInstanceGuard updater(kUpdater);
  EXPECT_TRUE(pelmar.acquired());
  EXPECT_TRUE(updater.acquired());
}

TEST_F(SingleInstanceLock, whatIsNotAFileOfThisUserAtTheLockPathIsRefusedAndLeftAlone) {
  const QString lock = SingleInstanceGuard::lockFilePath(kPelMar);
  const QString target = base_.path() + "/target";
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the lock
    // path and the target path as arguments.
    bool (*make)(const QString& lock, const QString& target);
    const char* reason;  // logged after the path
  };
  const Row rows[] = {
      {"link to a file", [](const QString& l, const QString& t) { return QFile::link(t, l); },
       "is a symbolic link"},
      {"dangling link",
       [](const QString& l, const QString& t) { return QFile::link(t + ".none", l); },
       "is a symbolic link"},
      {"fifo",  // opening it for reading must not wait for a writer
       [](const QString& l, const QString&) {
         return ::mkfifo(QFile::encodeName(l).constData(), 0600) == 0;
       },
       "is not a regular file"},
      {"folder", [](const QString& l, const QString&) { return QDir().mkdir(l); },
       "Is a directory"},
  };
  for (const Row& r : rows) {
    pelmar::test::LogCapture log;
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The content is read back after the attempt, so a guard that truncated or wrote through the
    // link would be noticed.
    t.write("keep");
    t.close();
    ASSERT_TRUE(r.make(lock, target)) << r.what;
    EXPECT_FALSE(SingleInstanceGuard(kPelMar).acquired()) << r.what;
    EXPECT_TRUE(log.hasExact(google::GLOG_ERROR,
                             "single-instance lock " + lock.toStdString() + ": " + r.reason))
        << r.what;
    // Opening a dangling link with permission to create would make the file it points to; none may
    // appear.
    EXPECT_FALSE(QFileInfo::exists(target + ".none")) << r.what;
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll().toStdString(), "keep") << r.what;
    t.close();
    // isDir follows links, so a link is ruled out before rmdir is chosen. QFile::remove takes away
    // the link or fifo itself and not its target, which leaves the path free for the next row.
    if (QFileInfo(lock).isDir() && !QFileInfo(lock).isSymLink()) {
      QDir().rmdir(lock);
    } else {
      QFile::remove(lock);
    }
  }
}

TEST_F(SingleInstanceLock, aLockFileOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  const QString lock = SingleInstanceGuard::lockFilePath(kPelMar);
  { SingleInstanceGuard once(kPelMar); }
  ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
  pelmar::test::LogCapture log;
  EXPECT_FALSE(SingleInstanceGuard(kPelMar).acquired());
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "single-instance lock " + lock.toStdString() +
                                                   ": belongs to another user"));
  // With the owner put back the same file is accepted, so the refusal came from the ownership
  // alone and left the file usable.
  ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 0, 0), 0);
  EXPECT_TRUE(SingleInstanceGuard(kPelMar).acquired());
}

}  // namespace

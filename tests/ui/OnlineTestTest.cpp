/*
 * Runs pingHostOnline() against a fake ping placed first in PATH, so no network is needed.
 * FAKE_PING_MODE selects how the fake behaves, and the file named by FAKE_PING_LOG shows the
 * arguments it was given. Each test sets the mode before its call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "OnlineTest.h"
#include "SharedData.h"

namespace {

class OnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = pelmar::test::sourceDir() + "/tests/fakes/bin";
    // Without the fake, the search through PATH would go on to the system's ping.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(bin + "/ping")));
    // getenv() returns null for an unset variable, which a std::string must not be built from.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    log_ = dir_.filePath("ping.log");
    setenv("FAKE_PING_LOG", log_.toUtf8().constData(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so changes would carry over into the next
    // test.
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("FAKE_PING_MODE");
    unsetenv("FAKE_PING_LOG");
  }
  // A log that was never created reads as empty, which is how a test sees that ping did not run.
  QString loggedArgs() const {
    QFile f(log_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }
  std::string oldPath_;
  QTemporaryDir dir_;
  QString log_;
};

}  // namespace

TEST_F(OnlineTest, ReplyLineInEitherCaseMeansOnline) {
  struct Case {
    const char* mode;
    bool online;
  };
  for (const Case c : {Case{"reply", true}, Case{"upper", true}, Case{"timeout", false}}) {
    setenv("FAKE_PING_MODE", c.mode, 1);
    EXPECT_EQ(pingHostOnline("probe.example"), c.online) << c.mode;
  }
  EXPECT_TRUE(loggedArgs().startsWith("-c 2 -W 1 probe.example"));
}

TEST_F(OnlineTest, HungPingEndsAtTheLimit) {
  setenv("FAKE_PING_MODE", "hang", 1);
  EXPECT_FALSE(pingHostOnline("probe.example", 500));
}

TEST_F(OnlineTest, OptionLikeOrEmptyHostIsRefusedWithoutRunningPing) {
  // In this mode a ping that ran would report the host online, so false can only come from the
  // refusal.
  setenv("FAKE_PING_MODE", "reply", 1);
  EXPECT_FALSE(pingHostOnline("-f"));
  EXPECT_FALSE(pingHostOnline(""));
  EXPECT_TRUE(loggedArgs().isEmpty());
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

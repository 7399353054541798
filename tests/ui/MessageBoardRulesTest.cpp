/*
 * Tests the text rule and the once-a-day gate as plain functions, without a dialog or a server.
 * The current time is an argument, so a whole day passes without waiting. The gate's only memory
 * is the ini file at the given path, so the calls within a test depend on their order.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "LogCapture.h"
#include "MessageBoardRules.h"

// By the counts noted in the rows, a non-empty text passes when B >= L / 2 in integer division.
// For "a!!" that is 1 >= 1, for "a!!!" it is 1 >= 2. The empty text is refused separately, since 0
// >= 0 would let it through.
TEST(MessageBoardText, EnableRule) {
  struct Case {
    const char* text;
    bool enabled;
  };
  const Case cases[] = {
      {"", false},           {"  ", false},      // B = 0, L / 2 = 1
      {"!!", false},         {"!", true},        // B = 0, L / 2 = 0
      {" ", true},           {"a!!", true},      // B = 1, L = 3
      {"a!!!", false},                           // B = 1, L = 4
      {"！", true},                              // removed entirely: B = 0, L = 0
      {"\n\n\r", true},      {"好!!!!!", true},  // B = 3, L = 6
      {"好!!!!!!!", false},                      // B = 3, L = 8
      {"spP", true},                             // letters of the sign class are removed too
      {"sp!!", false},                           // B = 0, L = 2
      {"{}", true},          {"很好的软件，谢谢。", true},
      {"hello world", true},  // B = 10, L = 11
  };
  for (const Case& c : cases)
    EXPECT_EQ(messageTextAcceptable(QString::fromUtf8(c.text)), c.enabled) << c.text;
}

TEST(MessageBoardGate, FirstPostThenOncePer24Hours) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("MessageTime.ini");
  const QDateTime t0 = QDateTime::fromString("2026-12-01 10:00:00", kMessageTimeFormat);
  // Must exist before the calls whose messages it is to catch. The messages are matched exactly,
  // spelling and leading space included.
  pelmar::test::LogCapture log;
  EXPECT_TRUE(canPostToday(ini, t0));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, " [2026-12-01 10:00:00] frist post MessageBoard !"));
  EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Time/Time").toString(),
            "2026-12-01 10:00:00");
  // One second short of a day is refused, while exactly 86400 seconds is enough.
  EXPECT_FALSE(canPostToday(ini, t0.addSecs(86399)));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR,
                           " [2026-12-01 10:00:00] today has been post MessageBoard !"));
  EXPECT_TRUE(canPostToday(ini, t0.addSecs(86400)));
  EXPECT_TRUE(
      log.hasExact(google::GLOG_ERROR, " [2026-12-02 10:00:00] today frist post MessageBoard !"));
  // The gate does not rewrite the file; an accepted post does.
  EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Time/Time").toString(),
            "2026-12-01 10:00:00");
  // Moves the start of the waiting time to this post, so one second later the gate is shut again.
  recordMessagePost(ini, t0.addSecs(90000));
  EXPECT_FALSE(canPostToday(ini, t0.addSecs(90001)));
}

TEST(MessageBoardGate, UnparsableTimeRefuses) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("MessageTime.ini");
  {
    QSettings s(ini, QSettings::IniFormat);
    s.setValue("Time/Time", "yesterday");
  }
  // Five years ahead rules out the waiting time as the reason for the refusal.
  EXPECT_FALSE(canPostToday(ini, QDateTime::currentDateTime().addYears(5)));
}

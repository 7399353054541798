// Numbers from service replies becoming ints: huge, negative, fractional and non-finite values,
// as numbers and inside JSON text.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <climits>
#include <cmath>
#include <limits>

#include "ReplyNumbers.h"

namespace {

// Checks replyInt against two tables, one of raw doubles and one of values parsed out of JSON
// text. orNone flattens the optional result to a plain int, so a refused conversion can share a
// table column with real numbers. No row may therefore expect INT_MIN + 7 as a genuine result.
constexpr int kNone = INT_MIN + 7;  // stands for "no int" in the tables

int orNone(const std::optional<int>& v) { return v ? *v : kNone; }

// The range is judged after rounding: 2147483647.4 rounds to INT_MAX and converts, while
// 2147483647.5 rounds to 2147483648 and is refused. Halves go away from zero, so 2.5 gives 3 and
// -2.5 gives -3.
TEST(ReplyNumbers, DoublesInsideIntRangeOnlyConvert) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double d;
    int nearest, exact;
  } cases[] = {
      {0.0, 0, 0},
      {3.0, 3, 3},
      {-4.0, -4, -4},
      {99.6, 100, kNone},
      {2.5, 3, kNone},
      {-2.5, -3, kNone},
      {0.4, 0, kNone},
      {2147483647.0, INT_MAX, INT_MAX},
      {2147483647.4, INT_MAX, kNone},
      {2147483647.5, kNone, kNone},
      {2147483648.0, kNone, kNone},
      {-2147483648.0, INT_MIN, INT_MIN},
      {-2147483648.6, kNone, kNone},
      {-2147483649.0, kNone, kNone},
      {1e300, kNone, kNone},
      {-1e300, kNone, kNone},
      {inf, kNone, kNone},
      {-inf, kNone, kNone},
      {std::nan(""), kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(orNone(replyInt(c.d, ReplyRounding::Nearest)), c.nearest);
    EXPECT_EQ(orNone(replyInt(c.d, ReplyRounding::Exact)), c.exact);
  }
}

TEST(ReplyNumbers, JsonValuesFromReplyText) {
  struct Case {
    const char* json;  // the value of "v"
    int number, withStrings;
  } cases[] = {
      {"1", 1, 1},
      {"1e300", kNone, kNone},
      {"-1e300", kNone, kNone},
      {"1e400", kNone, kNone},  // beyond double: the parser makes it infinite or refuses it
      {"-7", -7, -7},
      {"99.6", 100, 100},
      {"\"100\"", kNone, 100},
      {"\" 99.6 \"", kNone, 100},
      {"\"1e300\"", kNone, kNone},
      {"\"inf\"", kNone, kNone},
      {"\"nan\"", kNone, kNone},
      {"\"x\"", kNone, kNone},
      {"true", kNone, kNone},
      {"null", kNone, kNone},
      {"[1]", kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // If the parser refuses the text, object() is empty and value("v") is undefined, which must
    // end as no int too.
    const QJsonValue v =
        QJsonDocument::fromJson(QByteArray("{\"v\":") + c.json + "}").object().value("v");
    EXPECT_EQ(orNone(replyInt(v, ReplyRounding::Nearest)), c.number);
    // Strings convert only with this flag: " 99.6 " then gives 100, spaces and all.
    EXPECT_EQ(orNone(replyInt(v, ReplyRounding::Nearest, true)), c.withStrings);
  }
}

}  // namespace

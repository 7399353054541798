// The E-Line and J-Line segments and label corners, including lines without a slope.
#include "ProfileLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct LineCase {
  const char* name;
  bool eLine;
  QPointF p, q;
  QPoint from, to, label;
};

const LineCase kCases[] = {
    // s = -3: P moved 30 to the right, Q 30 to the left, along the line.
    {"E slope -3", true, {300, 200}, {260, 320}, {330, 110}, {230, 410}, {300, 260}},
    // s = 0.5: P moved 50 to the left, Q 30 to the right.
    {"J slope 0.5", false, {100, 400}, {300, 500}, {50, 375}, {330, 515}, {170, 480}},
    // Fractions are truncated, not rounded: 10.33 and 20.67.
    {"E truncated", true, {0, 0}, {90, 31}, {30, 10}, {60, 20}, {65, 15}},
    // Truncation toward zero also for negative values: -10.33 and -20.67 become -10 and -20.
    {"E negative", true, {0, 0}, {90, -31}, {30, -10}, {60, -20}, {65, -15}},
    // P left of Q: the E-Line is shorter than PQ.
    {"E shorter", true, {100, 100}, {200, 200}, {130, 130}, {170, 170}, {170, 150}},
    // Vertical: both ends moved away from the other point by the same lengths, along y.
    {"E vertical", true, {200, 100}, {200, 300}, {200, 70}, {200, 330}, {220, 200}},
    {"E vertical up", true, {200, 300}, {200, 100}, {200, 330}, {200, 70}, {220, 200}},
    {"J vertical", false, {150, 300}, {150, 100}, {150, 350}, {150, 70}, {120, 230}},
    {"J one point", false, {40, 40}, {40, 40}, {40, 90}, {40, 10}, {10, 70}},
};

TEST(ProfileLines, SegmentsAndLabels) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const profile_lines::ProfileLine line =
        c.eLine ? profile_lines::eLine(c.p, c.q) : profile_lines::jLine(c.p, c.q);
    EXPECT_EQ(line.from, c.from);
    EXPECT_EQ(line.to, c.to);
    EXPECT_EQ(line.label, c.label);
  }
}

// A line a hair away from vertical has a slope far beyond any integer: the ends stay within
// reach of a painter instead of overflowing the conversion.
TEST(ProfileLines, NearlyVerticalLinesStayInRange) {
  for (bool e : {true, false}) {
    const QPointF p(200.0, 100.0);
    const QPointF q(200.0 + 1e-8, 300.0);
    const profile_lines::ProfileLine line =
        e ? profile_lines::eLine(p, q) : profile_lines::jLine(p, q);
    for (const QPoint& pt : {line.from, line.to}) {
      EXPECT_LE(std::abs(pt.y()), 1000000);
      EXPECT_LE(std::abs(pt.x()), 1000000);
    }
    EXPECT_NE(line.from.y(), line.to.y());
  }
}

TEST(ProfileLines, PointsThatAreNoNumbersGiveZeros) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const profile_lines::ProfileLine line = profile_lines::eLine(QPointF(nan, 5), QPointF(10, 20));
  EXPECT_EQ(line.from.x(), 0);
  EXPECT_EQ(line.to.y(), 0);
  EXPECT_EQ(line.label.x(), 0);
}

}  // namespace

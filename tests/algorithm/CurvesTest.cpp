#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ImageProcess.h"
#include "LogCapture.h"

using Points = std::vector<cv::Point2d>;

namespace {

Points transposed(Points v) {
  for (cv::Point2d& p : v) std::swap(p.x, p.y);
  return v;
}

// A bent curve down the side of a nose: x(y) through four points, end slopes 0.5 and -1.
const Points kControls = {{100, 10.2}, {112, 25}, {108, 40}, {96, 57.5}};
const Points kExtras = {{99.5, 9.2}, {97, 56.5}};

}  // namespace

TEST(PointLists, SortsAreStableAndDropsKeepTheLastOfEqualKeys) {
  Points p = {{3, 1}, {1, 2}, {3, 0}, {1, 5}, {2, 9}};
  EXPECT_TRUE(sortPointsByX(p));
  EXPECT_EQ(p, (Points{{1, 2}, {1, 5}, {2, 9}, {3, 1}, {3, 0}}));
  EXPECT_TRUE(sortPointsByY(p));
  EXPECT_EQ(p, (Points{{3, 0}, {3, 1}, {1, 2}, {1, 5}, {2, 9}}));

  struct Case {
    Points in, byX, byY;
  };
  const Case cases[] = {
      {{{1, 5}, {2, 6}, {1, 7}}, {{2, 6}, {1, 7}}, {{1, 5}, {2, 6}, {1, 7}}},
      {{{4, 1}, {4, 1}, {5, 1}}, {{4, 1}, {5, 1}}, {{5, 1}}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    Points x = c.in, y = c.in;
    EXPECT_TRUE(dropRepeatedX(x));
    EXPECT_TRUE(dropRepeatedY(y));
    EXPECT_EQ(x, c.byX);
    EXPECT_EQ(y, c.byY);
  }
}

TEST(PointLists, DistanceIsDoubleRoundedToFloat) {
  EXPECT_EQ(pointDistance({0, 0}, {3, 4}), 5.f);
  EXPECT_EQ(pointDistance({1, 1}, {2, 2}), static_cast<float>(std::sqrt(2.0)));
  EXPECT_EQ(pointDistance({-2.5, 7}, {-2.5, 7}), 0.f);
}

TEST(SplineCurve, SamplesEveryWholeRowThroughTheControlPoints) {
  Points curve;
  ASSERT_TRUE(splineCurveY(kControls, kExtras, curve));
  // First control point at 10.2, last at 57.5: 48 samples, y = 10 ... 57.
  ASSERT_EQ(curve.size(), 48u);
  for (size_t j = 0; j < curve.size(); ++j) {
    EXPECT_EQ(curve[j].y, 10.0 + j);
    EXPECT_EQ(curve[j].x, std::trunc(curve[j].x));
  }
  // Samples at the whole-number control rows lie on them; the one between rows within a pixel.
  EXPECT_EQ(curve[25 - 10].x, 112);
  EXPECT_EQ(curve[40 - 10].x, 108);
  EXPECT_NEAR(curve[0].x, 100 - 0.2 * 0.5, 1.0);  // y = 10 lies below the first cubic's start
  EXPECT_NEAR(curve.back().x, 96 + 0.5, 1.0);     // half a row before the end at slope -1
  // Smooth: no jumps between rows on this gentle curve.
  for (size_t j = 1; j < curve.size(); ++j) EXPECT_LE(std::fabs(curve[j].x - curve[j - 1].x), 2);
}

TEST(SplineCurve, EndSlopesFollowTheExtraPoints) {
  // Extra points 5 pixels to the side and 1 pixel beyond the ends.
  const Points controls = {{200, 100}, {260, 150}, {200, 200}};
  const Points extras = {{195, 99}, {205, 201}};  // slopes +5 at both ends
  Points curve;
  ASSERT_TRUE(splineCurveY(controls, extras, curve));
  ASSERT_EQ(curve.size(), 101u);
  EXPECT_EQ(curve.front().x, 200);
  EXPECT_NEAR(curve[2].x - curve[0].x, 10, 1.0);     // |dx/dy| = 5 leaving the start
  EXPECT_NEAR(curve[100].x - curve[98].x, 10, 1.0);  // and reaching the end
}

TEST(SplineCurve, OrderOfControlPointsDoesNotMatterAndXFormIsTheTransposedYForm) {
  Points a, b, x;
  ASSERT_TRUE(splineCurveY(kControls, kExtras, a));
  const Points shuffled = {kControls[2], kControls[0], kControls[3], kControls[1]};
  ASSERT_TRUE(splineCurveY(shuffled, kExtras, b));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(splineCurveX(transposed(shuffled), transposed(kExtras), x));
  EXPECT_EQ(transposed(x), a);
}

TEST(ControlCurves, FailuresLeaveTheOutputAloneAndLogOnlyTooFewPoints) {
  const Points sentinel = {{1, 2}};
  struct Case {
    std::string name;
    bool (*run)(Points&);
    bool logs;
  };
  const Case cases[] = {
      {"spline Y, two of three share y",
       [](Points& out) {
         return splineCurveY({{5, 10}, {9, 10}, {7, 30}}, kExtras, out);
       },
       true},
      {"spline X, two distinct x",
       [](Points& out) {
         return splineCurveX({{10, 5}, {30, 7}}, kExtras, out);
       },
       true},
      {"spline Y, first extra level with the first point",
       [](Points& out) {
         return splineCurveY(kControls, {{90, 10.2}, {97, 56.5}}, out);
       },
       false},
      {"spline Y, second extra level with the last point",
       [](Points& out) {
         return splineCurveY(kControls, {{99.5, 9.2}, {90, 57.5}}, out);
       },
       false},
      {"linear, one distinct y",
       [](Points& out) {
         return linearCurveY({{5, 10}, {9, 10}}, out);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pelmar::test::LogCapture log;
    Points out = sentinel;
    EXPECT_FALSE(c.run(out));
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(log.hasExact(google::GLOG_ERROR, "controlPoints size error"), c.logs);
  }
}

TEST(ControlCurves, SplineWithoutTwoExtraPointsIsRefused) {
  pelmar::test::LogCapture log;
  Points out = {{1, 2}};
  EXPECT_FALSE(splineCurveY(kControls, {{99.5, 9.2}}, out));
  EXPECT_EQ(out, (Points{{1, 2}}));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "extraPoints size error"));
}

TEST(LinearCurve, TruncatesEachStepAndEndsOnTheLastControlPoint) {
  struct Case {
    std::string name;
    Points controls;
    Points expected;
  };
  const Case cases[] = {
      {"one segment", {{0, 0}, {10, 4}}, {{0, 0}, {2, 1}, {5, 2}, {7, 3}, {10, 4}}},
      {"two segments, later one wins at the joint",
       {{10, 3.5}, {4, 5}, {0, 1}},
       // slope 4 for y 1..3, then slope -4 from trunc(3.5) = 3 overwriting y = 3
       {{0, 1}, {4, 2}, {10, 3}, {6, 4}, {4, 5}}},
      {"negative slope and fractional start",
       {{20.7, 10.6}, {14.2, 13}},
       // slope -2.708: offsets truncate toward zero (-2, -5), added to trunc(20.7)
       {{20, 10}, {18, 11}, {15, 12}, {14, 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points out = {{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}};  // resized, not kept
    ASSERT_TRUE(linearCurveY(c.controls, out));
    EXPECT_EQ(out, c.expected);
  }
}

// Side-view contour table: building from a silhouette, smoothing, gap filling, row lookups and
// the geometric helpers of the side-face nose operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ImageProcess.h"
#include "SyntheticProfile.h"

namespace {

// One row per value, ys[0] = row index + y0.
ContourTable tableOf(std::vector<float> xs, float y0 = 0) {
  ContourTable t;
  for (size_t i = 0; i < xs.size(); ++i) {
    ContourRow r;
    r.xs = {xs[i]};
    r.ys = {y0 + static_cast<float>(i)};
    t.rows.push_back(r);
  }
  // A value other than a new table's -1, so the gap test can see that the direction is carried
  // over.
  t.direction = 2;
  return t;
}

TEST(ContourGaps, FillsEveryWholeStepOnTheUpperRow) {
  struct Case {
    float c, e;
    std::vector<float> appended;
  };
  // The steps run from the upper x towards the lower one and stop before reaching it. From 6.3 to
  // 8 that gives 7.3, since 8.3 is past the end; from 3.5 to 1.5 it gives 2.5, since the next step
  // lands on 1.5, which the lower row already holds.
  const std::vector<Case> cases = {{10, 6, {9, 8, 7}}, {6.3f, 8.0f, {7.3f}}, {5, 6, {}},
                                   {6, 10, {7, 8, 9}}, {4, 4, {}},           {3.5f, 1.5f, {2.5f}}};
  for (const Case& c : cases) {
    const ContourTable filled = fillContourGaps(tableOf({c.c, c.e}));
    ASSERT_EQ(filled.rows.size(), 2u);
    const std::vector<float>& xs = filled.rows[0].xs;
    ASSERT_EQ(xs.size(), c.appended.size() + 1) << c.c << " -> " << c.e;
    EXPECT_FLOAT_EQ(xs[0], c.c);
    for (size_t i = 0; i < c.appended.size(); ++i) EXPECT_FLOAT_EQ(xs[i + 1], c.appended[i]);
    EXPECT_EQ(filled.rows[1].xs.size(), 1u) << "the lower row is never extended";
    EXPECT_EQ(filled.direction, 2);
  }
  // Rows without an x are skipped; an empty table stays empty; a wild gap is not walked.
  ContourTable gap = tableOf({10, 0, 3});
  gap.rows[1].xs.clear();
  const ContourTable g = fillContourGaps(gap);
  EXPECT_EQ(g.rows[0].xs.size(), 1u);
  EXPECT_TRUE(g.rows[1].xs.empty());
  EXPECT_TRUE(fillContourGaps(ContourTable{}).rows.empty());
  // Steps of 1 cannot cross this gap in float: at 16777216 adding 1 gives the same number again,
  // so an unbounded walk would not end.
  const ContourTable wild = fillContourGaps(tableOf({0, 1e30f}));
  EXPECT_EQ(wild.rows[0].xs.size(), 1u);
  const ContourTable nan = fillContourGaps(tableOf({0, std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_EQ(nan.rows[0].xs.size(), 1u);
}

TEST(ContourLookups, PointAtRowAndRowRanges) {
  const ContourTable t = tableOf({5, 6, 7, 8, 9}, 10);  // rows 10 .. 14
  EXPECT_EQ(contourPointAtRow(t, 14), cv::Point2d(9, 14));
  // The row is truncated for the lookup, but the returned y keeps its fraction: 12.7 reads the row
  // at 12, x 7.
  EXPECT_EQ(contourPointAtRow(t, 12.7f), cv::Point2d(7, 12.7f));
  // Refused although 14.5 truncates to the existing row 14, and below, 9.5 - 10 would truncate to
  // index 0: the range test has to see the unrounded value. The x of 0 that marks a missing row
  // cannot be told from a real x of 0.
  EXPECT_EQ(contourPointAtRow(t, 14.5f), cv::Point2d(0, 14.5f));
  EXPECT_EQ(contourPointAtRow(t, 9.5f), cv::Point2d(0, 9.5f));
  EXPECT_EQ(contourPointAtRow(ContourTable{}, 3), cv::Point2d(0, 3));
  EXPECT_EQ(contourPointAtRow(t, std::numeric_limits<float>::quiet_NaN()).x, 0);

  // Filled beforehand to show that the results replace the list's contents.
  std::vector<cv::Point2d> pts = {{1, 1}};
  contourPointsBetweenRows(t, 8, 12.5f, pts);
  EXPECT_EQ(pts, (std::vector<cv::Point2d>{{5, 10}, {6, 11}, {7, 12}}));
  contourPointsBetweenRowsClipped(t, 0, 100, pts);
  EXPECT_EQ(pts, (std::vector<cv::Point2d>{{6, 11}, {7, 12}, {8, 13}}))
      << "the first and last rows never appear";
  // Reversed bounds select nothing; they are not swapped.
  contourPointsBetweenRows(t, 13, 11, pts);
  EXPECT_TRUE(pts.empty());
  contourPointsBetweenRows(t, -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity(), pts);
  EXPECT_EQ(pts.size(), 5u);
  contourPointsBetweenRows(t, std::numeric_limits<float>::quiet_NaN(), 20, pts);
  EXPECT_TRUE(pts.empty());
}

TEST(ContourLookups, MinAndMaxWithTheirTieRules) {
  const ContourTable flat = tableOf({5, 5, 5, 5, 5, 5, 5, 5});
  EXPECT_EQ(contourMaxX(flat, 2, 6), cv::Point2d(5, 2));
  EXPECT_EQ(contourMaxXLast(flat, 2, 6), cv::Point2d(5, 6));
  // The start candidate keeps the requested y, fraction included, and the equal rows after it do
  // not displace it.
  EXPECT_EQ(contourMinX(flat, 2.5f, 6), cv::Point2d(5, 2.5f));
  EXPECT_EQ(contourMinXLast(flat, 2, 6), cv::Point2d(5, 6));

  const ContourTable t = tableOf({9, 3, 7, 8, 1, 8, 2, 0});
  EXPECT_EQ(contourMaxX(t, 1, 6), cv::Point2d(8, 3));
  EXPECT_EQ(contourMaxXLast(t, 1, 6), cv::Point2d(8, 5));
  EXPECT_EQ(contourMinX(t, 1, 6), cv::Point2d(1, 4));
  // Row 0 and the last row only count as the start candidate.
  EXPECT_EQ(contourMaxX(t, 0, 3), cv::Point2d(9, 0));
  // Row 7 holds 0, the smallest x, but as the last row it is passed over, which leaves row 6 with
  // 2.
  EXPECT_EQ(contourMinX(t, 5, 7), cv::Point2d(2, 6));
  // Start outside the table: the first row considered is the candidate; nothing: (0, a).
  EXPECT_EQ(contourMaxX(t, -3, 2), cv::Point2d(7, 2)) << "row 1 (x 3) first, then row 2 (x 7)";
  EXPECT_EQ(contourMaxX(t, 20, 30), cv::Point2d(0, 20));
  EXPECT_EQ(contourMinX(ContourTable{}, 4, 9), cv::Point2d(0, 4));
}

TEST(ContourSmoothing, ConstantsStayAndSpikesGo) {
  EXPECT_TRUE(smoothSeries({}).empty());
  const std::vector<float> one = smoothSeries({42});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FLOAT_EQ(one[0], 42);
  for (float v : smoothSeries(std::vector<float>(9, 17.f))) EXPECT_FLOAT_EQ(v, 17.f);
  std::vector<float> spike(21, 100.f);
  // Averaging alone would spread this spike over its neighbours, beyond the tolerance below, so
  // the median has to act before the means.
  spike[10] = 300.f;
  const std::vector<float> s = smoothSeries(spike);
  ASSERT_EQ(s.size(), spike.size());
  for (float v : s) EXPECT_NEAR(v, 100.f, 1e-3) << "a one-row spike is a median outlier";
  // A ramp keeps its values inside (median and means agree on a straight line).
  std::vector<float> ramp;
  for (int i = 0; i < 30; ++i) ramp.push_back(static_cast<float>(i));
  const std::vector<float> r = smoothSeries(ramp);
  // The three rows at each end are left out: there the window runs short of neighbours and the
  // result need not stay on the line.
  for (int i = 3; i < 27; ++i) EXPECT_NEAR(r[i], static_cast<float>(i), 1e-4);
}

TEST(ContourGeometry, SignChangeBoundsAndMaxAbs) {
  const std::vector<float> v = {3, 2, -1, -4, 5};
  int lower = -7, upper = -7;
  // The bounds are the nearest positions with the other sign, or the ends of the list if there is
  // none. From index 1, value 2, the way down meets no change and gives 0; the way up stops at
  // index 2, value -1.
  signChangeBounds(v, 1, lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 2);
  signChangeBounds(v, 3, lower, upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 4);
  signChangeBounds({0, 0, 0, 0}, 2, lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 3);
  // Positions outside the list read nothing and keep the defaults.
  signChangeBounds(v, 9, lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 4);
  signChangeBounds(v, -1, lower, upper);
  EXPECT_EQ(upper, 4);
  // The upper default is size - 1, so an empty list gives -1, which must not be used as an index.
  signChangeBounds({}, 0, lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, -1);

  // The tie between -5 and 5 goes to the earlier index. An empty list also gives 0, so a caller
  // has to check for entries before using the result.
  EXPECT_EQ(indexOfMaxAbs({1, -5, 5, 2}), 1);
  EXPECT_EQ(indexOfMaxAbs({}), 0);
  EXPECT_EQ(indexOfMaxAbs({0, 0.5f, -0.25f}), 1);
}

TEST(ContourGeometry, CircleLinesAndSlopes) {
  cv::Point2d c(9, 9);
  float r = 0;
  ASSERT_TRUE(circleFromPoints({0, 0}, {2, 0}, {0, 2}, c, r));
  EXPECT_NEAR(c.x, 1, 1e-6);
  EXPECT_NEAR(c.y, 1, 1e-6);
  EXPECT_NEAR(r, std::sqrt(2.0), 1e-5);
  // Collinear, equal and non-finite points give no circle.
  for (const std::vector<cv::Point2d>& pts :
       {std::vector<cv::Point2d>{{0, 0}, {1, 1}, {2, 2}},
        {{3, 4}, {3, 4}, {3, 4}},
        {{0, 0}, {1, 0}, {std::numeric_limits<double>::quiet_NaN(), 5}}}) {
    // Reset for each set, so the failure values checked below must come from this call: a refused
    // circle still overwrites both outputs.
    c = {9, 9};
    r = 0;
    EXPECT_FALSE(circleFromPoints(pts[0], pts[1], pts[2], c, r));
    EXPECT_EQ(r, -1.f);
    EXPECT_EQ(c, cv::Point2d(0, 0));
  }

  std::vector<float> d = {99};
  // The distance is signed. With the line running towards larger x, points with larger y are
  // positive, so (0, -2) gives -2.
  pointLineDistances({{0, 1}, {0, -2}, {5, 0}}, d, {0, 0}, {10, 0});
  ASSERT_EQ(d.size(), 3u);
  EXPECT_FLOAT_EQ(d[0], 1);
  EXPECT_FLOAT_EQ(d[1], -2);
  EXPECT_FLOAT_EQ(d[2], 0);
  pointLineDistances({{1, 1}, {4, 4}}, d, {2, 2}, {2, 2});
  EXPECT_EQ(d, (std::vector<float>{0, 0})) << "a line of one point gives defined zeros";

  // Seen from (0, 0) the slopes are 1, 0.25, 0.25 and 0.25: (-4, -1) lies on the opposite side but
  // on the same line as (4, 1).
  EXPECT_EQ(minSlopePoint({0, 0}, {{1, 1}, {4, 1}, {-4, -1}, {2, 0.5}}), cv::Point2d(4, 1))
      << "ties keep the earlier point";
  EXPECT_EQ(minSlopePoint({3, 3}, {}), cv::Point2d(3, 3));
  EXPECT_EQ(minSlopePoint({3, 3}, {{7, 1}}), cv::Point2d(7, 1));
}

class ProfileExtraction : public ::testing::TestWithParam<int> {};

TEST_P(ProfileExtraction, FindsTheFrontEdgeOnEveryRow) {
  const int direction = GetParam();
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(direction);
  ContourTable t;
  ASSERT_TRUE(extractProfileContour(s.silhouette, s.points, t));
  EXPECT_EQ(t.direction, direction);
  ASSERT_EQ(t.rows.size(), static_cast<size_t>(s.silhouette.rows));
  for (int r = 0; r < s.silhouette.rows; ++r) {
    ASSERT_FALSE(t.rows[r].xs.empty()) << "row " << r;
    // The front edge comes first in xs for both directions, so xs[0] can be read without knowing
    // the direction.
    EXPECT_EQ(t.rows[r].xs[0], s.front[r]) << "row " << r;
    EXPECT_EQ(t.rows[r].ys[0], r);
    // Every x of a row is silhouette.
    for (float x : t.rows[r].xs) EXPECT_GT(s.silhouette.at<uchar>(r, static_cast<int>(x)), 200);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDirections, ProfileExtraction, ::testing::Values(0, 2));

TEST(ProfileExtractionLimits, DirectionTestAndBytes) {
  pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2);
  // A byte of exactly 200 is not silhouette: the whole head at 200 gives rows without x.
  cv::Mat dim = s.silhouette.clone();
  // The silhouette serves as its own mask: its non-zero pixels become 200 and the background keeps
  // its value.
  dim.setTo(200, s.silhouette);
  ContourTable t;
  ASSERT_TRUE(extractProfileContour(dim, s.points, t));
  for (const ContourRow& row : t.rows) EXPECT_TRUE(row.xs.empty());

  // b between 0.5 and 2 leaves a new table at -1: every row gets its y and no x.
  LandmarkList frontal = pelmar::test::syntheticFrontalFace();
  ContourTable f;
  ASSERT_TRUE(extractProfileContour(s.silhouette, frontal, f));
  EXPECT_EQ(f.direction, -1);
  for (const ContourRow& row : f.rows) {
    EXPECT_TRUE(row.xs.empty());
    EXPECT_FALSE(row.ys.empty());
  }
  // P54 on P28's column: b is infinite, direction 2; on P4's too: unchanged.
  LandmarkList p = s.points;
  p[54].x = p[28].x;
  ContourTable inf;
  extractProfileContour(s.silhouette, p, inf);
  EXPECT_EQ(inf.direction, 2);
  // Now b is 0 / 0, not a number, and both comparisons are false. The direction is input as well
  // as output: a reused table keeps its earlier value, here 0, when the test does not decide.
  p[4].x = p[28].x;
  ContourTable same;
  same.direction = 0;
  extractProfileContour(s.silhouette, p, same);
  EXPECT_EQ(same.direction, 0);

  // Bad input is refused and the table left alone.
  ContourTable untouched;
  EXPECT_FALSE(extractProfileContour(cv::Mat(), s.points, untouched));
  EXPECT_FALSE(extractProfileContour(cv::Mat(10, 10, CV_8UC3), s.points, untouched));
  EXPECT_FALSE(extractProfileContour(s.silhouette, LandmarkList(20), untouched));
  EXPECT_TRUE(untouched.rows.empty());
}

TEST(ProfileExtractionLimits, DegenerateLandmarksStayInsideThePicture) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<LandmarkList> sets = {
      LandmarkList(134, cv::Point2d(50, 50)),     // all equal
      LandmarkList(134, cv::Point2d(-1e9, 1e9)),  // far outside
      LandmarkList(134, cv::Point2d(nan, nan)),   // not numbers
  };
  for (LandmarkList p : sets) {
    // In the first two sets P28 and P54 share a column, so b is infinite and the direction is 2.
    // In the third b is not a number and the table stays at -1.
    p[4].x = 0;  // some direction
    ContourTable t;
    EXPECT_TRUE(extractProfileContour(s.silhouette, p, t));
    EXPECT_EQ(t.rows.size(), static_cast<size_t>(s.silhouette.rows));
  }
}

}  // namespace

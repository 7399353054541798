/*
 * Pins down the conventions other code relies on in the face records and landmark numbering: box
 * sizes that count both edges, point rectangles that do not, the defaults of new records, and
 * landmark groups that neither overlap nor leave gaps.
 */
#include <gtest/gtest.h>

#include "FaceRecords.h"
#include "ImageProcess.h"
#include "Landmarks.h"

TEST(FaceBox, SizeCountsBothEdges) {
  // Width is x2 - x1 + 1, here 19 - 10 + 1 = 10, so equal y edges still give a height of 1.
  FaceBox box;
  box.x1 = 10.f;
  box.x2 = 19.f;
  box.y1 = 5.f;
  box.y2 = 5.f;
  EXPECT_FLOAT_EQ(box.width(), 10.f);
  EXPECT_FLOAT_EQ(box.height(), 1.f);
  EXPECT_FLOAT_EQ(box.area(), 10.f);
}

TEST(FaceBox, DefaultsAreAFaceBoxOfLabelOne) {
  const FaceBox box;
  EXPECT_STREQ(box.labelText, "face");
  EXPECT_EQ(box.label, 1);
  EXPECT_FALSE(box.hasBox);
}

TEST(PointsBoundingRect, TruncatesOriginAndSizeWithoutPlusOne) {
  struct Case {
    std::vector<cv::Point2d> points;
    cv::Rect expected;
  };
  // The difference is truncated, not the corners: y from 2.2 to 3.0 gives trunc(0.8) = 0, where 3
  // - 2 would give 1.
  const Case cases[] = {
      {{{1.7, 2.2}, {5.9, 3.0}}, {1, 2, 4, 0}},
      {{{5.9, 3.0}, {1.7, 2.2}}, {1, 2, 4, 0}},  // order does not matter
      {{{3.0, 4.0}}, {3, 4, 0, 0}},              // one point: empty size
      {{{0.2, 0.9}, {10.99, 7.5}, {4.0, 12.01}}, {0, 0, 10, 11}},
      {{}, {0, 0, 0, 0}},  // empty list: empty rectangle
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pointsBoundingRect(c.points), c.expected);
  }
}

TEST(ContourTable, NewTableHasNoRowsAndNoDirection) {
  const ContourTable table;
  EXPECT_TRUE(table.rows.empty());
  EXPECT_EQ(table.direction, -1);
}

TEST(LandmarkNumbering, GroupsCoverTheWholeSetOnce) {
  // Every index 0..133 belongs to exactly one of the ring/outline groups or a single point.
  std::vector<int> hits(lm::kCount, 0);
  const lm::Range groups[] = {lm::kOutline, lm::kLeftBrow,    lm::kRightBrow, lm::kNoseMidline,
                              {55, 65},     lm::kLeftEyeRing, {74, 74},       lm::kRightEyeRing,
                              {83, 83},     lm::kOuterLip,    lm::kInnerLip,  {104, 105},
                              lm::kForehead};
  // Both ends are inclusive; a gap leaves a count of 0, an overlap gives 2.
  for (const lm::Range& g : groups)
    for (int i = g.first; i <= g.last; ++i) ++hits[i];
  for (int i = 0; i < lm::kCount; ++i) EXPECT_EQ(hits[i], 1) << "landmark " << i;
  EXPECT_EQ(lm::kProfileNoseTip, lm::kCount);
  EXPECT_EQ(lm::kProfileChin + 1, lm::kSideFaceCount);
}

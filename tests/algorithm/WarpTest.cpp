#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ImageProcess.h"
#include "LogCapture.h"

namespace {

cv::Mat noisePicture(int cols, int rows, unsigned seed = 7) {
  cv::Mat m(rows, cols, CV_8UC3);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// One destination set: a copy of the picture and of the index map.
struct Warped {
  cv::Mat src, dst, srcMap, dstMap;
  Warped(const cv::Mat& picture, const LandmarkList& pts)
      : src(picture),
        dst(picture.clone()),
        srcMap(buildLandmarkIndexMap(picture.size(), pts)),
        dstMap(srcMap.clone()) {}
};

bool identical(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Every pixel that differs between a and b, as points.
std::vector<cv::Point> changedPixels(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  if (diff.channels() > 1) cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY, 1);
  diff = diff != 0;
  std::vector<cv::Point> pts;
  cv::findNonZero(diff, pts);
  return pts;
}

// Dense vertical segments x = x0 + k, y from y0 to y0 + len (column pairs) or the transposed
// row pairs.
void segmentPairs(bool rowsAlong, int first, int count, int from, int len,
                  std::vector<cv::Point2d>& starts, std::vector<cv::Point2d>& ends) {
  starts.clear();
  ends.clear();
  for (int k = 0; k < count; ++k) {
    if (rowsAlong) {
      starts.emplace_back(from, first + k);
      ends.emplace_back(from + len, first + k);
    } else {
      starts.emplace_back(first + k, from);
      ends.emplace_back(first + k, from + len);
    }
  }
}

}  // namespace

TEST(LandmarkIndexMap, BuildTruncatesSkipsOutsideAndLetsHigherIndexWin) {
  const LandmarkList pts = {{3.9, 2.2},  {-0.5, 0.7}, {3.1, 2.99},
                            {10.0, 1.0}, {2.0, -1.2}, {9.999, 5.999}};
  const cv::Mat map = buildLandmarkIndexMap(cv::Size(10, 6), pts);
  ASSERT_EQ(map.type(), CV_8UC1);
  ASSERT_EQ(map.size(), cv::Size(10, 6));
  EXPECT_EQ(map.at<uchar>(2, 3), 2);  // 0 and 2 share the pixel, 2 wins
  EXPECT_EQ(map.at<uchar>(0, 0), 1);  // trunc(-0.5) = 0 is inside
  EXPECT_EQ(map.at<uchar>(5, 9), 5);
  EXPECT_EQ(cv::countNonZero(map != 255), 3);  // 3 (x = 10) and 4 (y < 0) are outside
}

TEST(LandmarkIndexMap, BuildEntersAtMost255Points) {
  LandmarkList pts;
  for (int i = 0; i < 300; ++i) pts.emplace_back(i % 20, i / 20);
  const cv::Mat map = buildLandmarkIndexMap(cv::Size(20, 20), pts);
  EXPECT_EQ(map.at<uchar>(12, 14), 254);          // point 254
  EXPECT_EQ(map.at<uchar>(12, 15), kNoLandmark);  // point 255 cannot be marked
}

TEST(LandmarkIndexMap, ReadBackTakesLastPixelInScanOrderAndKeepsMissingPoints) {
  cv::Mat map(8, 12, CV_8UC1, cv::Scalar(255));
  map.at<uchar>(1, 9) = 0;
  map.at<uchar>(4, 2) = 0;   // lower row wins
  map.at<uchar>(4, 1) = 0;   // same row: the rightmost (2) wins
  map.at<uchar>(6, 11) = 1;  // last column, also beyond a multiple of eight
  map.at<uchar>(7, 3) = 3;   // index 3 is at the limit and is ignored
  map.at<uchar>(7, 4) = 9;   // beyond the list
  LandmarkList pts = {{0.5, 0.5}, {1.5, 1.5}, {2.5, 2.5}, {3.5, 3.5}};
  readBackLandmarks(map, pts, 3);
  EXPECT_EQ(pts[0], cv::Point2d(2, 4));
  EXPECT_EQ(pts[1], cv::Point2d(11, 6));
  EXPECT_EQ(pts[2], cv::Point2d(2.5, 2.5));
  EXPECT_EQ(pts[3], cv::Point2d(3.5, 3.5));
}

TEST(Sampling, BilinearTruncatesAndIndexTakesLastMarkedNeighbour) {
  cv::Mat pic(3, 3, CV_8UC3, cv::Scalar(0, 0, 0));
  pic.at<cv::Vec3b>(0, 0) = {10, 200, 0};
  pic.at<cv::Vec3b>(0, 1) = {20, 100, 255};
  pic.at<cv::Vec3b>(1, 0) = {30, 0, 255};
  pic.at<cv::Vec3b>(1, 1) = {40, 50, 255};
  // weights at (0.25, 0.5): P10 .125, P00 .375, P01 .375, P11 .125
  const cv::Vec3b v = bilinearSample(pic, 0.25f, 0.5f);
  EXPECT_EQ(v[0], 22);   // 2.5 + 3.75 + 11.25 + 5 = 22.5 -> 22
  EXPECT_EQ(v[1], 93);   // 12.5 + 75 + 0 + 6.25 = 93.75 -> 93 (truncated)
  EXPECT_EQ(v[2], 159);  // 31.875 + 0 + 95.625 + 31.875 = 159.375 -> 159
  EXPECT_EQ(bilinearSample(pic, 1.f, 1.f), pic.at<cv::Vec3b>(1, 1));

  cv::Mat map(3, 3, CV_8UC1, cv::Scalar(255));
  EXPECT_EQ(sampleLandmarkIndex(map, 0.5f, 0.5f), 255);
  map.at<uchar>(0, 0) = 4;
  EXPECT_EQ(sampleLandmarkIndex(map, 0.9f, 0.9f), 4);
  map.at<uchar>(1, 0) = 6;  // (x0, y0+1) comes after (x0, y0)
  EXPECT_EQ(sampleLandmarkIndex(map, 0.1f, 0.1f), 6);
  map.at<uchar>(0, 1) = 5;  // (x0+1, y0) comes before (x0, y0+1)
  EXPECT_EQ(sampleLandmarkIndex(map, 0.f, 0.f), 6);
  map.at<uchar>(1, 1) = 7;
  EXPECT_EQ(sampleLandmarkIndex(map, 0.f, 0.f), 7);
}

namespace {

// One worker call on a Warped set, for the tables below.
struct WorkerCase {
  std::string name;
  std::function<bool(Warped&, float strength)> run;
  bool spreads;  // resamples every pixel of its region in place at strength 0
};

std::vector<WorkerCase> workersOverRegion() {
  // Every worker covers the rectangle x 85..174, y 60..139 (the circles cover its middle).
  // The centre lies less than twice as far from the origin as any pixel of the circle: there
  // x - cx rounded to float and added back gives x exactly, so k = 1 samples every pixel at
  // its own position (nearer the origin the float offset can miss x by a few millionths).
  static std::vector<cv::Point2d> rowStarts, rowEnds, colStarts, colEnds;
  segmentPairs(true, 60, 80, 85, 90, rowStarts, rowEnds);
  segmentPairs(false, 85, 90, 60, 80, colStarts, colEnds);
  return {
      {"circle",
       [](Warped& w, float s) {
         return localScalingWarpCircle(w.src, w.dst, w.srcMap, w.dstMap, {130.3, 100.7}, 48.f, s);
       },
       true},
      {"row",
       [](Warped& w, float s) {
         return localScalingWarpRow(w.src, w.dst, w.srcMap, w.dstMap, rowStarts, rowEnds, s);
       },
       true},
      {"column",
       [](Warped& w, float s) {
         return localScalingWarpCol(w.src, w.dst, w.srcMap, w.dstMap, colStarts, colEnds, s);
       },
       true},
      {"column with layer",
       [](Warped& w, float s) {
         cv::Mat layer(w.src.size(), CV_8UC1, cv::Scalar(3));
         cv::Mat outLayer = layer.clone();
         return localScalingWarpColLayer(w.src, w.dst, w.srcMap, w.dstMap, layer, outLayer,
                                         colStarts, colEnds, s);
       },
       true},
      {"translation",
       [](Warped& w, float s) {
         return localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, 130.3f, 100.7f, 140.f, 95.f,
                                     48.f, s);
       },
       true},  // both shift components are non-zero: g = 100 / 0 gives weight 0, sx = x
      {"translation straight down",
       [](Warped& w, float s) {
         return localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, 130.3f, 100.7f, 130.3f,
                                     115.f, 48.f, s);
       },
       false},  // a zero component leaves 0 * inf: no pixel is written at all
  };
}

}  // namespace

TEST(WarpWorkers, StrengthZeroKeepsPictureAndPutsLandmarksOnTheirTruncatedPixels) {
  const cv::Mat pic = noisePicture(260, 200);
  LandmarkList pts;
  for (int y = 75; y <= 125; y += 6)
    for (int x = 100; x <= 160; x += 7) pts.emplace_back(x + 0.37 * (x % 3), y + 0.81);
  // Pairs whose second point sits on the right, lower and lower-right neighbour of the first.
  const size_t right = pts.size();
  pts.emplace_back(110.4, 84.2);
  pts.emplace_back(111.7, 84.9);
  const size_t lower = pts.size();
  pts.emplace_back(120.2, 102.6);
  pts.emplace_back(120.9, 103.1);
  const size_t lowerRight = pts.size();
  pts.emplace_back(140.0, 90.0);
  pts.emplace_back(141.0, 91.0);

  for (const WorkerCase& c : workersOverRegion()) {
    SCOPED_TRACE(c.name);
    Warped w(pic, pts);
    ASSERT_TRUE(c.run(w, 0.f));
    EXPECT_TRUE(identical(w.dst, pic));
    LandmarkList back = pts;
    readBackLandmarks(w.dstMap, back, static_cast<int>(back.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
      cv::Point2d expected(std::trunc(pts[i].x), std::trunc(pts[i].y));
      if (c.spreads && i == right) expected.x -= 1;       // ends one pixel left
      if (c.spreads && i == lower) expected.y -= 1;       // ends one pixel up
      if (c.spreads && i == lowerRight) expected.x -= 1;  // ends one pixel left
      EXPECT_EQ(back[i], expected) << "landmark " << i;
    }
  }
}

TEST(WarpWorkers, OuterRingIsNeverWrittenByScalingAndRowZeroColumnZeroNeverByTranslation) {
  const int cols = 120, rows = 90;
  const cv::Mat pic = noisePicture(cols, rows);
  std::vector<cv::Point2d> rs, re, cs, ce;
  segmentPairs(true, 0, rows, 0, cols + 5, rs, re);    // every row, over both edges
  segmentPairs(false, 0, cols, -3, rows + 5, cs, ce);  // every column, over both edges
  struct Case {
    std::string name;
    std::function<void(Warped&)> run;
    bool lastRowColumnWritten;
  };
  const std::vector<Case> cases = {
      {"circle top-left",
       [](Warped& w) {
         localScalingWarpCircle(w.src, w.dst, w.srcMap, w.dstMap, {2.0, 3.0}, 60.f, 60.f);
       },
       false},
      {"circle bottom-right",
       [&](Warped& w) {
         localScalingWarpCircle(w.src, w.dst, w.srcMap, w.dstMap, {cols - 2.5, rows - 1.0}, 60.f,
                                -60.f);
       },
       false},
      {"rows",
       [&](Warped& w) { localScalingWarpRow(w.src, w.dst, w.srcMap, w.dstMap, rs, re, 40.f); },
       false},
      {"columns",
       [&](Warped& w) { localScalingWarpCol(w.src, w.dst, w.srcMap, w.dstMap, cs, ce, -40.f); },
       false},
      {"translation top-left",
       [](Warped& w) {
         localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, 3.f, 3.f, 12.f, 10.f, 50.f, 100.f);
       },
       false},
      {"translation bottom-right",
       [&](Warped& w) {
         localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, cols - 8.f, rows - 8.f, cols - 2.f,
                              rows - 2.f, 50.f, 100.f);
       },
       true},
  };
  LandmarkList marks;
  for (int y = 0; y < rows; y += 3)
    for (int x = 0; x < cols; x += 3) marks.emplace_back(x, y);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Warped w(pic, marks);
    w.dst.setTo(cv::Scalar(1, 2, 3));  // any write shows against this
    w.dstMap.setTo(cv::Scalar(200));
    c.run(w);
    std::vector<cv::Point> written =
        changedPixels(w.dst, cv::Mat(w.dst.size(), CV_8UC3, cv::Scalar(1, 2, 3)));
    const std::vector<cv::Point> writtenMap =
        changedPixels(w.dstMap, cv::Mat(w.dstMap.size(), CV_8UC1, cv::Scalar(200)));
    ASSERT_FALSE(written.empty());
    written.insert(written.end(), writtenMap.begin(), writtenMap.end());
    bool lastTouched = false;
    for (const cv::Point& p : written) {
      EXPECT_GE(p.x, 1);
      EXPECT_GE(p.y, 1);
      if (p.x == cols - 1 || p.y == rows - 1) lastTouched = true;
    }
    EXPECT_EQ(lastTouched, c.lastRowColumnWritten);
  }
}

TEST(WarpWorkers, ShortReversedAndUnpairedSegmentsChangeNothing) {
  const cv::Mat pic = noisePicture(80, 80);
  struct Case {
    std::string name;
    std::vector<cv::Point2d> starts, ends;
  };
  // Written along rows; the column worker gets the same pairs transposed.
  const std::vector<Case> cases = {
      {"1.5 pixels apart", {{10, 20}}, {{11.5, 20}}},
      {"end before start", {{40, 30}}, {{12, 30}}},
      {"equal points", {{40, 30}}, {{40, 30}}},
      {"third start without an end", {{10, 20}, {40, 30}, {5, 50}}, {{11.5, 20}, {12, 30}}},
      {"no ends at all", {{5, 50}}, {}},
  };
  const auto transposed = [](std::vector<cv::Point2d> v) {
    for (cv::Point2d& p : v) std::swap(p.x, p.y);
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Warped row(pic, {{11, 20}, {30, 30}});
    EXPECT_TRUE(
        localScalingWarpRow(row.src, row.dst, row.srcMap, row.dstMap, c.starts, c.ends, 80.f));
    EXPECT_TRUE(identical(row.dst, pic));
    EXPECT_TRUE(identical(row.dstMap, row.srcMap));
    Warped col(pic, {{20, 11}, {30, 30}});
    EXPECT_TRUE(localScalingWarpCol(col.src, col.dst, col.srcMap, col.dstMap, transposed(c.starts),
                                    transposed(c.ends), 80.f));
    EXPECT_TRUE(identical(col.dst, pic));
    EXPECT_TRUE(identical(col.dstMap, col.srcMap));
  }
  // The same third pair with an end of its own does warp: the cases above are not vacuous.
  Warped row(pic, {});
  localScalingWarpRow(row.src, row.dst, row.srcMap, row.dstMap, {{5, 50}}, {{60, 50}}, 80.f);
  EXPECT_FALSE(identical(row.dst, pic));
}

TEST(WarpWorkers, CoincidentLandmarksKeepOnlyTheHigherIndexAndEnlargedMarksTakeTheLastPixel) {
  const cv::Mat pic = noisePicture(120, 100);
  LandmarkList pts = {{10.5, 10.5}, {60.2, 50.3}, {60.9, 50.8}, {90.5, 80.5}};
  Warped w(pic, pts);
  ASSERT_TRUE(localScalingWarpCircle(w.src, w.dst, w.srcMap, w.dstMap, {61.0, 51.0}, 30.f, 60.f));
  LandmarkList back = pts;
  readBackLandmarks(w.dstMap, back, static_cast<int>(back.size()));
  EXPECT_EQ(back[1], pts[1]);  // lost under index 2: keeps its coordinates, not truncated
  EXPECT_EQ(back[0], cv::Point2d(10, 10));
  EXPECT_EQ(back[3], cv::Point2d(90, 80));
  // Enlarged near the centre, index 2 covers several pixels; the read-back is the last of them.
  std::vector<cv::Point> marked;
  cv::findNonZero(w.dstMap == 2, marked);
  ASSERT_GT(marked.size(), 1u);
  cv::Point last = marked[0];
  for (const cv::Point& p : marked)
    if (p.y > last.y || (p.y == last.y && p.x > last.x)) last = p;
  EXPECT_EQ(back[2], cv::Point2d(last.x, last.y));
}

TEST(WarpWorkers, WorkedValuesShowDirectionAndTruncation) {
  // Horizontal ramp: every channel of pixel (x, y) holds 2x, so a sample at column sx gives
  // trunc(2 sx) and a written value tells the source column.
  cv::Mat ramp(100, 120, CV_8UC3);
  for (int y = 0; y < ramp.rows; ++y)
    for (int x = 0; x < ramp.cols; ++x) ramp.at<cv::Vec3b>(y, x) = cv::Vec3b::all(2 * x);
  struct Case {
    std::string name;
    std::function<void(Warped&)> run;
    cv::Point pixel;
    int expected;
  };
  const std::vector<Case> cases = {
      // d2 = 100, r2 = 400: k = 1 - 0.5 * 0.75 = 0.625, sx = 56.25 -> 112
      {"circle enlarges",
       [](Warped& w) {
         localScalingWarpCircle(w.src, w.dst, w.srcMap, w.dstMap, {50.0, 50.0}, 20.f, 50.f);
       },
       {60, 50},
       112},
      // k = 1 + 0.5 * 0.75 = 1.375, sx = 63.75 -> 127
      {"circle shrinks",
       [](Warped& w) {
         localScalingWarpCircle(w.src, w.dst, w.srcMap, w.dstMap, {50.0, 50.0}, 20.f, -50.f);
       },
       {60, 50},
       127},
      // u = 10, L = 40: k = 1 - 0.5 * 0.75, sx = 20 + 6.25 -> 52
      {"row stretches next to the start",
       [](Warped& w) {
         localScalingWarpRow(w.src, w.dst, w.srcMap, w.dstMap, {{20, 30}}, {{60, 30}}, 50.f);
       },
       {30, 30},
       52},
      // wx = (375 / 475)^2 = 0.623269, f = 0.75: sx = 55 - 4.67452 = 50.3255 -> 100
      {"translation pulls towards the end",
       [](Warped& w) {
         localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, 50.f, 50.f, 60.f, 50.f, 20.f,
                              100.f);
       },
       {55, 50},
       100},
      // g = 2: wx = (375 / 575)^2 = 0.425331, sx = 55 - 3.18998 = 51.81 -> 103
      {"translation weaker at strength 50",
       [](Warped& w) {
         localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, 50.f, 50.f, 60.f, 50.f, 20.f, 50.f);
       },
       {55, 50},
       103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Warped w(ramp, {});
    c.run(w);
    EXPECT_EQ(w.dst.at<cv::Vec3b>(c.pixel)[0], c.expected);
  }
  // Vertical form: a column ramp (value 2y) through localScalingWarpCol, u = 10, L = 40.
  cv::Mat colRamp;
  cv::transpose(ramp, colRamp);
  Warped w(colRamp, {});
  localScalingWarpCol(w.src, w.dst, w.srcMap, w.dstMap, {{30, 20}}, {{30, 60}}, 50.f);
  EXPECT_EQ(w.dst.at<cv::Vec3b>(30, 30)[0], 52);
  // Start and end of the segment stay fixed.
  EXPECT_EQ(w.dst.at<cv::Vec3b>(20, 30)[0], 40);
}

TEST(WarpWorkers, LabelLayerTakesTheTruncatedSourceRowWithoutBlending) {
  // Rows of gray value y: a bilinear sample at row sy gives trunc(sy), the same row the label
  // must come from, so the written labels equal the written picture.
  cv::Mat pic(200, 60, CV_8UC3), layer(200, 60, CV_8UC1);
  for (int y = 0; y < pic.rows; ++y) {
    pic.row(y).setTo(cv::Scalar::all(y));
    layer.row(y).setTo(cv::Scalar(y));
  }
  std::vector<cv::Point2d> starts, ends;
  segmentPairs(false, 10, 40, 20.5, 150, starts, ends);
  for (float s : {45.f, -45.f}) {
    Warped w(pic, {});
    cv::Mat outLayer(layer.size(), CV_8UC1, cv::Scalar(255));
    ASSERT_TRUE(localScalingWarpColLayer(w.src, w.dst, w.srcMap, w.dstMap, layer, outLayer, starts,
                                         ends, s));
    int written = 0;
    for (int y = 0; y < pic.rows; ++y) {
      for (int x = 0; x < pic.cols; ++x) {
        const uchar label = outLayer.at<uchar>(y, x);
        if (label == 255) continue;
        ++written;
        EXPECT_EQ(label, w.dst.at<cv::Vec3b>(y, x)[0]) << x << "," << y;
      }
    }
    EXPECT_EQ(written, 40 * 150);  // rows 20 .. 169 of 40 columns
    EXPECT_FALSE(identical(w.dst, pic));
  }
}

TEST(WarpWorkers, TranslationWithLandmarksMovesTheListAndLeavesTheSourceAlone) {
  const cv::Mat pic = noisePicture(120, 100);
  const cv::Mat before = pic.clone();
  const LandmarkList pts = {{50.0, 50.0}, {5.5, 90.5}};
  LandmarkList moved = pts;
  const cv::Mat out =
      localTranslationWarpLandmarks(pic, moved, 50.f, 50.f, 60.f, 50.f, 20.f, 100.f);
  EXPECT_TRUE(identical(pic, before));
  EXPECT_NE(out.data, pic.data);
  // Destination (55, 50) samples at 50.33, whose neighbours include the landmark's pixel.
  EXPECT_EQ(moved[0], cv::Point2d(55, 50));
  EXPECT_EQ(moved[1], cv::Point2d(5, 90));
  // The picture equals the plain worker's output.
  Warped w(pic, pts);
  localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, 50.f, 50.f, 60.f, 50.f, 20.f, 100.f);
  EXPECT_TRUE(identical(out, w.dst));
}

TEST(WarpWorkers, ConcurrentWorkersOnDisjointRegionsMatchSequentialRuns) {
  const cv::Mat pic = noisePicture(400, 300, 11);
  LandmarkList pts;
  for (int i = 0; i < 134; ++i) pts.emplace_back(20 + (i * 37) % 360, 20 + (i * 53) % 260);
  std::vector<cv::Point2d> rs, re, cs, ce, ls, le;
  segmentPairs(true, 160, 60, 10, 170, rs, re);    // left lower band
  segmentPairs(false, 220, 60, 160, 120, cs, ce);  // right lower band
  segmentPairs(false, 300, 40, 10, 130, ls, le);   // right upper band
  cv::Mat layer(pic.size(), CV_8UC1);
  cv::randu(layer, 0, 20);
  const auto tasks = [&](Warped& w, cv::Mat& outLayer) {
    return std::vector<std::function<void()>>{
        [&] {
          localScalingWarpCircle(w.src, w.dst, w.srcMap, w.dstMap, {80, 70}, 60.f, 45.f);
        },
        [&] { localScalingWarpRow(w.src, w.dst, w.srcMap, w.dstMap, rs, re, -35.f); },
        [&] { localScalingWarpCol(w.src, w.dst, w.srcMap, w.dstMap, cs, ce, 30.f); },
        [&] {
          localScalingWarpColLayer(w.src, w.dst, w.srcMap, w.dstMap, layer, outLayer, ls, le, 25.f);
        },
        [&] {
          localTranslationWarp(w.src, w.dst, w.srcMap, w.dstMap, 200.f, 70.f, 215.f, 80.f, 50.f,
                               90.f);
        },
    };
  };
  Warped seq(pic, pts);
  cv::Mat seqLayer = layer.clone();
  for (auto& t : tasks(seq, seqLayer)) t();
  ASSERT_FALSE(identical(seq.dst, pic));
  for (int round = 0; round < 5; ++round) {
    Warped par(pic, pts);
    cv::Mat parLayer = layer.clone();
    std::vector<std::thread> threads;
    for (auto& t : tasks(par, parLayer)) threads.emplace_back(t);
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(identical(par.dst, seq.dst));
    EXPECT_TRUE(identical(par.dstMap, seq.dstMap));
    EXPECT_TRUE(identical(parLayer, seqLayer));
  }
}

TEST(WarpWorkers, MismatchedPicturesAreRefusedWithAnErrorNamingTheWorker) {
  const cv::Mat pic = noisePicture(60, 40);
  const cv::Mat map = buildLandmarkIndexMap(pic.size(), {});
  cv::Mat smallDst(20, 20, CV_8UC3, cv::Scalar::all(9));
  cv::Mat grayDst(pic.size(), CV_8UC1, cv::Scalar(9));
  cv::Mat smallMap(10, 10, CV_8UC1, cv::Scalar(255));
  const std::vector<cv::Point2d> starts = {{5, 10}}, ends = {{50, 10}};
  struct Case {
    std::string worker;
    std::function<bool()> run;
  };
  const std::vector<Case> cases = {
      {"localScalingWarpCircle",
       [&] {
         return localScalingWarpCircle(pic, smallDst, map, map.clone(), {30, 20}, 15, 50);
       }},
      {"localScalingWarpRow",
       [&] { return localScalingWarpRow(pic, grayDst, map, map.clone(), starts, ends, 50); }},
      {"localScalingWarpCol",
       [&] { return localScalingWarpCol(pic, pic.clone(), map, smallMap, starts, ends, 50); }},
      {"localScalingWarpColLayer",
       [&] {
         return localScalingWarpColLayer(pic, pic.clone(), map, map.clone(), smallMap, map.clone(),
                                         starts, ends, 50);
       }},
      {"localTranslationWarp",
       [&] {
         return localTranslationWarp(cv::Mat(), smallDst, map, map.clone(), 30, 20, 35, 20, 15, 50);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worker);
    pelmar::test::LogCapture log;
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(log.contains(google::GLOG_ERROR, c.worker + ":"));
  }
  EXPECT_EQ(cv::countNonZero(smallDst.reshape(1) != 9), 0);
  EXPECT_EQ(cv::countNonZero(grayDst != 9), 0);
}

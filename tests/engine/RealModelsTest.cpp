// The engine on the astronaut with the real networks: the 106-point landmark folder and the
// real face parser. The eye and brow cards read both, so their changes must stay where the face
// parts are. With PELMAR_CARD_IMAGES set to a folder, each card's before/after pair is written
// there as PNG for a look (and a close-up of the head with the difference beside it).
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FaceBeautyFrame.h"
#include "FaceBeautyProcess.h"
#include "Landmarks.h"
#include "ModelFixture.h"
#include "SharedData.h"

using namespace pelmar::test;

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's edge and Hough passes hand buffers between its TBB threads, a hand-over
// ThreadSanitizer cannot see in the uninstrumented library: OpenCV runs serially here, our own
// threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

struct Analysed {
  std::string why;
  TempDir dir;
  FaceBeautyProcess engine;
  cv::Mat picture;
  LandmarkList p;

  Analysed() {
    const std::string photo = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
    if (photo.empty()) {
      why = "shared test data missing: testdata/faces/astronaut.png";
      return;
    }
    if (!makeSharedModelsFolder(dir.path(), &why, LandmarkKind::kPfld106, ParserKind::kReal)) {
      why = "shared models missing: " + why;
      return;
    }
    picture = cv::imread(photo, cv::IMREAD_COLOR);
    if (!engine.initModels(dir.path()) || !engine.detectLandmarks(picture) ||
        !engine.computeSegMask() || !engine.getLandmarks(p)) {
      why = "analysis failed";
    }
  }
};

class RealModels : public testing::Test {
 protected:
  static void SetUpTestSuite() { a = new Analysed; }
  static void TearDownTestSuite() {
    delete a;
    a = nullptr;
  }
  void SetUp() override {
    if (a->why.find("missing") != std::string::npos) GTEST_SKIP() << a->why;
    ASSERT_TRUE(a->why.empty()) << a->why;
  }
  static double y(int i) { return a->p[size_t(i)].y; }
  // The points, sorted by x: an edge to read heights off.
  static std::vector<cv::Point2d> edge(std::initializer_list<int> indices) {
    std::vector<cv::Point2d> e;
    for (int i : indices) e.push_back(a->p[size_t(i)]);
    std::sort(e.begin(), e.end(),
              [](const cv::Point2d& l, const cv::Point2d& r) { return l.x < r.x; });
    return e;
  }
  // Linear along an edge, flat beyond its ends.
  static double lineAt(const std::vector<cv::Point2d>& line, double x) {
    if (x <= line.front().x) return line.front().y;
    for (size_t k = 0; k + 1 < line.size(); ++k) {
      if (x > line[k + 1].x) continue;
      const double span = line[k + 1].x - line[k].x;
      return span <= 0 ? line[k + 1].y
                       : line[k].y + (x - line[k].x) / span * (line[k + 1].y - line[k].y);
    }
    return line.back().y;
  }
  static double extreme(lm::Range r, bool lowest, bool useX = false) {
    double v = lowest ? 1e9 : -1e9;
    for (int i = r.first; i <= r.last; ++i) {
      const double c = useX ? a->p[size_t(i)].x : a->p[size_t(i)].y;
      v = lowest ? std::min(v, c) : std::max(v, c);
    }
    return v;
  }
  // Pixels that differ from the analysed picture.
  static cv::Mat changed(const cv::Mat& out) {
    cv::Mat diff;
    cv::absdiff(out, a->picture, diff);
    cv::Mat any;
    cv::transform(diff, any, cv::Matx13f(1, 1, 1));
    return any > 0;
  }
  static void keep(const std::string& name, const cv::Mat& out) {
    const char* folder = std::getenv("PELMAR_CARD_IMAGES");
    if (!folder) return;
    std::filesystem::create_directories(folder);
    cv::Mat pair;
    cv::hconcat(a->picture, out, pair);
    cv::imwrite(std::string(folder) + "/" + name + ".png", pair);
    // Close-ups: the head at 3x and the eyes and brows at 6x, with four times the difference.
    const cv::Rect head(150, 40, 150, 160), eyes(182, 80, 96, 34);
    for (const auto& [suffix, rect, scale] :
         {std::tuple{"-zoom", head, 3.0}, std::tuple{"-eyes", eyes, 6.0}}) {
      cv::Mat diff, zoom;
      cv::absdiff(a->picture(rect), out(rect), diff);
      diff.convertTo(diff, CV_8U, 4);
      cv::vconcat(std::vector<cv::Mat>{a->picture(rect), out(rect), diff}, zoom);
      cv::resize(zoom, zoom, {}, scale, scale, cv::INTER_NEAREST);
      cv::imwrite(std::string(folder) + "/" + name + suffix + ".png", zoom);
    }
  }

  static Analysed* a;
};
Analysed* RealModels::a = nullptr;

TEST_F(RealModels, DoubleEyelidPaintsOnlyBetweenTheBrowsAndTheEyes) {
  cv::Mat out = a->picture.clone();
  ASSERT_TRUE(a->engine.pasteDoubleEyelid(out, 25, 1));
  keep("double-eyelid", out);
  const cv::Mat moved = changed(out);
  ASSERT_GT(cv::countNonZero(moved), 50) << "the creases were painted";
  struct Side {
    lm::Range eye, brow;
  };
  const double middle = a->p[lm::kNoseRoot].x;
  for (const Side& s :
       {Side{lm::kLeftEyeRing, lm::kLeftBrow}, Side{lm::kRightEyeRing, lm::kRightBrow}}) {
    const bool left = s.eye.first == lm::kLeftEyeRing.first;
    const int x0 = left ? 0 : int(std::ceil(middle));
    const int x1 = left ? int(std::floor(middle)) : moved.cols;
    const cv::Mat half = moved.colRange(x0, x1);
    const int top = int(std::floor(extreme(s.brow, true)));
    const int bottom = int(std::ceil(extreme(s.eye, false)));
    SCOPED_TRACE(left ? "left" : "right");
    EXPECT_GT(cv::countNonZero(half.rowRange(top, bottom + 1)), 20);
    EXPECT_EQ(cv::countNonZero(half.rowRange(0, top)), 0) << "above the brow";
    // The crease lies over the lid: nothing below the lower lid, on the cheek.
    EXPECT_EQ(cv::countNonZero(half.rowRange(bottom + 1, half.rows)), 0) << "on the cheek";
    // Pixel by pixel: under the brow's upper edge and over the eye's lower lid, each taken at
    // the pixel's column.
    const auto upperBrow = left ? edge({33, 34, 35, 36, 37}) : edge({42, 43, 44, 45, 46});
    // Lower lids from corner to corner: P66, P73..P70 and P75, P82..P79.
    const auto lowerLid = left ? edge({66, 73, 72, 71, 70}) : edge({75, 82, 81, 80, 79});
    std::vector<cv::Point> at;
    cv::findNonZero(half, at);
    int outside = 0;
    for (const cv::Point& q : at) {
      const double x = q.x + x0;
      if (q.y + 1 < lineAt(upperBrow, x) || q.y > lineAt(lowerLid, x) + 1) ++outside;
    }
    EXPECT_EQ(outside, 0) << "of " << at.size() << " changed pixels";
  }
}

// Each card that reads the labels or the eye and brow landmarks, with a slider value that shows
// (the engine gets the slider value itself: -99..99 for the brows, 0..100 for the layers).
struct Card {
  const char* name;
  std::function<bool(FaceBeautyProcess&, cv::Mat&)> run;
  bool belowEyes;  // the card works on the under-eye skin rather than on the eyes and brows
};

TEST_F(RealModels, EyeAndBrowCardsChangeOnlyTheUpperFace) {
  const Card cards[] = {
      {"eye-opening",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         cv::Mat seg;
         LandmarkList pts;
         return e.openEyesForDoubleEyelid(out, seg, pts);
       },
       false},
      {"bright-eyes",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         return e.prepareBrightEyeLayers() && e.applyBrightEyes(out, 80);
       },
       false},
      {"eye-bags",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         return e.prepareEyeBagLayer() && e.prepareEyeBagMask() && e.applyEyeBagRemoval(out, 80);
       },
       true},
      {"dark-circles",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         return e.prepareDarkCircleLayer() && e.prepareDarkCircleMask() &&
                e.applyDarkCircleRemoval(out, 80);
       },
       true},
      {"brow-width",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         LandmarkList pts;
         return e.applyEyebrowWidth(out, pts, 60);
       },
       false},
      {"brow-tail",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         LandmarkList pts;
         return e.applyEyebrowTail(out, pts, 60);
       },
       false},
  };
  const double browTop = std::min(extreme(lm::kLeftBrow, true), extreme(lm::kRightBrow, true));
  const double mouth = a->p[lm::kUpperLipTopMid].y;
  for (const Card& card : cards) {
    SCOPED_TRACE(card.name);
    cv::Mat out = a->picture.clone();
    ASSERT_TRUE(card.run(a->engine, out));
    ASSERT_EQ(out.size(), a->picture.size());
    keep(card.name, out);
    const cv::Mat moved = changed(out);
    ASSERT_GT(cv::countNonZero(moved), 20);
    // Nothing from the mouth down; the under-eye cards may reach a little above the lids only.
    EXPECT_EQ(cv::countNonZero(moved.rowRange(int(std::ceil(mouth)), moved.rows)), 0);
    const double top = card.belowEyes ? std::min(y(lm::kLeftEyeUpperMid), y(lm::kRightEyeUpperMid))
                                      : browTop - 0.5 * (y(lm::kLeftEyeUpperMid) - browTop);
    if (!card.belowEyes) {
      EXPECT_EQ(cv::countNonZero(moved.rowRange(0, std::max(0, int(std::floor(top))))), 0);
      continue;
    }
    // The under-eye regions follow the face's tilt (about 5 degrees here): nothing above the
    // upper lids, measured up the face.
    const fbframe::FaceFrame frame(a->p);
    const double levelTop = std::min(frame.toLevel(a->p[lm::kLeftEyeUpperMid]).y,
                                     frame.toLevel(a->p[lm::kRightEyeUpperMid]).y);
    std::vector<cv::Point> at;
    cv::findNonZero(moved, at);
    int above = 0;
    for (const cv::Point& q : at) above += frame.toLevel(cv::Point2d(q)).y < std::floor(levelTop);
    EXPECT_EQ(above, 0) << "of " << at.size() << " changed pixels";
  }
}

}  // namespace

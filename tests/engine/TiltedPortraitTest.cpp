// The eye cards on the astronaut at 2 MP with the real networks, upright and turned in the
// picture plane: each card's change, turned back, matches its change on the upright photo; the
// lightening cards never darken the face much, the skin cards leave the irises alone, and both
// big-eye circles keep their radii.
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "FaceBeautyProcess.h"
#include "FaceBeautyWarpTasks.h"
#include "Landmarks.h"
#include "ModelFixture.h"
#include "SharedData.h"

using namespace pelmar::test;

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV hands buffers between its own pool threads, a hand-over ThreadSanitizer cannot see in
// the uninstrumented library: OpenCV runs serially here, our own threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

// Bounds (levels of 0..255, per channel). The landmarks of a turned face are found again by the
// networks, so they move by a pixel or two against the turned upright ones: the bounds allow for
// that, not for a region on the wrong part of the face.
constexpr double kFaceBoxMeanBound = 1.0;  // mean |turned-back change - upright change|, face box
constexpr double kRegionMeanBound = 10.0;  // the same over the pixels either change touches
constexpr int kDarkestStep = 40;           // lightening cards: no pixel darker than this
constexpr int kIrisBound = 2;              // skin cards: largest change inside an iris disc
constexpr double kRadiusShare = 0.10;      // big-eye radii against the upright ones

struct Card {
  const char* name;
  std::function<bool(FaceBeautyProcess&, cv::Mat&)> run;
  bool lightens;
  bool skin;
};

const std::vector<Card>& cards() {
  static const std::vector<Card> all = {
      {"dark-circles",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         return e.prepareDarkCircleLayer() && e.prepareDarkCircleMask() &&
                e.applyDarkCircleRemoval(out, 99);
       },
       true, true},
      {"eye-bags",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         return e.prepareEyeBagLayer() && e.prepareEyeBagMask() && e.applyEyeBagRemoval(out, 99);
       },
       true, true},
      {"bright-eyes",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         return e.prepareBrightEyeLayers() && e.applyBrightEyes(out, 99);
       },
       true, false},
      {"big-eyes",
       [](FaceBeautyProcess& e, cv::Mat& out) {
         LandmarkList pts;
         return e.applyBigEyes(out, pts, 99);
       },
       false, false},
  };
  return all;
}

// One analysed picture with every card's result.
struct Seen {
  cv::Mat picture;
  LandmarkList p;
  int direction = -1;
  std::vector<cv::Mat> outs;  // in the order of cards()
};

struct Portrait {
  std::string why;
  TempDir dir;
  FaceBeautyProcess engine;
  cv::Mat upright;
  cv::Point2f centre;
  Seen level;

  Portrait() {
    const std::string photo = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
    if (photo.empty()) {
      why = "shared test data missing: testdata/faces/astronaut.png";
      return;
    }
    if (!makeSharedModelsFolder(dir.path(), &why, LandmarkKind::kPfld106, ParserKind::kReal)) {
      why = "shared models missing: " + why;
      return;
    }
    if (!engine.initModels(dir.path())) {
      why = "models failed to load";
      return;
    }
    const cv::Mat small = cv::imread(photo, cv::IMREAD_COLOR);
    cv::resize(small, upright, cv::Size(1414, 1414), 0, 0, cv::INTER_CUBIC);  // 2 MP
    if (!see(upright, level)) {
      why = "analysis of the upright photo failed";
      return;
    }
    const cv::Rect box = cv::boundingRect(points(level.p));
    centre = cv::Point2f(box.x + box.width / 2.f, box.y + box.height / 2.f);
  }

  static std::vector<cv::Point> points(const LandmarkList& p) {
    std::vector<cv::Point> q;
    for (int i = 0; i < lm::kCount; ++i) q.emplace_back(int(p[size_t(i)].x), int(p[size_t(i)].y));
    return q;
  }

  bool see(const cv::Mat& picture, Seen& s) {
    s.picture = picture;
    if (!engine.detectLandmarks(picture) || !engine.getLandmarks(s.p)) return false;
    s.direction = engine.getFaceDirection();
    for (const Card& c : cards()) {
      cv::Mat out = picture.clone();
      if (!c.run(engine, out)) return false;
      s.outs.push_back(out);
    }
    return true;
  }

  cv::Mat rotation(double degrees) const { return cv::getRotationMatrix2D(centre, degrees, 1.0); }
};

Portrait* portrait = nullptr;

class TiltedPortrait : public testing::TestWithParam<double> {
 protected:
  static void SetUpTestSuite() { portrait = new Portrait; }
  static void TearDownTestSuite() {
    delete portrait;
    portrait = nullptr;
  }
  void SetUp() override {
    if (portrait->why.find("missing") != std::string::npos) GTEST_SKIP() << portrait->why;
    ASSERT_TRUE(portrait->why.empty()) << portrait->why;
  }
};

cv::Mat signedChange(const cv::Mat& out, const cv::Mat& in) {
  cv::Mat a, b;
  out.convertTo(a, CV_32FC3);
  in.convertTo(b, CV_32FC3);
  return a - b;
}

// Largest disc around the ring's centre inside the ring, shrunk a little: the iris.
void irisDisc(const LandmarkList& p, int first, cv::Point2f& centre, float& radius) {
  std::vector<cv::Point2f> ring;
  for (int i = first; i < first + 8; ++i) ring.emplace_back(p[size_t(i)]);
  cv::Point2f sum(0, 0);
  for (const cv::Point2f& q : ring) sum += q;
  centre = sum / 8.f;
  radius = 0.8f * float(cv::pointPolygonTest(ring, centre, true));
}

TEST_P(TiltedPortrait, EyeCardsActAsOnTheUprightFace) {
  const double degrees = GetParam();
  Portrait& u = *portrait;
  const cv::Mat rotation = u.rotation(degrees);
  cv::Mat turned;
  cv::warpAffine(u.upright, turned, rotation, u.upright.size(), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(255));
  Seen s;
  ASSERT_TRUE(u.see(turned, s)) << "analysis of the turned photo";
  std::cout << "turned " << degrees << " degrees: direction " << s.direction << "\n";

  const cv::Rect faceBox = cv::boundingRect(Portrait::points(u.level.p));
  std::vector<cv::Point> outline;
  cv::convexHull(Portrait::points(s.p), outline);
  cv::Mat face = cv::Mat::zeros(turned.size(), CV_8UC1);
  cv::fillConvexPoly(face, outline, cv::Scalar(255));

  for (size_t k = 0; k < cards().size(); ++k) {
    const Card& card = cards()[k];
    SCOPED_TRACE(std::string(card.name) + " at " + std::to_string(degrees) + " degrees");
    const cv::Mat up = signedChange(u.level.outs[k], u.upright);
    cv::Mat back;
    cv::warpAffine(signedChange(s.outs[k], turned), back, rotation, u.upright.size(),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    cv::Mat diff = cv::abs(back(faceBox) - up(faceBox));
    const cv::Scalar perChannel = cv::mean(diff);
    const double boxMean = (perChannel[0] + perChannel[1] + perChannel[2]) / 3;
    cv::Mat touched = cv::Mat(cv::abs(up(faceBox)) > 2) | cv::Mat(cv::abs(back(faceBox)) > 2);
    cv::Mat touchedAny;
    cv::transform(touched, touchedAny, cv::Matx13f(1, 1, 1));
    touchedAny = touchedAny > 0;
    const cv::Scalar regionChannels = cv::mean(diff, touchedAny);
    const double regionMean = (regionChannels[0] + regionChannels[1] + regionChannels[2]) / 3;
    std::cout << "  " << card.name << ": face-box mean " << boxMean << ", region mean "
              << regionMean << " over " << cv::countNonZero(touchedAny) << " pixels\n";
    EXPECT_LT(boxMean, kFaceBoxMeanBound);
    EXPECT_LT(regionMean, kRegionMeanBound);

    const cv::Mat change = signedChange(s.outs[k], turned);
    if (card.lightens) {
      double darkest = 0;
      std::vector<cv::Mat> channels;
      cv::split(change, channels);
      for (const cv::Mat& c : channels) {
        double lo = 0;
        cv::minMaxLoc(c, &lo, nullptr, nullptr, nullptr, face);
        darkest = std::min(darkest, lo);
      }
      std::cout << "  " << card.name << ": darkest change in the face " << darkest << "\n";
      EXPECT_GE(darkest, -kDarkestStep);
    }
    if (card.skin) {
      for (int first : {lm::kLeftEyeFirst, lm::kRightEyeFirst}) {
        cv::Point2f c;
        float r = 0;
        irisDisc(s.p, first, c, r);
        ASSERT_GT(r, 1.f);
        cv::Mat disc = cv::Mat::zeros(turned.size(), CV_8UC1);
        cv::circle(disc, c, int(r), cv::Scalar(255), -1);
        double hi = 0;
        std::vector<cv::Mat> channels;
        cv::split(cv::abs(change), channels);
        for (const cv::Mat& ch : channels) {
          double m = 0;
          cv::minMaxLoc(ch, nullptr, &m, nullptr, nullptr, disc);
          hi = std::max(hi, m);
        }
        std::cout << "  " << card.name << ": largest change in iris " << first << " " << hi
                  << " (radius " << r << ")\n";
        EXPECT_LE(hi, kIrisBound) << "iris of ring " << first;
      }
    }
  }

  const auto [a0, b0] = fbwarp::eyeCircles(u.level.p);
  const auto [a, b] = fbwarp::eyeCircles(s.p);
  std::cout << "  big-eye radii " << a.radius << " and " << b.radius << " (upright " << a0.radius
            << " and " << b0.radius << ")\n";
  EXPECT_NEAR(a.radius, a0.radius, kRadiusShare * a0.radius);
  EXPECT_NEAR(b.radius, b0.radius, kRadiusShare * b0.radius);
}

INSTANTIATE_TEST_SUITE_P(
    Angles, TiltedPortrait, testing::Values(0.0, -40.0, -30.0, -15.0, 15.0, 30.0, 40.0),
    [](const testing::TestParamInfo<double>& i) {
      const int d = int(i.param);
      return (d < 0 ? "minus" : d > 0 ? "plus" : "upright") + std::to_string(std::abs(d));
    });

}  // namespace

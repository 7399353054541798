// The engine on tilted and small synthetic faces: regions built along the face's own axes follow
// its tilt, a cheek window without pixels never paints black, spot removal spares the features,
// face-sized blurs never leave a hard edge, and the face direction says why it refused.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "FaceBeautyFrame.h"
#include "FaceBeautyProcess.h"
#include "FaceBeautyRetouch.h"
#include "FaceBeautyWarpTasks.h"
#include "ImageProcess.h"
#include "LogCapture.h"
#include "RetouchProbe.h"
#include "SkinFace.h"
#include "SyntheticFace.h"

namespace {

using pelmar::test::LogCapture;
using pelmar::test::syntheticFaceSize;
using pelmar::test::syntheticFrontalFace;
using pelmar::test::texturedPicture;
using Probe = FaceBeautyRetouchProbe;

LandmarkList turned(const LandmarkList& p, const cv::Mat& rotation) {
  const cv::Matx23d m(rotation);
  LandmarkList q(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    q[i] = {m(0, 0) * p[i].x + m(0, 1) * p[i].y + m(0, 2),
            m(1, 0) * p[i].x + m(1, 1) * p[i].y + m(1, 2)};
  }
  return q;
}

// Counter-clockwise as shown, about the nose tip.
cv::Mat rotationAbout(const cv::Point2d& centre, double degrees) {
  return cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), degrees, 1.0);
}

// Share of the pixels set in either mask (above half) that are set in both.
double overlap(const cv::Mat& a, const cv::Mat& b) {
  const cv::Mat ia = a > 127, ib = b > 127;
  const int both = cv::countNonZero(ia & ib), either = cv::countNonZero(ia | ib);
  return either == 0 ? 1.0 : double(both) / either;
}

struct Prepared {
  FaceBeautyProcess e;
  cv::Mat base;
  Prepared(const cv::Mat& picture, const LandmarkList& p) : base(picture) {
    e.setImage(picture);
    e.setLandmarks(p);
  }
};

TEST(TiltedFace, RegionMasksFollowTheTilt) {
  // Every region mask of a turned face, turned back, covers the upright face's region: polygons
  // that took x from one point and y from another (or offsets down the picture) would land on
  // other parts of a tilted face.
  const cv::Size size = syntheticFaceSize(1.0);
  const LandmarkList upright = syntheticFrontalFace();
  struct Mask {
    const char* name;
    bool (FaceBeautyProcess::*prepare)();
    const cv::Mat& (Probe::*member)() const;
  };
  const Mask masks[] = {
      {"dark circles", &FaceBeautyProcess::prepareDarkCircleMask, &Probe::darkCircleMask},
      {"eye bags", &FaceBeautyProcess::prepareEyeBagMask, &Probe::eyeBagMask},
      {"tear troughs", &FaceBeautyProcess::prepareTearTroughMask, &Probe::tearTroughMask},
      {"apple cheeks", &FaceBeautyProcess::prepareAppleCheekMask, &Probe::appleCheekMask},
      {"chin", &FaceBeautyProcess::prepareChinFillMask, &Probe::chinFillMask},
      {"philtrum", &FaceBeautyProcess::preparePhiltrumMask, &Probe::philtrumMask},
  };
  const cv::Mat picture(size, CV_8UC3, cv::Scalar(150, 175, 210));
  for (const Mask& m : masks) {
    Prepared level(picture, upright);
    ASSERT_TRUE((level.e.*m.prepare)());
    const cv::Mat want = (Probe(level.e).*m.member)();
    for (double degrees : {-40.0, -30.0, -15.0, 15.0, 30.0, 40.0}) {
      SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(degrees));
      const cv::Mat rotation = rotationAbout(upright[54], degrees);
      Prepared tilted(picture, turned(upright, rotation));
      ASSERT_TRUE((tilted.e.*m.prepare)());
      cv::Mat back;
      cv::warpAffine((Probe(tilted.e).*m.member)(), back, rotation, size,
                     cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
      EXPECT_GT(overlap(back, want), 0.7);
    }
  }
}

TEST(TiltedFace, AegyoSalBandsFollowTheTilt) {
  const cv::Size size = syntheticFaceSize(1.0);
  const LandmarkList upright = syntheticFrontalFace();
  const cv::Mat picture(size, CV_8UC3, cv::Scalar(150, 175, 210));
  const auto band = [&](const LandmarkList& p) {
    Prepared t(picture, p);
    EXPECT_TRUE(t.e.prepareAegyoSalLayer());
    cv::Mat diff, gray;
    cv::absdiff(Probe(t.e).aegyoSalLayer(), picture, diff);
    cv::cvtColor(diff, gray, cv::COLOR_BGR2GRAY);
    return cv::Mat(gray > 0);
  };
  const cv::Mat want = band(upright);
  ASSERT_GT(cv::countNonZero(want), 50);
  for (double degrees : {-30.0, 30.0}) {
    SCOPED_TRACE(degrees);
    const cv::Mat rotation = rotationAbout(upright[54], degrees);
    cv::Mat back;
    cv::warpAffine(band(turned(upright, rotation)), back, rotation, size,
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    EXPECT_GT(overlap(back, want), 0.6);
  }
}

TEST(TiltedFace, EyeCirclesKeepTheirRadiiAndSitOnTheEyes) {
  const LandmarkList upright = syntheticFrontalFace();
  const auto [first, second] = fbwarp::eyeCircles(upright);
  // Half the distance from the brow tail to the nose flank: |190 - 130| / 2 and |270 - 210| / 2.
  EXPECT_FLOAT_EQ(first.radius, 30.f);
  EXPECT_FLOAT_EQ(second.radius, 30.f);
  for (double degrees : {-40.0, -30.0, -15.0, 15.0, 30.0, 40.0}) {
    SCOPED_TRACE(degrees);
    const LandmarkList p = turned(upright, rotationAbout(upright[54], degrees));
    const auto [a, b] = fbwarp::eyeCircles(p);
    EXPECT_NEAR(a.radius, 30.f, 0.01f);
    EXPECT_NEAR(b.radius, 30.f, 0.01f);
    EXPECT_LT(cv::norm(a.centre - (p[68] + p[72]) / 2), 1e-9);
    EXPECT_LT(cv::norm(b.centre - (p[77] + p[81]) / 2), 1e-9);
  }
}

TEST(TiltedFace, LevelledFrameIsThePicturesOwnOnALevelFace) {
  const LandmarkList p = syntheticFrontalFace(1.3);
  const fbframe::FaceFrame frame(p);
  EXPECT_TRUE(frame.isLevel());
  EXPECT_EQ(frame.levelled(p), p);
  EXPECT_EQ(frame.vertex(10.9, 20.2), cv::Point(10, 20));
  // Turned by 20 degrees, the frame undoes the turn.
  const LandmarkList q = turned(p, rotationAbout(p[54], 20));
  const fbframe::FaceFrame tilted(q);
  EXPECT_NEAR(tilted.angle(), -20, 1e-6);
  const LandmarkList back = tilted.levelled(q);
  for (size_t i = 0; i < p.size(); ++i) EXPECT_LT(cv::norm(back[i] - p[i]), 1e-3) << i;
}

TEST(CheekColour, AWindowWithoutPixelsTakesTheSkinColour) {
  // P56.x - int(P72.x) below 2 gives a half-width of 0: no cheek pixel. The layer must stay
  // near the skin's colour over the face, as a real cheek sample would keep it, never black.
  const double scale = 1.0;
  cv::Mat picture = pelmar::test::skinFacePicture(scale, {}, 0);
  for (double degrees : {0.0, -30.0}) {
    SCOPED_TRACE(degrees);
    LandmarkList p = syntheticFrontalFace(scale);
    p[56].x = p[72].x + 1;
    p[64].x = p[81].x - 1;
    if (degrees != 0) p = turned(p, rotationAbout(p[54], degrees));
    Prepared t(picture, p);
    ASSERT_TRUE(t.e.prepareDarkCircleLayer());
    const cv::Mat skin = faceSkinMask(picture, p);
    const cv::Scalar want = cv::mean(picture, skin);
    const cv::Scalar got = cv::mean(Probe(t.e).darkCircleLayer(), skin);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 15) << "channel " << c;
  }
}

TEST(CheekColour, NoSkinPixelLeavesThePictureAlone) {
  // Landmarks all on one spot: no cheek window, no skin region; the layer is the base.
  const cv::Mat picture = texturedPicture({80, 80});
  LandmarkList p(134, cv::Point2d(40, 40));
  Prepared t(picture, p);
  ASSERT_TRUE(t.e.prepareDarkCircleLayer());
  EXPECT_EQ(cv::norm(Probe(t.e).darkCircleLayer(), picture, cv::NORM_INF), 0);
}

// Skin face at scale 2 with dark dots next to the features and one on the cheek.
struct FeatureDots {
  static constexpr double kScale = 2.0;
  LandmarkList p = syntheticFrontalFace(kScale);
  cv::Point eyeCorner, brow, nostril, cheek;
  cv::Mat picture;
  FeatureDots() {
    eyeCorner = cv::Point(int(p[66].x) - 6, int(p[66].y));  // beside the outer eye corner
    brow = cv::Point(int(p[40].x), int(p[40].y) + 5);       // under the brow's lower edge
    nostril = cv::Point(int(p[57].x) - 6, int(p[57].y));    // beside the left nose wing
    cheek = cv::Point(300, 470);                            // far from every feature
    picture = pelmar::test::skinFacePicture(kScale, {eyeCorner, brow, nostril, cheek}, 3);
  }
  std::vector<std::pair<const char*, cv::Point>> features() const {
    return {{"eye corner", eyeCorner}, {"brow", brow}, {"nostril", nostril}};
  }
};

double meanGray(const cv::Mat& picture, cv::Point c) {
  cv::Mat g;
  cv::cvtColor(picture(cv::Rect(c.x - 3, c.y - 3, 7, 7)), g, cv::COLOR_BGR2GRAY);
  return cv::mean(g)[0];
}

bool removed(const cv::Mat& before, const cv::Mat& after, cv::Point c) {
  return meanGray(after, c) - meanGray(before, c) > 20;
}

TEST(SpotRemoval, OneClickSparesTheFeatures) {
  const FeatureDots f;
  Prepared t(f.picture, f.p);
  cv::Mat out;
  ASSERT_TRUE(t.e.applyAutoBlemishRemoval(out));
  EXPECT_TRUE(removed(f.picture, out, f.cheek)) << "the cheek spot";
  for (const auto& [name, at] : f.features()) {
    EXPECT_FALSE(removed(f.picture, out, at)) << name;
    EXPECT_EQ(cv::norm(out(cv::Rect(at.x - 3, at.y - 3, 7, 7)),
                       f.picture(cv::Rect(at.x - 3, at.y - 3, 7, 7)), cv::NORM_INF),
              0)
        << name;
  }
}

TEST(SpotRemoval, BrushSparesTheFeatures) {
  // A click on a dot next to a feature fills at most the skin around it: the dot stays and no
  // pixel of the features (dilated by a quarter of the eye's height) changes.
  const FeatureDots f;
  Prepared t(f.picture, f.p);
  cv::Mat picture = f.picture.clone();
  ASSERT_TRUE(t.e.brushBlemishRemoval(picture, f.cheek, 6));
  EXPECT_TRUE(removed(f.picture, picture, f.cheek)) << "the cheek spot";
  const cv::Mat features = fbretouch::featureMask(f.picture.size(), f.p);
  for (const auto& [name, at] : f.features()) {
    cv::Mat clicked = f.picture.clone();
    LogCapture log;
    ASSERT_TRUE(t.e.brushBlemishRemoval(clicked, at, 6));
    EXPECT_FALSE(removed(f.picture, clicked, at)) << name;
    cv::Mat diff, gray;
    cv::absdiff(clicked, f.picture, diff);
    cv::cvtColor(diff, gray, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(cv::countNonZero(gray & features), 0) << name;
    EXPECT_TRUE(log.contains(google::GLOG_INFO, "brushBlemishRemoval")) << name;
  }
}

TEST(SmallFace, DarkCircleMaskHasNoHardStep) {
  // A face 32 pixels wide with a 10-pixel nose, as a group photo gives: K = 3 and int(K / 2) = 1,
  // which alone would leave the mask unblurred.
  const double scale = 32.0 / 180.0;
  LandmarkList p = syntheticFrontalFace(scale);
  p[54].y = p[51].y + 10;
  const cv::Mat picture(syntheticFaceSize(scale), CV_8UC3, cv::Scalar(150, 175, 210));
  Prepared t(picture, p);
  ASSERT_TRUE(t.e.prepareDarkCircleMask());
  const cv::Mat& mask = Probe(t.e).darkCircleMask();
  double peak = 0;
  cv::minMaxLoc(mask, nullptr, &peak);
  ASSERT_GT(peak, 0);
  int worst = 0;
  for (int y = 0; y < mask.rows; ++y) {
    for (int x = 0; x < mask.cols; ++x) {
      const int v = mask.at<uchar>(y, x);
      if (x + 1 < mask.cols) worst = std::max(worst, std::abs(v - mask.at<uchar>(y, x + 1)));
      if (y + 1 < mask.rows) worst = std::max(worst, std::abs(v - mask.at<uchar>(y + 1, x)));
    }
  }
  EXPECT_LE(worst, peak / 3) << "peak " << peak;
}

TEST(FaceDirection, LogsTheRatioAndTheRuleAtInfo) {
  struct Case {
    double leftWidth;  // P51.x - P0.x, the right half being 100
    int direction;
    const char* ratio;
    const char* rule;
  };
  for (const Case& c :
       {Case{100, 1, "ratio 1 ", "frontal"}, Case{150, -1, "ratio 1.5 ", "neither frontal"},
        Case{1500, 2, "ratio 15 ", "side view"}, Case{5, 0, "ratio 0.05 ", "side view"}}) {
    SCOPED_TRACE(c.ratio);
    LandmarkList p = syntheticFrontalFace();
    p[0].x = p[51].x - c.leftWidth;
    p[32].x = p[51].x + 100;
    FaceBeautyProcess e;
    e.setLandmarks(p);
    LogCapture log;
    EXPECT_EQ(e.getFaceDirection(), c.direction);
    const std::vector<std::string> lines = log.messages(google::GLOG_INFO);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.ratio), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("direction " + std::to_string(c.direction)), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(c.rule), std::string::npos) << lines[0];
  }
}

}  // namespace

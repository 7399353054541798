// Bounds of the primitives approached from both sides: the iris search's distance limits (a
// tenth of the crop's area on the left eye, a thirtieth on the right) and the side-view
// builder's direction test (b above 2, below 0.5, exclusive).
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "ImageProcess.h"
#include "SyntheticFace.h"
#include "SyntheticProfile.h"

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's Hough transform hands buffers between its TBB threads, a hand-over ThreadSanitizer
// cannot see in the uninstrumented library: OpenCV runs serially here, our own threads do not.
const bool kSerialOpenCv = (cv::setNumThreads(0), true);
#endif

// Eye rings of 60 x 20 around P74 = (300, 300) and P83 = (500, 300): crops of 100 x 60 at
// (250, 270) and (450, 270), limits 6000 / 10 = 600 and 6000 / 30 = 200.
LandmarkList eyes() {
  LandmarkList p = pelmar::test::syntheticFrontalFace(2.0);
  const auto ring = [&](int first, cv::Point2d c) {
    for (int k = 0; k < 8; ++k) {
      const double a = 3.14159265358979 * k / 4;
      p[first + k] = {c.x - std::cos(a) * 30, c.y - std::sin(a) * 10};
    }
  };
  ring(66, {300, 300});
  ring(75, {500, 300});
  p[74] = {300, 300};
  p[83] = {500, 300};
  return p;
}

// The circle the transform finds in a crop of the mask, with the search's own parameters.
bool houghCentre(const cv::Mat& mask, cv::Rect crop, cv::Point& centre) {
  const cv::Mat inv = 255 - mask(crop);
  std::vector<cv::Vec3f> circles;
  cv::HoughCircles(inv, circles, cv::HOUGH_GRADIENT, 1, 10, 255, 6, 5, 100);
  if (circles.size() != 1) return false;
  centre = {crop.x + int(circles[0][0]), crop.y + int(circles[0][1])};
  return true;
}

// Discs of radius 8 right of and below each eye-centre point, at squared distances close to the
// limit on both sides: a disc is kept while its centre's squared distance is within the eye's
// limit, and replaced by the centre point beyond it.
TEST(IrisDistanceLimit, EachEyeOnBothSidesOfItsLimit) {
  const LandmarkList p = eyes();
  struct Eye {
    const char* name;
    cv::Point centre;
    cv::Rect crop;
    double limit;
    int from, to;
  };
  // The crop: the ring's bounding box (origin and size truncated) widened by 20 on every side.
  auto crop = [&p](int first) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (int i = first; i < first + 8; ++i) {
      x0 = std::min(x0, p[i].x), y0 = std::min(y0, p[i].y);
      x1 = std::max(x1, p[i].x), y1 = std::max(y1, p[i].y);
    }
    return cv::Rect(int(x0) - 20, int(y0) - 20, int(x1 - x0) + 40, int(y1 - y0) + 40);
  };
  const cv::Rect cl = crop(66), cr = crop(75);
  const Eye eyesToTry[] = {{"left", {300, 300}, cl, double(cl.area() / 10), 22, 26},
                           {"right", {500, 300}, cr, double(cr.area() / 30), 12, 16}};
  for (const Eye& e : eyesToTry) {
    SCOPED_TRACE(e.name);
    int kept = 0, replaced = 0;
    double nearestInside = 0, nearestOutside = 1e9;
    for (int dx = e.from; dx <= e.to; ++dx)
      for (int dy = 0; dy <= 6; ++dy) {
        cv::Mat mask = cv::Mat::zeros(600, 800, CV_8UC1);
        cv::circle(mask, e.centre + cv::Point(dx, dy), 8, cv::Scalar(255), cv::FILLED);
        cv::Point found;
        if (!houghCentre(mask, e.crop, found)) continue;
        const cv::Point d = found - e.centre;
        const double d2 = double(d.x) * d.x + double(d.y) * d.y;
        cv::Point lc, rc;
        int r = 0;
        ASSERT_TRUE(getIrisParameter(mask, p, lc, rc, r));
        const cv::Point got = e.centre.x == 300 ? lc : rc;
        if (d2 <= e.limit) {
          ++kept;
          nearestInside = std::max(nearestInside, d2);
          EXPECT_EQ(got, found) << "d^2 " << d2 << " is within " << e.limit;
        } else {
          ++replaced;
          nearestOutside = std::min(nearestOutside, d2);
          EXPECT_EQ(got, e.centre) << "d^2 " << d2 << " is beyond " << e.limit;
        }
      }
    EXPECT_GT(kept, 0);
    EXPECT_GT(replaced, 0);
    EXPECT_LT(nearestOutside - nearestInside, 0.03 * e.limit)
        << nearestInside << " .. " << nearestOutside;
  }
}

// b = |P4.x - P54.x| / |P28.x - P54.x| with P54 at 200 and P28 at 210: exactly 2 and exactly 0.5
// leave a new table's direction at -1; just beyond either bound sets 2 or 0.
TEST(ProfileDirectionTest, BothSidesOfTwoAndOneHalf) {
  const pelmar::test::SyntheticProfile s = pelmar::test::syntheticProfile(2);
  struct Case {
    double p4x;
    int direction;
  };
  const Case cases[] = {{180, -1}, {179.5, 2}, {195, -1}, {195.2, 0}, {190, -1}};
  for (const Case& c : cases) {
    LandmarkList p = s.points;
    p[54].x = 200;
    p[28].x = 210;
    p[4].x = c.p4x;
    ContourTable t;
    ASSERT_TRUE(extractProfileContour(s.silhouette, p, t));
    EXPECT_EQ(t.direction, c.direction) << "P4.x " << c.p4x;
  }
}

}  // namespace

// The blemish detector's filters on both sides of each bound (area from minArea inclusive to
// maxArea exclusive, circularity 0.25, inertia ratio 0.1, convexity 0.5), on shape families
// whose measures this test computes itself from the marked pixels, and the dark-spot mask and
// the equalisation on textured pictures, where the 81 x 81 neighbourhood and the 35 x 35 tile
// grid decide the result.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "ImageProcess.h"

namespace {

using Shape = std::vector<cv::Point>;

// A black shape on white: the dark-spot mask marks exactly its pixels (checked below).
cv::Mat shapePicture(const Shape& poly, cv::Size size = {220, 220}) {
  cv::Mat pic(size, CV_8UC3, cv::Scalar::all(255));
  cv::fillPoly(pic, std::vector<Shape>{poly}, cv::Scalar::all(0));
  return pic;
}

struct Measures {
  double area = 0, circularity = 0, inertia = 0, convexity = 0;
  bool centreInside = false;
};

// The measures of the one outer contour of a binary mask, from the contour's moments, length
// and hull, the way a blob is measured.
Measures measure(const cv::Mat& mask) {
  std::vector<Shape> contours;
  cv::findContours(mask.clone(), contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
  EXPECT_EQ(contours.size(), 1u);
  Measures m;
  if (contours.empty()) return m;
  const Shape& c = contours[0];
  const cv::Moments mo = cv::moments(c);
  m.area = mo.m00;
  const double perimeter = cv::arcLength(c, true);
  m.circularity = 4 * CV_PI * m.area / (perimeter * perimeter);
  const double den = std::sqrt(std::pow(2 * mo.mu11, 2) + std::pow(mo.mu20 - mo.mu02, 2));
  if (den > 1e-2) {
    const double cosmin = (mo.mu20 - mo.mu02) / den, sinmin = 2 * mo.mu11 / den;
    const double imin =
        0.5 * (mo.mu20 + mo.mu02) - 0.5 * (mo.mu20 - mo.mu02) * cosmin - mo.mu11 * sinmin;
    const double imax =
        0.5 * (mo.mu20 + mo.mu02) + 0.5 * (mo.mu20 - mo.mu02) * cosmin + mo.mu11 * sinmin;
    m.inertia = imin / imax;
  } else {
    m.inertia = 1;
  }
  Shape hull;
  cv::convexHull(c, hull);
  m.convexity = cv::contourArea(c) / cv::contourArea(hull);
  const cv::Point centre(cvRound(mo.m10 / mo.m00), cvRound(mo.m01 / mo.m00));
  m.centreInside = mask.at<uchar>(centre) == 255;
  return m;
}

struct Family {
  const char* name;
  std::vector<Shape> shapes;
  double Measures::*value;
  double bound;
};

Shape rectangle(int w, int h) {
  const int x = 110 - w / 2, y = 110 - h / 2;
  return {{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}};
}

// A plus: two bars of width w crossing, each `span` long, with a square of side c at the centre.
Shape plus(int span, int w, int c) {
  const int h = span / 2, a = w / 2, b = c / 2;
  Shape s;
  const cv::Point o(110, 110);
  auto q = [&](int x, int y) { s.push_back(o + cv::Point(x, y)); };
  q(-a, -h), q(a, -h), q(a, -b), q(b, -b), q(b, -a), q(h, -a), q(h, a), q(b, a), q(b, b), q(a, b),
      q(a, h), q(-a, h), q(-a, b), q(-b, b), q(-b, a), q(-h, a), q(-h, -a), q(-b, -a), q(-b, -b),
      q(-a, -b);
  return s;
}

// A 41 x 41 square whose four sides carry `count` notches one pixel wide, every 4 pixels from
// the corners, `depth` deep: the outline grows much faster than the area shrinks.
Shape notched(int depth, int count) {
  Shape s;
  const int lo = 90, hi = 130;
  auto side = [&](cv::Point from, cv::Point along, cv::Point in) {
    s.push_back(from);
    for (int t = 4; t <= 4 * count; t += 4) {
      const cv::Point a = from + along * t;
      s.push_back(a);
      s.push_back(a + along * 1);
      s.push_back(a + along * 1 + in * depth);
      s.push_back(a + along * 3 + in * depth);
      s.push_back(a + along * 3);
    }
  };
  side({lo, lo}, {1, 0}, {0, 1});
  side({hi, lo}, {0, 1}, {-1, 0});
  side({hi, hi}, {-1, 0}, {0, -1});
  side({lo, hi}, {0, -1}, {1, 0});
  return s;
}

const float kMin = 12.56f, kMax = 1e6f;

bool passes(const Measures& m) {
  return m.area >= kMin && m.area < kMax && m.circularity >= 0.25 && m.inertia >= 0.1 &&
         m.convexity >= 0.5 && m.centreInside;
}

TEST(BlemishBounds, EachFilterOnBothSidesOfItsBound) {
  std::vector<Family> families;
  {
    Family f{"inertia ratio 0.1", {}, &Measures::inertia, 0.1};
    // Ratios ((h - 1) / (w - 1))^2 close to 0.1 from both sides: 61 x 20 gives 0.1003,
    // 131 x 42 gives 0.0995.
    for (int w : {61, 121, 131, 141})
      for (int h = w * 3 / 10 - 3; h <= w * 3 / 10 + 5; ++h) f.shapes.push_back(rectangle(w, h));
    families.push_back(f);
  }
  {
    Family f{"convexity 0.5", {}, &Measures::convexity, 0.5};
    for (int w = 15; w <= 21; w += 2)
      for (int c = w; c <= w + 30; c += 4) f.shapes.push_back(plus(101, w, c));
    families.push_back(f);
  }
  {
    Family f{"circularity 0.25", {}, &Measures::circularity, 0.25};
    for (int depth = 1; depth <= 4; ++depth)
      for (int count = 1; count <= 8; ++count) f.shapes.push_back(notched(depth, count));
    families.push_back(f);
  }
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    int onlyThisFails = 0, allPass = 0;
    double below = 0, above = 1e9;  // the family's values nearest the bound on each side
    for (size_t i = 0; i < f.shapes.size(); ++i) {
      SCOPED_TRACE("shape " + std::to_string(i));
      const cv::Mat pic = shapePicture(f.shapes[i]);
      const cv::Mat marked = darkSpotMask(claheGray(pic), 40, 0.12f);
      cv::Mat gray;
      cv::cvtColor(pic, gray, cv::COLOR_BGR2GRAY);
      ASSERT_EQ(cv::countNonZero(marked != (gray == 0)), 0) << "the mask is the shape";
      const Measures m = measure(marked);
      const double v = m.*(f.value);
      Measures others = m;
      others.*(f.value) = f.bound;  // this filter passed: do the others?
      if (!passes(others)) continue;
      if (v < f.bound) {
        ++onlyThisFails;
        below = std::max(below, v);
      } else {
        ++allPass;
        above = std::min(above, v);
      }
      std::vector<cv::KeyPoint> spots;
      detectBlemishes(pic, spots, kMin, kMax);
      EXPECT_EQ(spots.size(), v >= f.bound ? 1u : 0u) << "value " << v;
    }
    // The family reaches the bound closely from both sides.
    EXPECT_GT(onlyThisFails, 0);
    EXPECT_GT(allPass, 0);
    EXPECT_LT(above - below, 0.02 * f.bound + 0.03) << below << " .. " << above;
  }
}

// A square's blob area against the area limits: minArea is accepted, maxArea is not.
TEST(BlemishBounds, AreaFromMinInclusiveToMaxExclusive) {
  const cv::Mat pic = shapePicture(rectangle(21, 21));
  const Measures m = measure(darkSpotMask(claheGray(pic), 40, 0.12f));
  ASSERT_EQ(m.area, 400.0);
  struct Case {
    float minArea, maxArea;
    size_t found;
  };
  const Case cases[] = {
      {400.f, 401.f, 1}, {399.f, 400.f, 0}, {400.5f, 500.f, 0}, {12.56f, 400.5f, 1}};
  for (const Case& c : cases) {
    std::vector<cv::KeyPoint> spots;
    detectBlemishes(pic, spots, c.minArea, c.maxArea);
    EXPECT_EQ(spots.size(), c.found) << c.minArea << " .. " << c.maxArea;
  }
}

// Textured gray: D = v - 0.88 G with G the 81 x 81 Gaussian (sigma from the size), marked where
// D < 1. On a flat picture the kernel does not matter; here it does.
TEST(DarkSpotFormula, TexturedPictureAgainstTheFormula) {
  cv::Mat gray(160, 170, CV_8UC1);
  cv::RNG rng(11);
  for (int y = 0; y < gray.rows; ++y)
    for (int x = 0; x < gray.cols; ++x)
      gray.at<uchar>(y, x) = cv::saturate_cast<uchar>(
          120 + 80 * std::sin(x * 0.07) * std::cos(y * 0.05) + rng.uniform(-30, 30));
  cv::Mat G, gf, Gf;
  cv::GaussianBlur(gray, G, {81, 81}, 0, 0);
  gray.convertTo(gf, CV_32F);
  G.convertTo(Gf, CV_32F);
  const cv::Mat D = gf - (1.0 - double(0.12f)) * Gf;
  const cv::Mat want = D < 1;
  const cv::Mat got = darkSpotMask(gray, 40, 0.12f);
  ASSERT_GT(cv::countNonZero(want), 100);
  ASSERT_LT(cv::countNonZero(want), gray.total() - 100);
  EXPECT_EQ(cv::countNonZero(got != want), 0);
  // A smaller neighbourhood marks other pixels: the size is seen.
  cv::Mat G2, G2f;
  cv::GaussianBlur(gray, G2, {41, 41}, 0, 0);
  G2.convertTo(G2f, CV_32F);
  EXPECT_GT(cv::countNonZero(got != (gf - (1.0 - double(0.12f)) * G2f < 1)), 0);
}

// Contrast-limited equalisation with clip limit 2 on 35 x 35 tiles of the gray picture.
TEST(ClaheFormula, TexturedPictureAgainstTheFormula) {
  cv::Mat pic(210, 245, CV_8UC3);
  cv::RNG rng(5);
  rng.fill(pic, cv::RNG::UNIFORM, 40, 90);
  cv::rectangle(pic, cv::Rect(30, 40, 120, 90), cv::Scalar(160, 180, 200), -1);
  cv::Mat gray, want;
  cv::cvtColor(pic, gray, cv::COLOR_BGR2GRAY);
  cv::createCLAHE(2.0, {35, 35})->apply(gray, want);
  const cv::Mat got = claheGray(pic);
  EXPECT_EQ(cv::countNonZero(got != want), 0);
  cv::Mat other;
  cv::createCLAHE(2.0, {8, 8})->apply(gray, other);
  EXPECT_GT(cv::countNonZero(got != other), 0) << "the grid is seen";
}

}  // namespace

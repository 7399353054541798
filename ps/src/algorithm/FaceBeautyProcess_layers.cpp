// Retouch layers: full-size retouched copies of the base, computed once when a card opens so
// that slider moves and brush strokes only blend.
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "FaceBeautyFrame.h"
#include "FaceBeautyProcess.h"
#include "FaceBeautyRetouch.h"
#include "ImageProcess.h"

using fbretouch::odd;
using fbretouch::Polygon;

namespace fbretouch {

cv::Mat smoothed(const cv::Mat& picture, int strength) {
  const cv::Mat src = picture.isContinuous() ? picture : picture.clone();
  // Start from the base: the filter leaves its destination alone when it cannot run (a picture
  // it does not take, or no memory for its tables), and the layers must then not be garbage.
  cv::Mat dst = src.clone();
  skinBuffing(src.data, dst.data, src.cols, src.rows, src.channels(), strength);
  return dst;
}

}  // namespace fbretouch

namespace {

cv::Mat lookUp(const cv::Mat& picture, float gamma) {
  cv::Mat out;
  cv::LUT(picture, gammaLut(gamma), out);
  return out;
}

// Mean colour of the base over the pixels where `mask` is set, each channel truncated; (0, 0, 0)
// for an empty mask. Sums in single precision with every pixel counted twice, so large bands
// round the way the layer always has.
cv::Vec3b bandColour(const cv::Mat& picture, const cv::Mat& mask) {
  float sums[3] = {0.f, 0.f, 0.f};
  long count = 0;
  for (int y = 0; y < mask.rows; ++y) {
    const uchar* m = mask.ptr<uchar>(y);
    const cv::Vec3b* px = picture.ptr<cv::Vec3b>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (m[x] == 0) continue;
      for (int c = 0; c < 3; ++c) {
        sums[c] += px[x][c];
        sums[c] += px[x][c];
      }
      ++count;
    }
  }
  if (count == 0) return {0, 0, 0};
  cv::Vec3b colour;
  for (int c = 0; c < 3; ++c) {
    colour[c] = cv::saturate_cast<uchar>(static_cast<int>(sums[c] / static_cast<float>(2 * count)));
  }
  return colour;
}

// Mean colour of the two cheek windows below the lower lids: columns x - r .. x + r - 1, rows
// y .. y + r - 1 around each anchor, laid out in the face's levelled frame (on a tilted face each
// window is the rotated rectangle it is in the picture, sampled at its nearest pixels). Windows
// are clipped to the picture (a face at the border must not read outside it); the mean covers
// the pixels read. False when no pixel was read.
bool cheekColour(const cv::Mat& picture, const fbframe::FaceFrame& frame, cv::Point left,
                 cv::Point right, int r, cv::Vec3b& colour) {
  if (r <= 0) return false;
  float sums[3] = {0.f, 0.f, 0.f};
  long count = 0;
  const auto add = [&](int lx, int ly) {
    int x = lx, y = ly;
    if (!frame.isLevel()) {
      const cv::Point2d q = frame.toPicture({static_cast<double>(lx), static_cast<double>(ly)});
      x = static_cast<int>(std::lrint(q.x));
      y = static_cast<int>(std::lrint(q.y));
    }
    if (x < 0 || y < 0 || x >= picture.cols || y >= picture.rows) return;
    const cv::Vec3b& v = picture.at<cv::Vec3b>(y, x);
    for (int c = 0; c < 3; ++c) sums[c] += v[c];
    ++count;
  };
  for (int dx = -r; dx < r; ++dx) {
    for (int dy = 0; dy < r; ++dy) {
      add(left.x + dx, left.y + dy);
      add(right.x + dx, right.y + dy);
    }
  }
  if (count == 0) return false;
  for (int c = 0; c < 3; ++c) {
    colour[c] = cv::saturate_cast<uchar>(static_cast<int>(sums[c] / static_cast<float>(count)));
  }
  return true;
}

// Mean colour of the face's skin (the facial skin mask), each channel truncated. False when the
// mask covers no pixel of the picture.
bool skinColour(const cv::Mat& picture, const LandmarkList& p, cv::Vec3b& colour) {
  const cv::Mat skin = faceSkinMask(picture, p);
  if (cv::countNonZero(skin) == 0) return false;
  const cv::Scalar mean = cv::mean(picture, skin);
  for (int c = 0; c < 3; ++c) colour[c] = cv::saturate_cast<uchar>(static_cast<int>(mean[c]));
  return true;
}

// Mask of the polygons filled in one call, dilated once with the d x d ellipse (the picture
// edge neither erodes nor dilates) and box-blurred n x n.
cv::Mat bandMask(cv::Size size, const std::vector<Polygon>& polygons, const cv::Mat& ellipse,
                 int n) {
  cv::Mat mask = fbretouch::filledPolygons(size, polygons);
  cv::dilate(mask, mask, ellipse);
  fbretouch::boxBlur(mask, n);
  return mask;
}

}  // namespace

bool FaceBeautyProcess::hasPicture(const char* operation) const {
  if (image.empty() || image.type() != CV_8UC3) {
    LOG(ERROR) << operation << ": the base must be an 8-bit BGR picture (empty " << image.empty()
               << ", type " << image.type() << ")";
    return false;
  }
  return true;
}

bool FaceBeautyProcess::prepareBrightenLayer() {
  if (!hasPicture("prepareBrightenLayer")) return false;
  brightenLayer = lookUp(fbretouch::smoothed(image, 2), 0.85f);
  return true;
}

bool FaceBeautyProcess::prepareEyeBagLayer() {
  if (!hasPicture("prepareEyeBagLayer")) return false;
  eyeBagLayer = lookUp(fbretouch::smoothed(image, 2), 0.95f);
  return true;
}

bool FaceBeautyProcess::prepareWhiteningLayers(cv::Vec3b white, cv::Vec3b tonePos,
                                               cv::Vec3b toneNeg) {
  if (!hasPicture("prepareWhiteningLayers")) return false;
  whiteLayer = overlayColor(image, white);
  toneLayerPos = overlayColor(image, tonePos);
  // The main window passes one tone colour twice; no need to overlay it again.
  toneLayerNeg = toneNeg == tonePos ? toneLayerPos.clone() : overlayColor(image, toneNeg);
  return true;
}

bool FaceBeautyProcess::prepareWrinkleLayer() {
  if (!hasPicture("prepareWrinkleLayer")) return false;
  cv::Mat b, s;
  image.convertTo(b, CV_32FC3);
  fbretouch::smoothed(image, 2).convertTo(s, CV_32FC3);
  cv::Mat layer;
  cv::addWeighted(b, 1.0, s, -1.0, 128.0, layer);
  wrinkleLayer = layer;
  return true;
}

bool FaceBeautyProcess::prepareDarkCircleLayer() {
  if (!hasFace("prepareDarkCircleLayer") || !hasPicture("prepareDarkCircleLayer")) return false;
  const fbframe::FaceFrame frame(landmarks);
  const LandmarkList p = frame.levelled(landmarks);
  const cv::Mat s = fbretouch::smoothed(image, 2);
  const cv::Point left(static_cast<int>(p[72].x), static_cast<int>(p[56].y));
  const cv::Point right(static_cast<int>(p[81].x), static_cast<int>(p[64].y));
  const int r = std::min(static_cast<int>((p[56].x - left.x) * 0.5), 50);
  cv::Vec3b mean;
  // A window without a pixel would lift the skin toward black: take the skin's own colour, and
  // with no skin to sample either, leave the picture as it is.
  if (!cheekColour(image, frame, left, right, r, mean)) {
    LOG(INFO) << "prepareDarkCircleLayer: the cheek windows hold no pixel (half-width " << r
              << "), taking the mean skin colour";
    if (!skinColour(image, landmarks, mean)) {
      LOG(INFO) << "prepareDarkCircleLayer: no skin pixel either, the layer is the base";
      darkCircleLayer = image.clone();
      return true;
    }
  }
  // X = mean + 2 (base - smoothed) + 1 per channel: whole numbers throughout, so the float
  // form of the layer rounds to exactly this.
  cv::Mat x(image.size(), CV_8UC3);
  for (int y = 0; y < image.rows; ++y) {
    const uchar* b = image.ptr<uchar>(y);
    const uchar* sm = s.ptr<uchar>(y);
    uchar* o = x.ptr<uchar>(y);
    for (int i = 0; i < 3 * image.cols; ++i) {
      o[i] = cv::saturate_cast<uchar>(mean[i % 3] + 2 * (b[i] - sm[i]) + 1);
    }
  }
  cv::Mat layer;
  cv::addWeighted(image, 0.15, x, 0.85, 0.0, layer);
  darkCircleLayer = layer;
  return true;
}

bool FaceBeautyProcess::prepareBrightEyeLayers() {
  if (!hasFace("prepareBrightEyeLayers") || !hasPicture("prepareBrightEyeLayers")) return false;
  const LandmarkList& p = landmarks;
  // The eye rings round their vertices; every other polygon truncates.
  const auto ring = [&p](int first) {
    Polygon poly;
    for (int i = first; i < first + 8; ++i) {
      poly.emplace_back(static_cast<int>(std::lrint(p[i].x)), static_cast<int>(std::lrint(p[i].y)));
    }
    return poly;
  };
  cv::Mat eyes = fbretouch::polygonUnion(image.size(), ring(66), ring(75));
  fbretouch::boxBlur(eyes, fbretouch::faceBlur(fbretouch::faceKernel(p)));

  brightenLayer = lookUp(fbretouch::smoothed(image, 2), 0.85f);

  // The brightened smooth layer with the fine detail of the base put back.
  cv::Mat b, g, bright;
  image.convertTo(b, CV_32FC3);
  cv::GaussianBlur(b, g, cv::Size(15, 15), 0, 0);
  brightenLayer.convertTo(bright, CV_32FC3);
  cv::Mat f;
  cv::Mat(b + (bright - g)).convertTo(f, CV_8UC3);
  cv::Mat overlay;
  f.convertTo(overlay, CV_8UC3, 1.2);
  brightEyeLayer = maskBlend(image, overlay, eyes);
  return true;
}

bool FaceBeautyProcess::prepareAegyoSalLayer() {
  if (!hasFace("prepareAegyoSalLayer") || !hasPicture("prepareAegyoSalLayer")) return false;
  // The bands lie below the lower lids in the face's levelled frame.
  const fbframe::FaceFrame frame(landmarks);
  const LandmarkList p = frame.levelled(landmarks);
  const auto vertex = [&frame](double x, double y) { return frame.vertex(x, y); };
  const int k = odd(std::max(static_cast<int>(fbframe::levelledNoseLength(landmarks) / 3), 10));
  const int a = static_cast<int>(0.36 * k);
  const int c = static_cast<int>(0.1 * k);
  const int d = odd(c);
  const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(d, d));

  // Pass 1: the whole band under each lower lid.
  const Polygon left1 = {vertex(0.8 * p[66].x + 0.2 * p[73].x, p[66].y + a),
                         vertex(p[73].x, p[73].y + a),
                         vertex(p[72].x, p[72].y + a),
                         vertex(p[71].x, p[71].y + a),
                         vertex(0.5 * p[70].x + 0.5 * p[71].x, p[70].y + a),
                         vertex(p[71].x, p[71].y + a + c),
                         vertex(p[72].x, p[72].y + a + c),
                         vertex(p[73].x, p[73].y + a + c)};
  const Polygon right1 = {vertex(0.5 * p[75].x + 0.5 * p[82].x, p[75].y + a),
                          vertex(p[82].x, p[82].y + a),
                          vertex(p[81].x, p[81].y + a),
                          vertex(p[80].x, p[80].y + a),
                          vertex(0.8 * p[79].x + 0.2 * p[80].x, p[79].y + a),
                          vertex(p[80].x, p[80].y + a + c),
                          vertex(p[81].x, p[81].y + a + c),
                          vertex(p[82].x, p[82].y + a + c)};
  const cv::Mat m1 = bandMask(image.size(), {left1, right1}, ellipse,
                              fbretouch::faceBlur(static_cast<int>(0.2 * k)));

  // A band with no pixel has no colour to shade with: the layer is the base.
  if (cv::countNonZero(m1) == 0) {
    aegyoSalLayer = image.clone();
    return true;
  }
  const cv::Mat colour(image.size(), CV_8UC3, cv::Scalar(bandColour(image, m1)));
  const cv::Mat dark = lookUp(colour, 2.5f);
  const cv::Mat t1 = maskBlendWeighted(image, dark, m1, 0.8f, 0.2f);

  // Pass 2: the lower part of the band, without the inner end.
  const double lo = a + 0.6 * c;
  const double hi = a + c;
  const Polygon left2 = {vertex(0.7 * p[66].x + 0.3 * p[73].x, p[73].y + lo),
                         vertex(p[72].x, p[72].y + lo),
                         vertex(0.5 * p[71].x + 0.5 * p[72].x, p[71].y + lo),
                         vertex(0.5 * p[71].x + 0.5 * p[72].x, p[71].y + hi),
                         vertex(p[72].x, p[72].y + hi),
                         vertex(0.7 * p[66].x + 0.3 * p[73].x, p[73].y + hi)};
  const Polygon right2 = {vertex(0.5 * p[82].x + 0.5 * p[81].x, p[82].y + lo),
                          vertex(p[81].x, p[81].y + lo),
                          vertex(0.7 * p[79].x + 0.3 * p[80].x, p[80].y + lo),
                          vertex(0.7 * p[79].x + 0.3 * p[80].x, p[80].y + hi),
                          vertex(p[81].x, p[81].y + hi),
                          vertex(0.5 * p[82].x + 0.5 * p[81].x, p[82].y + hi)};
  const cv::Mat m2 = bandMask(image.size(), {left2, right2}, ellipse,
                              fbretouch::faceBlur(static_cast<int>(0.15 * k)));
  aegyoSalLayer = maskBlendWeighted(t1, dark, m2, 0.85f, 0.15f);
  return true;
}

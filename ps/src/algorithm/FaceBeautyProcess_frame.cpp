#include "FaceBeautyFrame.h"

#include <cmath>

#include "Landmarks.h"

namespace fbframe {

namespace {

// The mirrored means sum their points in different orders, so an exactly level face can come
// out a few ulps off 0; below this it is treated as level and keeps the picture's own frame.
constexpr double kLevelDegrees = 1e-9;

}  // namespace

double levelAngle(const LandmarkList& p) {
  const cv::Point2d a = (p[81] + p[75] + p[79] + p[42] + p[44] + p[46]) / 6.0;
  const cv::Point2d b = (p[72] + p[66] + p[70] + p[33] + p[35] + p[37]) / 6.0;
  return std::atan2(a.y - b.y, a.x - b.x) * 180 / 3.1415926;
}

FaceFrame::FaceFrame(const LandmarkList& p) : angle_(levelAngle(p)) {
  level_ = std::fabs(angle_) < kLevelDegrees;
  // The same centre and matrix entries as the rotation `levelFace` applies to a picture.
  const cv::Point2f c(static_cast<float>(p[lm::kNoseTip].x), static_cast<float>(p[lm::kNoseTip].y));
  centre_ = cv::Point2d(c.x, c.y);
  const double radians = angle_ * CV_PI / 180;
  cos_ = std::cos(radians);
  sin_ = std::sin(radians);
}

cv::Point2d FaceFrame::toLevel(const cv::Point2d& q) const {
  if (level_) return q;
  const double dx = q.x - centre_.x, dy = q.y - centre_.y;
  return {centre_.x + cos_ * dx + sin_ * dy, centre_.y - sin_ * dx + cos_ * dy};
}

cv::Point2d FaceFrame::toPicture(const cv::Point2d& q) const {
  if (level_) return q;
  const cv::Point2d d = directionToPicture(q - centre_);
  return centre_ + d;
}

cv::Point2d FaceFrame::directionToPicture(const cv::Point2d& d) const {
  if (level_) return d;
  return {cos_ * d.x - sin_ * d.y, sin_ * d.x + cos_ * d.y};
}

LandmarkList FaceFrame::levelled(const LandmarkList& p) const {
  LandmarkList q(p.size());
  for (size_t i = 0; i < p.size(); ++i) q[i] = toLevel(p[i]);
  return q;
}

cv::Point FaceFrame::vertex(double x, double y) const {
  const cv::Point2d q = toPicture({x, y});
  return {static_cast<int>(q.x), static_cast<int>(q.y)};
}

double levelledNoseLength(const LandmarkList& p) {
  const FaceFrame f(p);
  return std::fabs(f.toLevel(p[lm::kNoseTip]).y - f.toLevel(p[lm::kNoseRoot]).y);
}

}  // namespace fbframe

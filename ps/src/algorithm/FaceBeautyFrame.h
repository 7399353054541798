#pragma once
// The face's levelled frame: the landmarks rotated about the nose tip P54 by the tilt of the
// eye-and-brow line, so that geometry meant along the face's own axes (windows of columns and
// rows, vertices that take x from one point and y from another, horizontal or vertical
// distances) can be built there and carried back into the picture.
#include <opencv2/core.hpp>

#include "FaceRecords.h"

namespace fbframe {

// Tilt in degrees (counter-clockwise positive) that `levelFace` rotates a picture by: the line
// from the mean of P72, P66, P70, P33, P35, P37 to the mean of P81, P75, P79, P42, P44, P46.
double levelAngle(const LandmarkList& p);

class FaceFrame {
 public:
  // Needs the 134 points of a frontal face.
  explicit FaceFrame(const LandmarkList& p);

  // Level faces use the picture's own frame exactly: every mapping is then the identity.
  bool isLevel() const { return level_; }
  double angle() const { return angle_; }

  cv::Point2d toLevel(const cv::Point2d& q) const;
  cv::Point2d toPicture(const cv::Point2d& q) const;
  LandmarkList levelled(const LandmarkList& p) const;
  // A direction given in the levelled frame, in the picture.
  cv::Point2d directionToPicture(const cv::Point2d& d) const;

  // A polygon vertex given in the levelled frame: carried back, then truncated toward zero.
  cv::Point vertex(double x, double y) const;
  cv::Point vertex(const cv::Point2d& q) const { return vertex(q.x, q.y); }

 private:
  double angle_ = 0;
  bool level_ = true;
  cv::Point2d centre_;
  double cos_ = 1, sin_ = 0;
};

// |P54.y - P51.y| measured in the levelled frame: the nose length the face sizes derive from.
double levelledNoseLength(const LandmarkList& p);

}  // namespace fbframe

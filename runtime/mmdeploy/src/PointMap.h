#pragma once
// A point map lays a network's or predictor's own point set over the model's: each output point
// is an affine combination of source points and carries a fixed score, since neither source
// gives a confidence of its own.
#include <opencv2/core.hpp>

#include <string>
#include <utility>
#include <vector>

namespace pelmar::pose {

struct MappedPoint {
  float score;
  std::vector<std::pair<unsigned long, float>> terms;  // source point index, weight
};

// One line per output point: its score, then index:weight terms whose weights sum to 1; '#'
// starts a comment. Throws StatusError (FILE_NOT_EXIST, INVALID_ARG).
std::vector<MappedPoint> readPointMap(const std::string& file);

// Throws INVALID_ARG when a term names a source point at or past `sourceCount`.
void checkPointMap(const std::vector<MappedPoint>& map, size_t sourceCount,
                   const std::string& source);

// The mapped points and their scores; `source` must cover every index the map uses.
void applyPointMap(const std::vector<MappedPoint>& map, const std::vector<cv::Point2d>& source,
                   std::vector<cv::Point2f>& points, std::vector<float>& scores);

}  // namespace pelmar::pose

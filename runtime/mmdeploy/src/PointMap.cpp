/*
 * Reads a point map from text, checks it against the size of a source point set and applies it.
 * The order matters: reading cannot know how many source points there will be, so checkPointMap()
 * must pass before applyPointMap() indexes them. The order of lines in the file becomes the order
 * of the output points.
 */
#include "PointMap.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Status.h"

namespace pelmar::pose {

std::vector<MappedPoint> readPointMap(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw StatusError(MMDEPLOY_E_FILE_NOT_EXIST, "cannot open " + file);
  std::vector<MappedPoint> map;
  std::string line;
  int lineNo = 0;
  const auto bad = [&](const std::string& what) {
    throw StatusError(MMDEPLOY_E_INVALID_ARG,
                      file + " line " + std::to_string(lineNo) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string token;
    // Lines that are blank or hold only a comment produce no point, though they still count in
    // lineNo.
    if (!(fields >> token)) continue;
    MappedPoint p;
    char* end = nullptr;
    p.score = std::strtof(token.c_str(), &end);
    if (*end != '\0' || !std::isfinite(p.score)) bad("the score '" + token + "' is not a number");
    double sum = 0;
    while (fields >> token) {
      const auto colon = token.find(':');
      if (colon == std::string::npos) bad("'" + token + "' is not part:weight");
      const unsigned long part = std::strtoul(token.c_str(), &end, 10);
      // The index must run right up to the colon: in "12:0.5" parsing stops at offset 2, where the
      // colon is, while "1x:0.5" stops early and is refused.
      if (end != token.c_str() + colon) bad("'" + token + "' has no part index");
      const float weight = std::strtof(token.c_str() + colon + 1, &end);
      if (*end != '\0' || !std::isfinite(weight)) bad("'" + token + "' has no weight");
      p.terms.emplace_back(part, weight);
      sum += weight;
    }
    // Weights summing to one keep the map independent of the face's position and size.
    if (p.terms.empty() || std::abs(sum - 1.0) > 1e-4) bad("the weights must sum to 1");
    map.push_back(std::move(p));
  }
  // RegressionBackend takes an empty map to mean that none was given, so a file without points
  // must not load as one.
  if (map.empty()) throw StatusError(MMDEPLOY_E_INVALID_ARG, file + " maps no point");
  return map;
}

void checkPointMap(const std::vector<MappedPoint>& map, size_t sourceCount,
                   const std::string& source) {
  for (const MappedPoint& p : map) {
    for (const auto& term : p.terms) {
      // Indices count from 0, so 68 source points allow 0 to 67.
      if (term.first >= sourceCount) {
        throw StatusError(MMDEPLOY_E_INVALID_ARG, "the point map uses part " +
                                                      std::to_string(term.first) + " of " + source +
                                                      " with " + std::to_string(sourceCount));
      }
    }
  }
}

void applyPointMap(const std::vector<MappedPoint>& map, const std::vector<cv::Point2d>& source,
                   std::vector<cv::Point2f>& points, std::vector<float>& scores) {
  points.resize(map.size());
  scores.resize(map.size());
  for (size_t k = 0; k < map.size(); ++k) {
    cv::Point2d sum(0, 0);
    // Weights 0.25 and 0.75 on (10, 20) and (30, 40) give (25, 35). at() would throw
    // std::out_of_range, not a StatusError, for an unchecked index.
    for (const auto& term : map[k].terms) sum += double(term.second) * source.at(term.first);
    points[k] = cv::Point2f(float(sum.x), float(sum.y));
    scores[k] = map[k].score;
  }
}

}  // namespace pelmar::pose

#pragma once
// Plain records passed from the face models to the engine. Values only: copy freely.
#include <opencv2/core.hpp>

#include <string>
#include <unordered_map>
#include <vector>

// Face landmarks in the landmark model's order, in pixels of the base image.
using LandmarkList = std::vector<cv::Point2d>;

// One box; it covers x1..x2 and y1..y2 inclusive.
struct FaceBox {
  float x1 = 0.f;
  float y1 = 0.f;
  float x2 = 0.f;
  float y2 = 0.f;
  float score = 0.f;
  const char* labelText = "face";  // always static text: "face" or "head"
  int label = 1;
  bool hasBox = false;

  float width() const { return x2 - x1 + 1.f; }
  float height() const { return y2 - y1 + 1.f; }
  float area() const { return width() * height(); }
};

struct FaceLandmarks {
  std::vector<cv::Point2f> points;
  std::vector<float> scores;  // one per point from the landmark model; empty for key points
};

struct FaceRecord {
  FaceBox box;
  FaceLandmarks landmarks;
};

struct ParsingResult {
  cv::Mat labelMap;   // CV_8UC1, part id per pixel (0 = background)
  cv::Mat colourMap;  // CV_8UC3, palette colour of each pixel's part
  std::unordered_map<int, std::string> classNames;
};

// One image row of a side-view silhouette.
struct ContourRow {
  std::vector<float> xs;  // xs[0] is the row's contour x
  std::vector<float> ys;  // ys[0] is the value lookups use
};

struct ContourTable {
  std::vector<ContourRow> rows;  // one per image row, row 0 first
  int direction = -1;            // face direction code; -1 = none
};

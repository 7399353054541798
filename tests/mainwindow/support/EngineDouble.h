#pragma once
// A recording stand-in for the face beauty engine, linked by window tests in place of
// pelmar_engine. It is built from the engine's own header: every call is recorded with its
// arguments and the identity of the picture it was given, and answers are deterministic
// (operations return the base tinted by their value) or scripted (landmarks, direction, mask).
#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "FaceRecords.h"

namespace engine_double {

struct Call {
  std::string name;
  std::vector<double> args;     // numeric arguments in order (points as x, y)
  const void* input = nullptr;  // pixel memory of the picture argument, when there is one
  cv::Scalar inputSum;          // its pixel sums: identity that survives deep copies
  std::string text;             // a string argument (the model folder)
};

struct Script {
  bool initModels = true;
  bool detectLandmarks = true;
  bool computeSegMask = true;
  int direction = 1;
  LandmarkList landmarks;  // what detectLandmarks finds; 134 points on a grid when empty
  cv::Mat segMask;         // what computeSegMask gives; zeros of the base's size when empty
};

// Every call since the last reset, in order.
std::vector<Call>& calls();
// Forgets the calls and restores the default script.
void reset();
Script& script();

// Names of the calls, in order; and how often one was made.
std::vector<std::string> callNames();
int count(const std::string& name);
// The last call of that name (a default Call when there is none).
Call last(const std::string& name);

// The engine's deterministic answer for a picture operation with value x: the base with x
// added to its blue channel (saturated) and |x| to its green channel.
cv::Mat tinted(const cv::Mat& base, double x);
// 134 points on a grid inside a w x h picture: the landmarks of an empty script.
LandmarkList gridLandmarks(int w, int h);

}  // namespace engine_double

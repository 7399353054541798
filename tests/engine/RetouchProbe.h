// Reads the engine's prepared layers and masks in the retouch tests.
#pragma once

#include <opencv2/core.hpp>

#include "FaceBeautyProcess.h"

// Hands out const references to an engine's layer and mask matrices without copying pixels, so a
// reference kept across a later engine call follows that matrix; clone it first to compare before
// and after.
class FaceBeautyRetouchProbe {
 public:
  // Only binds the reference and prepares nothing, so the accessors show whatever state the engine
  // is in when they are called.
  explicit FaceBeautyRetouchProbe(const FaceBeautyProcess& e) : e_(e) {}
  const cv::Mat& whiteLayer() const { return e_.whiteLayer; }
  const cv::Mat& toneLayerPos() const { return e_.toneLayerPos; }
  const cv::Mat& toneLayerNeg() const { return e_.toneLayerNeg; }
  const cv::Mat& brightenLayer() const { return e_.brightenLayer; }
  const cv::Mat& eyeBagLayer() const { return e_.eyeBagLayer; }
  const cv::Mat& wrinkleLayer() const { return e_.wrinkleLayer; }
  const cv::Mat& darkCircleLayer() const { return e_.darkCircleLayer; }
  const cv::Mat& aegyoSalLayer() const { return e_.aegyoSalLayer; }
  const cv::Mat& brightEyeLayer() const { return e_.brightEyeLayer; }
  const cv::Mat& darkCircleMask() const { return e_.darkCircleMask; }
  const cv::Mat& eyeBagMask() const { return e_.eyeBagMask; }
  const cv::Mat& chinFillMask() const { return e_.chinFillMask; }
  const cv::Mat& philtrumMask() const { return e_.philtrumMask; }
  const cv::Mat& appleCheekMask() const { return e_.appleCheekMask; }
  const cv::Mat& tearTroughMask() const { return e_.tearTroughMask; }

 private:
  // Held by reference, so the engine must outlive the probe and every matrix reference taken
  // through it.
  const FaceBeautyProcess& e_;
};

#pragma once
// The engine call behind an effect slider, by the operation's name in the slider rows: a
// reshaping warp (picture and landmarks), a blend (picture only) or the whitening (picture,
// strength and tone). It lives in the window library, which the engine is linked beside.
#include <opencv2/core.hpp>

#include "FaceRecords.h"

class FaceBeautyProcess;

namespace mainwindow {

// True for the operations that move landmarks: their handlers store them with the picture.
bool isWarpOperation(const char* operation);

// Runs `operation` on the engine with x (and y, the whitening's tone). False when the engine
// reports a failure or the name is none of its slider operations (then nothing is called).
bool runSliderOperation(FaceBeautyProcess& engine, const char* operation, cv::Mat& out,
                        LandmarkList& points, float x, float y = 0.0f);

}  // namespace mainwindow

/*
 * Turns an operation name into a call on the engine. Two constant tables pair names with member
 * function pointers, one table per signature, and runSliderOperation searches the warps first,
 * then the blends, then the one operation that takes two values. Nothing is stored between calls;
 * the picture and landmarks are changed through the caller's references.
 */
#include "MainWindowSliderOperations.h"

#include <cstring>

#include "FaceBeautyProcess.h"

namespace mainwindow {
namespace {

using Warp = bool (FaceBeautyProcess::*)(cv::Mat&, LandmarkList&, float);
using Blend = bool (FaceBeautyProcess::*)(cv::Mat&, float);

struct WarpCall {
  const char* name;
  Warp call;
};
struct BlendCall {
  const char* name;
  Blend call;
};

// Builds the name and the member pointer from one token, so the two cannot drift apart. A name the
// engine does not declare fails to compile instead of failing at run time.
#define PELMAR_CALL(op) \
  { #op, &FaceBeautyProcess::op }

// An entry here also makes isWarpOperation true for that name, so the table decides both the
// signature used and the kind reported to callers.
const WarpCall kWarps[] = {
    PELMAR_CALL(applyTempleReshape),
    PELMAR_CALL(applyEyeSize),
    PELMAR_CALL(applyEyeLength),
    PELMAR_CALL(applyBigEyes),
    PELMAR_CALL(applyInnerEyeCorner),
    PELMAR_CALL(applyOuterEyeCorner),
    PELMAR_CALL(applyEyebrowWidth),
    PELMAR_CALL(applyEyebrowTail),
    PELMAR_CALL(applyFaceSlimming),
    PELMAR_CALL(applyJawReshape),
    PELMAR_CALL(applyChinLength),
    PELMAR_CALL(applyLipPlump),
    PELMAR_CALL(applyUpperLipPlump),
    PELMAR_CALL(applyLowerLipPlump),
    PELMAR_CALL(applyMLip),
    PELMAR_CALL(applySmileLip),
    PELMAR_CALL(applyPhiltrumLength),
    PELMAR_CALL(applyNoseSize),
    PELMAR_CALL(applyNoseWings),
    PELMAR_CALL(applyNoseRoot),
    PELMAR_CALL(applyNoseBridge),
    PELMAR_CALL(applyNoseTip),
    PELMAR_CALL(applySideForehead),
    PELMAR_CALL(applySideJawline),
    PELMAR_CALL(applySideChinLength),
    PELMAR_CALL(applySideChinTilt),
    PELMAR_CALL(applySideStraightNose),
    PELMAR_CALL(applySideHookedNose),
    PELMAR_CALL(applySideNoseHump),
    PELMAR_CALL(applySideColumella),
    PELMAR_CALL(applySideNoseHeight),
    PELMAR_CALL(applySideNoseWings),
};

const BlendCall kBlends[] = {
    PELMAR_CALL(applyAegyoSal),       PELMAR_CALL(applyPhiltrumDeepen),
    PELMAR_CALL(applyTearTroughFill), PELMAR_CALL(applyAppleCheek),
    PELMAR_CALL(applyChinFill),       PELMAR_CALL(applyDarkCircleRemoval),
    PELMAR_CALL(applyEyeBagRemoval),  PELMAR_CALL(applyBrightEyes),
    PELMAR_CALL(applySkinBuffing),
};

#undef PELMAR_CALL

// Linear search with an exact, case-sensitive match. `operation` must not be null, since strcmp
// reads it.
Warp findWarp(const char* operation) {
  for (const WarpCall& w : kWarps) {
    if (std::strcmp(w.name, operation) == 0) return w.call;
  }
  return nullptr;
}

Blend findBlend(const char* operation) {
  for (const BlendCall& b : kBlends) {
    if (std::strcmp(b.name, operation) == 0) return b.call;
  }
  return nullptr;
}

}  // namespace

bool isWarpOperation(const char* operation) { return findWarp(operation) != nullptr; }

bool runSliderOperation(FaceBeautyProcess& engine, const char* operation, cv::Mat& out,
                        LandmarkList& points, float x, float y) {
  // Only x is passed on here and for the blends; y is dropped. Blends never receive `points`, so
  // the landmarks stay as they were.
  if (Warp warp = findWarp(operation)) return (engine.*warp)(out, points, x);
  if (Blend blend = findBlend(operation)) return (engine.*blend)(out, x);
  // Whitening takes two floats, which fits neither table's pointer type, so it is matched by hand.
  if (std::strcmp(operation, "applyWhitening") == 0) return engine.applyWhitening(out, x, y);
  return false;
}

}  // namespace mainwindow

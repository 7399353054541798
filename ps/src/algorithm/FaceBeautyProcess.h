#pragma once
// The face beauty engine: holds the analysis of one picture (the base) and computes every beauty
// operation from it, so that repeated slider moves on one base never accumulate.
#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "FaceModelSet.h"
#include "FaceRecords.h"

class FaceBeautyProcess {
 public:
  FaceBeautyProcess();
  ~FaceBeautyProcess();
  FaceBeautyProcess(const FaceBeautyProcess&) = delete;
  FaceBeautyProcess& operator=(const FaceBeautyProcess&) = delete;

  // ---- Face analysis -------------------------------------------------------------------------
  bool initModels(std::string modelDir);
  bool detectLandmarks(cv::Mat picture);
  bool computeSegMask();
  // -1 not usable, 0 / 2 side views, 1 frontal; also kept by the engine.
  int getFaceDirection();
  // Rotates `picture` in place so that the base eyes and brows lie level.
  bool levelFace(cv::Mat& picture);

  // ---- Base state: setters store deep copies -------------------------------------------------
  bool setImage(cv::Mat picture);
  bool setLandmarks(LandmarkList points);
  bool setSegMask(cv::Mat mask);
  bool getLandmarks(LandmarkList& out);
  bool getSegMask(cv::Mat& out);
  bool getNoseTip(cv::Point2d& out);
  bool getELinePoints(cv::Point2d& a, cv::Point2d& b);
  bool getJLinePoints(cv::Point2d& a, cv::Point2d& b);

  // ---- Eyes (parallel warps) -----------------------------------------------------------------
  bool applyBigEyes(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyEyeSize(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyEyeLength(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyInnerEyeCorner(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyOuterEyeCorner(cv::Mat& out, LandmarkList& outPts, float x);

  // ---- Brows ---------------------------------------------------------------------------------
  bool applyEyebrowTail(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyEyebrowWidth(cv::Mat& out, LandmarkList& outPts, float x);

  // ---- Face contour: temples, jaw, slimming, chin --------------------------------------------
  bool applyTempleReshape(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyJawReshape(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyFaceSlimming(cv::Mat& out, LandmarkList& outPts, float x);
  // One warp on the calling thread; the main window passes the negated slider value.
  bool applyChinLength(cv::Mat& out, LandmarkList& outPts, float x);

  // ---- Lips and philtrum ---------------------------------------------------------------------
  bool applyLipPlump(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyUpperLipPlump(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyLowerLipPlump(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyMLip(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySmileLip(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyPhiltrumLength(cv::Mat& out, LandmarkList& outPts, float x);

  // ---- Nose ----------------------------------------------------------------------------------
  bool applyNoseSize(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyNoseWings(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyNoseRoot(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyNoseBridge(cv::Mat& out, LandmarkList& outPts, float x);
  bool applyNoseTip(cv::Mat& out, LandmarkList& outPts, float x);

  // ---- Side face: profile and reshaping ------------------------------------------------------
  // Contour table from the side picture's silhouette (8-bit, one channel); on a profile
  // (direction 0 or 2) appends the profile nose tip P134 and chin P135 to the landmarks.
  bool buildProfile(cv::Mat silhouette);
  // Single warps on the calling thread; out and outPts start as copies of the base.
  bool applySideChinLength(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideChinTilt(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideForehead(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideJawline(cv::Mat& out, LandmarkList& outPts, float x);

  // ---- Side face: nose -----------------------------------------------------------------------
  bool applySideStraightNose(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideHookedNose(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideNoseHump(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideColumella(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideNoseHeight(cv::Mat& out, LandmarkList& outPts, float x);
  bool applySideNoseWings(cv::Mat& out, LandmarkList& outPts, float x);

  // ---- Double eyelid -------------------------------------------------------------------------
  // Lifts both upper lids of the base (strength from the iris size) and warps the label map
  // alike; the eyeball keeps its base pixels.
  bool openEyesForDoubleEyelid(cv::Mat& out, cv::Mat& outSegMask, LandmarkList& outPts);
  // Crease mask (0 / 255, the base's size) for the cloud eyelid job; style 0 to 2, height 0 to 10.
  bool makeDoubleEyelidMask(cv::Mat& mask, int style, float height);
  // Paints both creases onto `picture` in place (the local fallback of the cloud job).
  bool pasteDoubleEyelid(cv::Mat& picture, float height, int style);
  // output = the base with `patch` laid into box {x, y, w, h} behind a soft edge. False (output
  // the base) for a box outside the picture, lower than 8 pixels, or a patch that does not fit.
  bool pasteEyelidResult(cv::Mat& output, cv::Mat patch, std::vector<int> box, bool copyPatch);

 private:
  // True when the base holds a picture and a full landmark set; otherwise logs `operation`.
  bool hasFace(const char* operation) const;
  // Both eye size operations share this computation.
  bool scaleEyes(cv::Mat& out, LandmarkList& outPts, float x);
  // The two contour bands of jaw and face slimming.
  bool reshapeContour(cv::Mat& out, LandmarkList& outPts, float x, bool jaw);

  // ---- Analysis state ------------------------------------------------------------------------
  FaceModelSet faceDetector;
  int faceDirection = -1;
  cv::Mat image;
  int width = 0;
  int height = 0;
  LandmarkList landmarks;
  cv::Mat segMask;

  // ---- Retouch layers ------------------------------------------------------------------------
  cv::Mat whiteLayer;
  cv::Mat toneLayerPos;
  cv::Mat toneLayerNeg;
  cv::Mat darkCircleLayer;
  cv::Mat brightenLayer;
  cv::Mat wrinkleLayer;
  cv::Mat brightEyeLayer;
  cv::Mat aegyoSalLayer;
  cv::Mat eyeBagLayer;

  // ---- Region masks --------------------------------------------------------------------------
  cv::Mat darkCircleMask;
  cv::Mat tearTroughMask;
  cv::Mat appleCheekMask;
  cv::Mat chinFillMask;
  cv::Mat philtrumMask;
  cv::Mat eyeBagMask;

  // ---- Side face -----------------------------------------------------------------------------
  ContourTable profile;
};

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
  // computeSegMask follows soon: the parser's memory is made ready meanwhile, on another thread.
  void prepareSegMask() { faceDetector.prepareSegMask(); }
  // The face of the picture computeSegMask will parse, found now on the calling thread: it may
  // run while this engine is used on another thread (it touches only the models and what it
  // finds), but not past the engine's end.
  void findFaceAhead(const cv::Mat& picture) { faceDetector.findFaceAhead(picture); }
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

  // ---- Retouch layers: prepared when a card opens, read by the sliders and brushes ------------
  bool prepareBrightenLayer();
  bool prepareEyeBagLayer();
  // Colours are blue, green, red bytes.
  bool prepareWhiteningLayers(cv::Vec3b white, cv::Vec3b tonePos, cv::Vec3b toneNeg);
  bool prepareWrinkleLayer();
  bool prepareDarkCircleLayer();
  // Also replaces brightenLayer, with what prepareBrightenLayer makes.
  bool prepareBrightEyeLayers();
  bool prepareAegyoSalLayer();

  // ---- Region masks: soft masks from the landmarks, prepared when a card opens ----------------
  bool prepareAppleCheekMask();
  bool prepareChinFillMask();
  bool prepareDarkCircleMask();
  bool prepareEyeBagMask();
  bool prepareTearTroughMask();
  bool preparePhiltrumMask();

  // ---- Blend retouch sliders: the base blended with prepared layers and masks -----------------
  bool applyAppleCheek(cv::Mat& out, float x);
  bool applyChinFill(cv::Mat& out, float x);
  bool applyTearTroughFill(cv::Mat& out, float x);
  bool applyPhiltrumDeepen(cv::Mat& out, float x);
  bool applyDarkCircleRemoval(cv::Mat& out, float x);
  bool applyEyeBagRemoval(cv::Mat& out, float x);
  bool applyBrightEyes(cv::Mat& out, float x);
  bool applyAegyoSal(cv::Mat& out, float x);
  // Smooths the whole base on every call.
  bool applySkinBuffing(cv::Mat& out, float x);
  // Texture of the manual buffing brush: the base smoothed at level trunc(strength / 10 + 1).
  bool prepareBuffingBrushImage(cv::Mat& out, float strength);
  bool applyWhitening(cv::Mat& out, float strength, float tone);
  bool applyColourOverlay(cv::Mat& out, cv::Vec3b colour);
  // One-click removal of the dark spots found on the facial skin.
  bool applyAutoBlemishRemoval(cv::Mat& out);

  // ---- Brushes: one stroke, click or drag on the base -----------------------------------------
  bool brushBigEye(cv::Mat& out, LandmarkList& outPts, float strength, const cv::Point2d& centre,
                   float radius);
  bool brushFaceSlim(cv::Mat& out, LandmarkList& outPts, const cv::Point& from, const cv::Point& to,
                     float radius, float strength);
  // The stroke masks are blurred in place (their pixels are the caller's).
  bool brushBrightEye(cv::Mat& out, cv::Mat& stroke, float strength);
  bool brushDarkCircle(cv::Mat& out, cv::Mat& stroke, float strength);
  // These two change `picture` in place and do not read the base picture.
  bool brushBlemishRemoval(cv::Mat& picture, const cv::Point2d& centre, float radius);
  bool brushWrinkleRemoval(cv::Mat& picture, cv::Mat stroke, int brushSize);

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

  // ---- Retouch helpers -----------------------------------------------------------------------
  // Tests read the prepared layers and masks through it.
  friend class FaceBeautyRetouchProbe;
  // True when the base is a non-empty 8-bit BGR picture; otherwise logs `operation`.
  bool hasPicture(const char* operation) const;
  // The six masked-layer sliders: base moved toward `layer` through `mask`, faded by x * k.
  bool blendMaskedLayer(cv::Mat& out, const cv::Mat& layer, const cv::Mat& mask, float x, float k,
                        const char* operation);
  // The two whole-layer sliders: base faded toward `layer` by x / 100.
  bool blendWholeLayer(cv::Mat& out, const cv::Mat& layer, float x, const char* operation);
  // The two layer brushes along a stroke.
  bool brushLayer(cv::Mat& out, cv::Mat& stroke, float strength, const cv::Mat& layer,
                  double layerScale, const char* operation);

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

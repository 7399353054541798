/*
 * Replaces the picture engine with predictable arithmetic, so tests can check what the program
 * asks of it and what it does with the answers. Each FaceBeautyProcess method first records its
 * name, arguments and, where it has one, an input picture in one list shared by all engine
 * objects. Most results are the stored base picture tinted by the strength, with landmarks shifted
 * to match. Tests call reset, fill in the script, run the program and then read the list. The base
 * picture, landmarks and mask belong to each object and must be set through detectLandmarks or the
 * setters before an operation gives a useful result.
 */
#include "EngineDouble.h"

#include <opencv2/core.hpp>

#include <cmath>
#include <initializer_list>

#include "FaceBeautyProcess.h"

namespace engine_double {
namespace {

// Built on first use, so even an engine with static lifetime can record its construction. The list
// is then complete before that engine is, hence destroyed after it, and the destructor's record
// still finds it.
std::vector<Call>& store() {
  static std::vector<Call> c;
  return c;
}

Script& scriptStore() {
  static Script s;
  return s;
}

// Keeps only the address of the input's pixels, which does not keep them alive: compare it, never
// read through it. The per-channel sum is taken now, so it describes the picture before the
// operation changes it. Float arguments are widened, so 0.1f has to be compared with 0.1f, not
// with 0.1.
void record(const char* name, std::initializer_list<double> args, const cv::Mat* input = nullptr,
            const std::string& text = {}) {
  Call c;
  c.name = name;
  c.args = args;
  if (input != nullptr && !input->empty()) {
    c.input = input->data;
    c.inputSum = cv::sum(*input);
  }
  c.text = text;
  store().push_back(c);
}

// A warp moves every landmark x / 100 pixels to the right, so tests can tell moved lists apart.
void movedLandmarks(const LandmarkList& base, LandmarkList& out, double x) {
  out = base;
  // x = 50 moves (10, 20) to (10.5, 20); a negative x moves it left.
  for (cv::Point2d& p : out) p.x += x / 100.0;
}

}  // namespace

// The live list, not a copy. A further engine call may move its elements, so don't hold a
// reference to one across calls.
std::vector<Call>& calls() { return store(); }

// An engine that outlives this call still adds its destructor entry to the emptied list.
void reset() {
  store().clear();
  scriptStore() = Script();
}

// Read at the moment of each engine call, so a change affects later calls only. reset assigns to
// the same object, so a held reference stays valid.
Script& script() { return scriptStore(); }

std::vector<std::string> callNames() {
  std::vector<std::string> names;
  for (const Call& c : store()) names.push_back(c.name);
  return names;
}

int count(const std::string& name) {
  int n = 0;
  for (const Call& c : store()) n += c.name == name ? 1 : 0;
  return n;
}

// Searches from the newest call and returns a copy that later calls cannot change. With no match
// the result is a default Call, so use count to tell whether the call happened.
Call last(const std::string& name) {
  for (auto it = store().rbegin(); it != store().rend(); ++it) {
    if (it->name == name) return *it;
  }
  return {};
}

cv::Mat tinted(const cv::Mat& base, double x) {
  cv::Mat out;
  if (base.empty()) return out;
  // The sign stays visible: a pixel (100, 100, 100) becomes (120, 120, 100) for x = 20 and (80,
  // 120, 100) for x = -20. On 8-bit pictures the sums are rounded and clipped to 0..255, so x =
  // 0.3 changes nothing.
  cv::add(base, cv::Scalar(x, std::abs(x), 0), out);
  return out;
}

LandmarkList gridLandmarks(int w, int h) {
  LandmarkList pts;
  // Twelve points to a row, spread from 20% to 80% of each side; the last row holds only points
  // 132 and 133. At 1100 x 1100 the step is 60 pixels: point 0 is (220, 220) and point 54 (column
  // 6, row 4) is (580, 460).
  for (int i = 0; i < 134; ++i) {
    pts.emplace_back(w * (0.2 + 0.6 * (i % 12) / 11.0), h * (0.2 + 0.6 * (i / 12) / 11.0));
  }
  return pts;
}

}  // namespace engine_double

using engine_double::movedLandmarks;
using engine_double::record;
using engine_double::tinted;

// ---- Life and base state -------------------------------------------------------------------

FaceBeautyProcess::FaceBeautyProcess() { record("FaceBeautyProcess", {}); }
FaceBeautyProcess::~FaceBeautyProcess() { record("~FaceBeautyProcess", {}); }

bool FaceBeautyProcess::initModels(std::string modelDir) {
  // The folder is only noted as text and never opened; the script decides the outcome.
  record("initModels", {}, nullptr, modelDir);
  return engine_double::script().initModels;
}

bool FaceBeautyProcess::detectLandmarks(cv::Mat picture) {
  record("detectLandmarks", {}, &picture);
  // Picture and size are replaced even when detection then fails, while the landmarks keep their
  // former values.
  image = picture.clone();
  width = image.cols;
  height = image.rows;
  const engine_double::Script& s = engine_double::script();
  if (!s.detectLandmarks || image.empty()) return false;
  // An empty scripted list stands for the default grid, so success with no points cannot be
  // scripted.
  landmarks = s.landmarks.empty() ? engine_double::gridLandmarks(width, height) : s.landmarks;
  return true;
}

bool FaceBeautyProcess::computeSegMask() {
  record("computeSegMask", {});
  const cv::Mat& m = engine_double::script().segMask;
  if (!engine_double::script().computeSegMask) return false;
  // The default mask takes its size from the last picture set, so one must be set first. A
  // scripted mask is used without a size check. On failure the former mask stays.
  segMask = m.empty() ? cv::Mat::zeros(height, width, CV_8UC1) : m.clone();
  return true;
}

int FaceBeautyProcess::getFaceDirection() {
  record("getFaceDirection", {});
  // Stored as well as returned: buildProfile later reads it to decide whether to add points.
  faceDirection = engine_double::script().direction;
  return faceDirection;
}

bool FaceBeautyProcess::levelFace(cv::Mat& picture) {
  record("levelFace", {}, &picture);
  return true;
}

bool FaceBeautyProcess::setImage(cv::Mat picture) {
  record("setImage", {}, &picture);
  // A copy of the pixels, so in-place edits such as brushBlemishRemoval cannot reach the base.
  // Landmarks and mask stay those of the previous picture until they are set too.
  image = picture.clone();
  width = image.cols;
  height = image.rows;
  return true;
}

bool FaceBeautyProcess::setLandmarks(LandmarkList points) {
  // Only the number of points is recorded, not their positions.
  record("setLandmarks", {double(points.size())});
  landmarks = points;
  return true;
}

bool FaceBeautyProcess::setSegMask(cv::Mat mask) {
  record("setSegMask", {}, &mask);
  segMask = mask.clone();
  return true;
}

bool FaceBeautyProcess::getLandmarks(LandmarkList& out) {
  record("getLandmarks", {});
  out = landmarks;
  return true;
}

bool FaceBeautyProcess::getSegMask(cv::Mat& out) {
  record("getSegMask", {});
  out = segMask.clone();
  return true;
}

bool FaceBeautyProcess::getNoseTip(cv::Point2d& out) {
  record("getNoseTip", {});
  // Needs at least 55 points; with fewer, out keeps its value although the result is still true.
  if (landmarks.size() > 54) out = landmarks[54];
  return true;
}

bool FaceBeautyProcess::getELinePoints(cv::Point2d& a, cv::Point2d& b) {
  record("getELinePoints", {});
  // The last two points are the ones buildProfile appends. Without it, they are simply the end of
  // the current list.
  if (landmarks.size() >= 2) {
    a = landmarks[landmarks.size() - 2];
    b = landmarks.back();
  }
  return true;
}

bool FaceBeautyProcess::getJLinePoints(cv::Point2d& a, cv::Point2d& b) {
  record("getJLinePoints", {});
  if (landmarks.size() > 16) {
    a = landmarks[8];
    b = landmarks[16];
  }
  return true;
}

// ---- Reshaping: the base tinted by x, landmarks moved by x / 100 -----------------------------

#define PELMAR_DOUBLE_RESHAPE(op)                                           \
  bool FaceBeautyProcess::op(cv::Mat& out, LandmarkList& outPts, float x) { \
    record(#op, {x});                                                       \
    out = tinted(image, x);                                                 \
    if (x != 0.0f) movedLandmarks(landmarks, outPts, x);                    \
    return true;                                                            \
  }

// At x = 0 these leave outPts untouched, so the caller must not take it for a filled list. Results
// are not stored: each call starts from the same base, and effects add up only if the caller hands
// them back through setImage and setLandmarks.
PELMAR_DOUBLE_RESHAPE(applyBigEyes)
PELMAR_DOUBLE_RESHAPE(applyEyeSize)
PELMAR_DOUBLE_RESHAPE(applyEyeLength)
PELMAR_DOUBLE_RESHAPE(applyInnerEyeCorner)
PELMAR_DOUBLE_RESHAPE(applyOuterEyeCorner)
PELMAR_DOUBLE_RESHAPE(applyEyebrowTail)
PELMAR_DOUBLE_RESHAPE(applyEyebrowWidth)
PELMAR_DOUBLE_RESHAPE(applyTempleReshape)
PELMAR_DOUBLE_RESHAPE(applyJawReshape)
PELMAR_DOUBLE_RESHAPE(applyFaceSlimming)
PELMAR_DOUBLE_RESHAPE(applyChinLength)
PELMAR_DOUBLE_RESHAPE(applyLipPlump)
PELMAR_DOUBLE_RESHAPE(applyUpperLipPlump)
PELMAR_DOUBLE_RESHAPE(applyLowerLipPlump)
PELMAR_DOUBLE_RESHAPE(applyMLip)
PELMAR_DOUBLE_RESHAPE(applySmileLip)
PELMAR_DOUBLE_RESHAPE(applyPhiltrumLength)
PELMAR_DOUBLE_RESHAPE(applyNoseSize)
PELMAR_DOUBLE_RESHAPE(applyNoseWings)
PELMAR_DOUBLE_RESHAPE(applyNoseRoot)
PELMAR_DOUBLE_RESHAPE(applyNoseBridge)
PELMAR_DOUBLE_RESHAPE(applyNoseTip)
#undef PELMAR_DOUBLE_RESHAPE

// Side-face operations set the landmarks in every case.
#define PELMAR_DOUBLE_SIDE(op)                                              \
  bool FaceBeautyProcess::op(cv::Mat& out, LandmarkList& outPts, float x) { \
    record(#op, {x});                                                       \
    out = tinted(image, x);                                                 \
    movedLandmarks(landmarks, outPts, x);                                   \
    return true;                                                            \
  }

PELMAR_DOUBLE_SIDE(applySideChinLength)
PELMAR_DOUBLE_SIDE(applySideChinTilt)
PELMAR_DOUBLE_SIDE(applySideForehead)
PELMAR_DOUBLE_SIDE(applySideJawline)
PELMAR_DOUBLE_SIDE(applySideStraightNose)
PELMAR_DOUBLE_SIDE(applySideHookedNose)
PELMAR_DOUBLE_SIDE(applySideNoseHump)
PELMAR_DOUBLE_SIDE(applySideColumella)
PELMAR_DOUBLE_SIDE(applySideNoseHeight)
PELMAR_DOUBLE_SIDE(applySideNoseWings)
#undef PELMAR_DOUBLE_SIDE

// ---- Layers, masks and blends ----------------------------------------------------------------

#define PELMAR_DOUBLE_PREPARE(op) \
  bool FaceBeautyProcess::op() {  \
    record(#op, {});              \
    return true;                  \
  }

PELMAR_DOUBLE_PREPARE(prepareBrightenLayer)
PELMAR_DOUBLE_PREPARE(prepareEyeBagLayer)
PELMAR_DOUBLE_PREPARE(prepareWrinkleLayer)
PELMAR_DOUBLE_PREPARE(prepareDarkCircleLayer)
PELMAR_DOUBLE_PREPARE(prepareBrightEyeLayers)
PELMAR_DOUBLE_PREPARE(prepareAegyoSalLayer)
PELMAR_DOUBLE_PREPARE(prepareAppleCheekMask)
PELMAR_DOUBLE_PREPARE(prepareChinFillMask)
PELMAR_DOUBLE_PREPARE(prepareDarkCircleMask)
PELMAR_DOUBLE_PREPARE(prepareEyeBagMask)
PELMAR_DOUBLE_PREPARE(prepareTearTroughMask)
PELMAR_DOUBLE_PREPARE(preparePhiltrumMask)
#undef PELMAR_DOUBLE_PREPARE

bool FaceBeautyProcess::prepareWhiteningLayers(cv::Vec3b white, cv::Vec3b tonePos,
                                               cv::Vec3b toneNeg) {
  // Nine values in a row: white at 0 to 2, tonePos at 3 to 5, toneNeg at 6 to 8. The casts are
  // required, since braces reject an implicit integer-to-double conversion.
  record("prepareWhiteningLayers", {double(white[0]), double(white[1]), double(white[2]),
                                    double(tonePos[0]), double(tonePos[1]), double(tonePos[2]),
                                    double(toneNeg[0]), double(toneNeg[1]), double(toneNeg[2])});
  return true;
}

// These give back no landmarks. Like the reshaping group, they start from the base picture and do
// not store the result.
#define PELMAR_DOUBLE_BLEND(op)                       \
  bool FaceBeautyProcess::op(cv::Mat& out, float x) { \
    record(#op, {x});                                 \
    out = tinted(image, x);                           \
    return true;                                      \
  }

PELMAR_DOUBLE_BLEND(applyAppleCheek)
PELMAR_DOUBLE_BLEND(applyChinFill)
PELMAR_DOUBLE_BLEND(applyTearTroughFill)
PELMAR_DOUBLE_BLEND(applyPhiltrumDeepen)
PELMAR_DOUBLE_BLEND(applyDarkCircleRemoval)
PELMAR_DOUBLE_BLEND(applyEyeBagRemoval)
PELMAR_DOUBLE_BLEND(applyBrightEyes)
PELMAR_DOUBLE_BLEND(applyAegyoSal)
PELMAR_DOUBLE_BLEND(applySkinBuffing)
PELMAR_DOUBLE_BLEND(prepareBuffingBrushImage)
#undef PELMAR_DOUBLE_BLEND

bool FaceBeautyProcess::applyWhitening(cv::Mat& out, float strength, float tone) {
  record("applyWhitening", {strength, tone});
  // The tone barely shows in the pixels: strength 20 with tone 400 adds 20.4, which 8-bit values
  // round to 20. Check the tone in the recorded arguments.
  out = tinted(image, strength + tone / 1000.0);
  return true;
}

bool FaceBeautyProcess::applyColourOverlay(cv::Mat& out, cv::Vec3b colour) {
  record("applyColourOverlay", {double(colour[0]), double(colour[1]), double(colour[2])});
  // A plain area of exactly this colour, always 8-bit with three channels.
  out = image.empty() ? cv::Mat() : cv::Mat(image.size(), CV_8UC3, cv::Scalar(colour));
  return true;
}

bool FaceBeautyProcess::applyAutoBlemishRemoval(cv::Mat& out) {
  record("applyAutoBlemishRemoval", {});
  out = tinted(image, 1);
  return true;
}

// ---- Brushes ---------------------------------------------------------------------------------

bool FaceBeautyProcess::brushBigEye(cv::Mat& out, LandmarkList& outPts, float strength,
                                    const cv::Point2d& centre, float radius) {
  // Strength comes first here but last in brushFaceSlim, so the argument index differs between the
  // two.
  record("brushBigEye", {strength, centre.x, centre.y, radius});
  out = tinted(image, strength);
  movedLandmarks(landmarks, outPts, strength);
  return true;
}

bool FaceBeautyProcess::brushFaceSlim(cv::Mat& out, LandmarkList& outPts, const cv::Point& from,
                                      const cv::Point& to, float radius, float strength) {
  record("brushFaceSlim",
         {double(from.x), double(from.y), double(to.x), double(to.y), radius, strength});
  out = tinted(image, strength);
  movedLandmarks(landmarks, outPts, strength);
  return true;
}

bool FaceBeautyProcess::brushBrightEye(cv::Mat& out, cv::Mat& stroke, float strength) {
  // The stroke is recorded but has no influence on the result.
  record("brushBrightEye", {strength}, &stroke);
  out = tinted(image, strength);
  return true;
}

bool FaceBeautyProcess::brushDarkCircle(cv::Mat& out, cv::Mat& stroke, float strength) {
  record("brushDarkCircle", {strength}, &stroke);
  out = tinted(image, strength);
  return true;
}

bool FaceBeautyProcess::brushBlemishRemoval(cv::Mat& picture, const cv::Point2d& centre,
                                            float radius) {
  // The recorded sum predates the change. Other cv::Mat headers that share these pixels see the
  // change too.
  record("brushBlemishRemoval", {centre.x, centre.y, radius}, &picture);
  // As the engine does: in place, in the caller's pixels.
  if (!picture.empty()) cv::add(picture, cv::Scalar(radius, radius, 0), picture);
  return true;
}

bool FaceBeautyProcess::brushWrinkleRemoval(cv::Mat& picture, cv::Mat stroke, int brushSize) {
  record("brushWrinkleRemoval", {double(brushSize)}, &stroke);
  // Gives the caller's header a new buffer, so other headers on the old pixels keep them. It
  // starts from the picture passed in, so two strokes of size 5 add 10.
  picture = tinted(picture, brushSize);
  return true;
}

// ---- Side face and double eyelid -------------------------------------------------------------

bool FaceBeautyProcess::buildProfile(cv::Mat silhouette) {
  record("buildProfile", {}, &silhouette);
  // Appends two points to the stored landmarks, so getFaceDirection has to run first. At 1000 x
  // 800 they are (800, 400) and (700, 720), and the default 134 points become 136. A second call
  // appends two more.
  if (faceDirection == 0 || faceDirection == 2) {
    landmarks.emplace_back(width * 0.8, height * 0.5);
    landmarks.emplace_back(width * 0.7, height * 0.9);
  }
  return true;
}

bool FaceBeautyProcess::openEyesForDoubleEyelid(cv::Mat& out, cv::Mat& outSegMask,
                                                LandmarkList& outPts) {
  record("openEyesForDoubleEyelid", {});
  // The opened eyes are a fixed tint of 2; mask and landmarks come back as unchanged copies.
  out = tinted(image, 2);
  outSegMask = segMask.clone();
  outPts = landmarks;
  return true;
}

bool FaceBeautyProcess::makeDoubleEyelidMask(cv::Mat& mask, int style, float height_) {
  record("makeDoubleEyelidMask", {double(style), height_});
  // height is the stored picture's height, while height_ is the argument. The mask is filled even
  // for a style outside 0 to 2, which is reported only by the result.
  mask = cv::Mat::zeros(height, width, CV_8UC1);
  return style >= 0 && style <= 2;
}

bool FaceBeautyProcess::pasteDoubleEyelid(cv::Mat& picture, float height_, int style) {
  // The argument order is the reverse of makeDoubleEyelidMask: height first, then style.
  record("pasteDoubleEyelid", {height_, double(style)}, &picture);
  picture = tinted(picture, height_);
  return true;
}

bool FaceBeautyProcess::pasteEyelidResult(cv::Mat& output, cv::Mat patch, std::vector<int> box,
                                          bool copyPatch) {
  // Missing box entries are recorded as 0, so a box of the wrong length is still logged before it
  // is refused.
  record("pasteEyelidResult",
         {box.size() > 0 ? double(box[0]) : 0.0, box.size() > 1 ? double(box[1]) : 0.0,
          box.size() > 2 ? double(box[2]) : 0.0, box.size() > 3 ? double(box[3]) : 0.0,
          copyPatch ? 1.0 : 0.0},
         &patch);
  // Set before the checks, so a refused call leaves the caller with a copy of the base picture.
  output = image.clone();
  // Refuses what the engine refuses (a box outside the picture or lower than 8 pixels, a patch
  // that does not fit); lays the patch in without the soft edge.
  if (image.empty() || box.size() != 4) return false;
  // 64-bit values keep the sums below from overflowing: x = 2147483647 with width 10 is refused
  // instead of wrapping to a negative number.
  const long long bx = box[0], by = box[1], bw = box[2], bh = box[3];
  if (bx < 0 || by < 0 || bw <= 0 || bh < 8 || bx + bw > image.cols || by + bh > image.rows) {
    return false;
  }
  const cv::Rect rect(box[0], box[1], box[2], box[3]);
  // copyTo would allocate a new buffer for a patch of another size or type and leave output
  // unchanged. Without copyPatch the patch is ignored and may be empty.
  if (copyPatch && (patch.size() != rect.size() || patch.type() != image.type())) return false;
  if (copyPatch) patch.copyTo(output(rect));
  return true;
}

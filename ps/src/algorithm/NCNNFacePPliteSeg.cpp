// Face parser: head crop, letterbox to the network input, per-pixel argmax, paste back.
#include "NCNNFacePPliteSeg.h"

#include <ncnn/mat.h>
#include <ncnn/net.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Says that the compiler can build the sixteen-lane form; whether the processor can run it is
// asked at run time by haveAvx512.
#define PELMAR_ARGMAX16 1
#endif

namespace nncv {
namespace {

// The position in this list is the part id stored in label maps, and kPalette uses the same order.
// The spellings are lookup keys for partId, so they must stay as they are, odd ones included. Id
// 32, "eye", lies beyond the 32-class network's 0..31 and is reached through the 12-class mapping.
const std::string kPartNames[NCNNFacePPliteSeg::kPartCount] = {
    "background",    "skin",         "cheek", "chin",      "ear",       "helix",    "lobule",
    "bottom_lid",    "pupil",        "iris",  "sclera",    "tear_duct", "top_lid",  "eyebrow",
    "forhead",       "frown",        "hair",  "temple",    "jaw",       "beard",    "inferior_lip",
    "oral comisure", "superior_lip", "teeth", "neck",      "nose",      "ala_nose", "bridge",
    "nose_tip",      "nostril",      "DU26",  "sideburns", "eye"};

const unsigned char kPalette[NCNNFacePPliteSeg::kPartCount][3] = {
    {0, 0, 0},       {255, 255, 255}, {81, 243, 218}, {252, 119, 61},  {192, 237, 215},
    {83, 201, 95},   {96, 126, 4},    {144, 3, 190},  {104, 111, 5},   {156, 226, 149},
    {247, 232, 203}, {218, 159, 173}, {98, 119, 254}, {69, 210, 136},  {212, 92, 44},
    {125, 170, 135}, {120, 88, 54},   {37, 31, 174},  {25, 118, 98},   {77, 10, 58},
    {250, 139, 146}, {19, 245, 33},   {66, 47, 72},   {169, 240, 248}, {164, 113, 99},
    {24, 100, 221},  {6, 247, 155},   {79, 170, 93},  {243, 186, 164}, {230, 27, 157},
    {185, 126, 86},  {167, 235, 42},  {0, 255, 0}};

constexpr int kClasses32 = 32;

// Integer part of a value, as the crop arithmetic truncates toward zero.
int trunc(float v) { return int(v); }

#if defined(PELMAR_ARGMAX16)
bool haveAvx512() {
  // The processor is asked once; later calls, one per argmaxRows, read the stored answer.
  static const bool have = __builtin_cpu_supports("avx512f");
  return have;
}

// One row's classes, sixteen places at a time, each place's best score and class held in
// registers through every class (the row's scores are read once). The same strict ordered
// "greater" as the row-by-row form, so ties and NaN scores go the same way; the last places
// are masked, so every place is computed alike.
__attribute__((target("avx512f"))) void argmaxRow16(const ncnn::Mat& scores, int y, int w,
                                                    unsigned char* out) {
  for (int x = 0; x < w; x += 16) {
    // One mask bit per place still in the row. With w = 20, the step at x = 16 has 4 places left
    // and gets (1 << 4) - 1 = 0xf. Masked loads and the masked store then stay inside the row.
    const __mmask16 lanes = w - x >= 16 ? __mmask16(0xffff) : __mmask16((1u << (w - x)) - 1);
    __m512 best = _mm512_maskz_loadu_ps(lanes, scores.channel(0).row(y) + x);
    __m512i cls = _mm512_setzero_si512();
    for (int k = 1; k < scores.c; ++k) {
      const __m512 v = _mm512_maskz_loadu_ps(lanes, scores.channel(k).row(y) + x);
      // The ordered compare is false when either side is NaN: a NaN in a later class cannot win,
      // and a NaN in class 0 keeps that place at class 0.
      const __mmask16 greater = _mm512_mask_cmp_ps_mask(lanes, v, best, _CMP_GT_OQ);
      best = _mm512_mask_mov_ps(best, greater, v);
      cls = _mm512_mask_mov_epi32(cls, greater, _mm512_set1_epi32(k));
    }
    // Narrows the sixteen 32-bit classes to bytes and writes the masked places, so nothing past
    // out + w is touched.
    _mm512_mask_cvtepi32_storeu_epi8(out + x, lanes, cls);
  }
}
#endif

}  // namespace

NCNNFacePPliteSeg::NCNNFacePPliteSeg(const std::string& paramPath_, const std::string& binPath_,
                                     bool useFp16Storage_, int numThreads_, int inputHeight_,
                                     int inputWidth_)
    : BasicNCNNHandler(paramPath_, binPath_, useFp16Storage_, numThreads_),
      inputHeight(inputHeight_),
      inputWidth(inputWidth_) {
  // Identity mapping: here a class index is already a part id. Class 0 keeps the 0 from the member
  // initialiser.
  for (int k = 1; k < kClasses32; ++k) classIds[k] = static_cast<unsigned char>(k);
  // Runs before the body of a derived constructor, so loading cannot depend on what that body
  // sets, such as scoreClasses.
  NCNNFacePPliteSeg::loadNet();
}

NCNNFacePPliteSeg::~NCNNFacePPliteSeg() = default;

void NCNNFacePPliteSeg::loadNet() { loadNetReporting("NCNNFacePPliteSeg model init failed!"); }

void NCNNFacePPliteSeg::warmUp(int runs) {
  BasicNCNNHandler::warmUp(inputHeight, inputWidth, 3, runs);
}

// id must lie in 0..kPartCount - 1; it is not checked.
const std::string& NCNNFacePPliteSeg::partName(int id) { return kPartNames[id]; }

// An unknown name gives 0, the same answer as "background", so a caller cannot tell the two apart.
int NCNNFacePPliteSeg::partId(const std::string& name) {
  for (int id = 0; id < kPartCount; ++id) {
    if (kPartNames[id] == name) return id;
  }
  return 0;
}

void NCNNFacePPliteSeg::parseFace(const cv::Mat& image, ParsingResult& result,
                                  const FaceRecord& face) {
  const std::vector<cv::Point2f>& points = face.landmarks.points;
  // The extent below starts from points[0], so an empty list has to be refused first.
  if (points.empty()) throw std::invalid_argument("face parser: the face has no landmark points");
  FaceBox head;
  head.x1 = head.x2 = points[0].x;
  head.y1 = head.y2 = points[0].y;
  for (const cv::Point2f& p : points) {
    head.x1 = std::min(head.x1, p.x);
    head.y1 = std::min(head.y1, p.y);
    head.x2 = std::max(head.x2, p.x);
    head.y2 = std::max(head.y2, p.y);
  }
  head.score = 0.f;
  head.labelText = "head";
  head.label = 1;
  // Without this flag parseRegion would take the box as absent and parse the whole picture.
  head.hasBox = true;
  parseRegion(image, result, head);
}

void NCNNFacePPliteSeg::parseRegion(const cv::Mat& image, ParsingResult& result,
                                    const FaceBox& box) {
  // An empty picture leaves result as it was, including anything from an earlier parse.
  if (image.empty()) return;
  if (!box.hasBox) {
    parseImage(image, result);
    return;
  }
  const Crop crop = cropHead(image, box);
  ParsingResult part;
  parseImage(crop.view, part);

  // Pixels outside the crop stay 0, the background id.
  result.labelMap = cv::Mat::zeros(image.rows, image.cols, CV_8UC1);
  // This rectangle must have exactly the size of crop.view. Given another size, copyTo would
  // allocate new memory for the temporary header and leave result's map at zero. For x1 = 85 and
  // x2 = 216 both are 132 columns wide.
  const cv::Rect paste(trunc(crop.box.x1), trunc(crop.box.y1),
                       trunc(crop.box.x2 - crop.box.x1 + 1.f),
                       trunc(crop.box.y2 - crop.box.y1 + 1.f));
  part.labelMap.copyTo(result.labelMap(paste));
  if (colourMaps) {
    result.colourMap = cv::Mat::zeros(image.rows, image.cols, CV_8UC3);
    part.colourMap.copyTo(result.colourMap(paste));
  } else {
    result.colourMap.release();
  }
}

// Builds a square around the box centre with 1.3 times the longer side, then cuts it to the
// picture. Box edges are inclusive, hence the + 1. A box x 100..200, y 120..180 is 101 x 61, so
// side is 131, the centre is (150, 150) and both axes run from 85 to 216.
NCNNFacePPliteSeg::Crop NCNNFacePPliteSeg::cropHead(const cv::Mat& image, const FaceBox& box) {
  const int w = trunc(box.x2 - box.x1 + 1.f);
  const int h = trunc(box.y2 - box.y1 + 1.f);
  const int side = trunc(float(std::max(w, h)) * 1.3f);
  const int cx = trunc(float(w / 2) + box.x1);
  const int cy = trunc(float(h / 2) + box.y1);
  float x1 = float(cx - side / 2);
  float y1 = float(cy - side / 2);
  float x2 = x1 + float(side);
  float y2 = y1 + float(side);
  const float maxX = float(image.cols - 1);
  const float maxY = float(image.rows - 1);
  // Clamping moves each edge by itself, so the crop need not stay square: in a picture 200 wide,
  // 85..216 becomes 85..199. A box wholly off the picture collapses to a strip one pixel wide, not
  // to an empty range.
  x1 = std::clamp(x1, 0.f, maxX);
  x2 = std::clamp(x2, 0.f, maxX);
  y1 = std::clamp(y1, 0.f, maxY);
  y2 = std::clamp(y2, 0.f, maxY);

  Crop crop;
  // cv::Range excludes its end, so 1 is added to the inclusive edge.
  crop.view = image(cv::Range(trunc(y1), trunc(y2 + 1.f)), cv::Range(trunc(x1), trunc(x2 + 1.f)));
  crop.box.x1 = x1;
  crop.box.y1 = y1;
  crop.box.x2 = x2;
  crop.box.y2 = y2;
  crop.box.score = 1.f;
  crop.box.labelText = "head";
  crop.box.label = 1;
  crop.box.hasBox = true;
  return crop;
}

NCNNFacePPliteSeg::Letterboxed NCNNFacePPliteSeg::letterbox(const cv::Mat& image) const {
  const int rows = image.rows;
  const int cols = image.cols;
  // Compares short side with short side and long with long, whatever the orientation. A 1000 x 400
  // picture (width first) for a 512 x 512 input gives min(512 / 400, 512 / 1000) = 0.512, so 512 x
  // 205 after rounding.
  const float s = std::min(float(std::min(inputHeight, inputWidth)) / float(std::min(rows, cols)),
                           float(std::max(inputHeight, inputWidth)) / float(std::max(rows, cols)));
  // A sliver of a picture would scale to nothing; keep at least one pixel.
  const int newWidth = std::max(1, int(double(cols) * double(s) + 0.5));
  const int newHeight = std::max(1, int(double(rows) * double(s) + 0.5));
  cv::Mat resized;
  cv::resize(image, resized, cv::Size(newWidth, newHeight), 0, 0, cv::INTER_LINEAR);

  // The first scale ignores orientation, so a wide picture can still overflow a tall input. For an
  // input 256 wide and 512 high, a 400 x 200 picture becomes 512 x 256 above; s2 = 0.5 then brings
  // it to 256 x 128.
  const float s2 =
      std::min(float(inputWidth) / float(newWidth), float(inputHeight) / float(newHeight));
  // The min keeps rounding from exceeding the input, which would make the padding negative.
  const int u = std::min(inputWidth, int(std::round(float(newWidth) * s2)));
  const int v = std::min(inputHeight, int(std::round(float(newHeight) * s2)));
  if (u != newWidth || v != newHeight) {
    cv::resize(resized, resized, cv::Size(u, v), 0, 0, cv::INTER_LINEAR);
  }
  Letterboxed out;
  out.padW = float(inputWidth - u) * 0.5f;
  out.padH = float(inputHeight - v) * 0.5f;
  // Splits odd padding into whole pixels. With v = 205 of 512, padH is 153.5: top is round(153.4)
  // = 153 and bottom round(153.6) = 154, adding up to 512 again. undoLetterbox repeats this
  // rounding and must be changed together with it.
  const int top = int(std::round(double(out.padH) - 0.1));
  const int bottom = int(std::round(double(out.padH) + 0.1));
  const int left = int(std::round(double(out.padW) - 0.1));
  const int right = int(std::round(double(out.padW) + 0.1));
  cv::copyMakeBorder(resized, out.padded, top, bottom, left, right, cv::BORDER_CONSTANT,
                     cv::Scalar::all(0));
  return out;
}

void NCNNFacePPliteSeg::toInputMat(const cv::Mat& padded, ncnn::Mat& in) {
  cv::Mat sized = padded;
  // letterbox already delivers this size, so the resize serves callers that pass something else.
  if (padded.cols != inputWidth || padded.rows != inputHeight) {
    cv::resize(padded, sized, cv::Size(inputWidth, inputHeight), 0, 0, cv::INTER_LINEAR);
  }
  in = ncnn::Mat::from_pixels(sized.data, ncnn::Mat::PIXEL_BGR2RGB, sized.cols, sized.rows,
                              int(sized.step[0]));
  // Works per channel as (value - mean) * norm, after the swap to RGB, so the first constants
  // belong to red: 255 becomes about 2.25.
  in.substract_mean_normalize(meanValues, normValues);
}

void NCNNFacePPliteSeg::parseImage(const cv::Mat& image, ParsingResult& result) {
  if (image.empty()) return;
  // The conversion to the network input reads three bytes per pixel, so other layouts must stop
  // here.
  if (image.type() != CV_8UC3) throw std::invalid_argument("face parser: not an 8-bit BGR picture");
  const Letterboxed boxed = letterbox(image);
  ncnn::Mat in;
  toInputMat(boxed.padded, in);
  ncnn::Extractor ex = net->create_extractor();
  ex.set_num_threads(numThreads);
  if (ex.input("input.1", in) != 0) throw std::runtime_error("face parser: no input input.1");
#if defined(PELMAR_NCNN_ROW_BANDS)
  // The scores band by band of rows where the runtime makes them so: each band's classes are
  // found while it is in cache, and the scores (12.6 MB at 512 x 512) are never whole.
  cv::Mat classes(inputHeight, inputWidth, CV_8UC1);
  // The callback notes what went wrong and returns -1; the exceptions are thrown after
  // extract_rows has come back, not from inside it.
  std::atomic<int> fault{0};  // 1: unexpected shape, 2: class count
  std::atomic<int> rows{0};
  const int r = ex.extract_rows(outputName(), [&](const ncnn::Mat& band, int y0) {
    // On this path labelsFromScores is not called, so scoreClasses is what makes the class count
    // check fit the network in use.
    if (band.c != scoreClasses) {
      fault = 2;
      return -1;
    }
    // argmaxRows writes without bounds checks, so a band must fit the rows left. With height 512
    // and y0 = 500, a band of 16 rows is refused because 16 > 12.
    if (band.dims != 3 || band.w != inputWidth || band.elemsize != 4 || y0 < 0 || band.h < 1 ||
        band.h > inputHeight - y0) {
      fault = 1;
      return -1;
    }
    argmaxRows(band, y0, classes);
    rows += band.h;
    return 0;
  });
  // classes is allocated without being filled, so a short row total would leave rows holding
  // arbitrary bytes.
  if (r == 0 && fault == 0 && rows != inputHeight) fault = 1;
  // Faults found by the callback are reported before r, since they name the cause more exactly
  // than a failed extraction.
  if (fault == 2) {
    throw std::runtime_error("face parser: expected " + std::to_string(scoreClasses) + " classes");
  }
  if (fault == 1) throw std::runtime_error("face parser: output of unexpected shape");
  if (r != 0) {
    throw std::runtime_error(std::string("face parser: cannot compute output ") + outputName());
  }
  // labelsFromClasses just adds names, so those of an earlier parse must go first.
  result.classNames.clear();
  labelsFromClasses(classes, result);
#else
  ncnn::Mat scores;
  if (ex.extract(outputName(), scores) != 0 || scores.empty()) {
    throw std::runtime_error(std::string("face parser: cannot compute output ") + outputName());
  }
  // Virtual: the derived form checks for its own number of classes here.
  labelsFromScores(image, scores, result);
#endif
  // Must come last: until here the label map has the network's size and includes the padding.
  undoLetterbox(image, boxed.padW, boxed.padH, result);
}

cv::Mat NCNNFacePPliteSeg::argmaxClasses(const ncnn::Mat& scores) const {
  // An element size of 4 is one unpacked 32-bit float per value, which is how the argmax reads the
  // rows.
  if (scores.w != inputWidth || scores.h != inputHeight || scores.c < 1 || scores.elemsize != 4) {
    throw std::runtime_error("face parser: output of unexpected shape");
  }
  cv::Mat classes(inputHeight, inputWidth, CV_8UC1);
  argmaxRows(scores, 0, classes);
  return classes;
}

// The caller guarantees that classes is 8-bit, at least scores.w wide, and has the rows y0..y0 +
// scores.h - 1. Classes are stored as bytes, so there may be no more than 256.
void NCNNFacePPliteSeg::argmaxRows(const ncnn::Mat& scores, int y0, cv::Mat& classes) const {
  const int w = scores.w;
#if defined(PELMAR_ARGMAX16)
  if (haveAvx512()) {
    for (int y = 0; y < scores.h; ++y) argmaxRow16(scores, y, w, classes.ptr(y0 + y));
    return;
  }
#endif
  // Elsewhere row by row, every class in turn: the row's best scores and classes stay in the
  // first-level cache. Four lanes at a time where the processor has them; the compare is the
  // same ordered "greater" either way (false for a NaN), so the classes are the same bits.
  std::vector<float> best(static_cast<size_t>(w));
  std::vector<int32_t> bestClass(static_cast<size_t>(w));
  float* b = best.data();
  int32_t* c = bestClass.data();
  for (int y = 0; y < scores.h; ++y) {
    const float* first = scores.channel(0).row(y);
    // Class 0 is the starting best, so the loop over classes begins at 1. Scores 0.2, 0.7, 0.7 end
    // as class 1: the second 0.7 is not strictly greater.
    std::copy(first, first + w, b);
    std::fill(c, c + w, 0);
    for (int k = 1; k < scores.c; ++k) {
      const float* s = scores.channel(k).row(y);
      int x = 0;
#if defined(__SSE2__)
      const __m128i kLanes = _mm_set1_epi32(k);
      // Takes whole groups of four and leaves the rest to the plain loop: with w = 10, places 0..7
      // go here and 8 and 9 below.
      for (; x + 4 <= w; x += 4) {
        const __m128 v = _mm_loadu_ps(s + x);
        const __m128 o = _mm_loadu_ps(b + x);
        const __m128 greater = _mm_cmpgt_ps(v, o);
        // SSE2 has no blend instruction, so the all-ones or all-zeros compare mask picks v where
        // it is greater and the old best elsewhere. The class update below uses the same mask,
        // which keeps score and class in step.
        _mm_storeu_ps(b + x, _mm_or_ps(_mm_and_ps(greater, v), _mm_andnot_ps(greater, o)));
        const __m128i g = _mm_castps_si128(greater);
        const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + x),
                         _mm_or_si128(_mm_and_si128(g, kLanes), _mm_andnot_si128(g, was)));
      }
#endif
      for (; x < w; ++x) {
        // Strictly greater: ties stay with the lower class.
        if (s[x] > b[x]) {
          b[x] = s[x];
          c[x] = int32_t(k);
        }
      }
    }
    unsigned char* out = classes.ptr<unsigned char>(y0 + y);
    for (int x = 0; x < w; ++x) out[x] = static_cast<unsigned char>(c[x]);
  }
}

void NCNNFacePPliteSeg::labelsFromClasses(const cv::Mat& classes, ParsingResult& result) const {
  bool seen[256] = {};
  result.labelMap.create(classes.size(), CV_8UC1);
  for (int y = 0; y < classes.rows; ++y) {
    const unsigned char* c = classes.ptr<unsigned char>(y);
    unsigned char* l = result.labelMap.ptr<unsigned char>(y);
    for (int x = 0; x < classes.cols; ++x) {
      // Notes the classes that occur while the labels are written, so the names need no second
      // pass over the pixels.
      seen[c[x]] = true;
      l[x] = classIds[c[x]];
    }
  }
  // Class 0 gets no entry. The keys are the network's class indices, not the ids in the label map:
  // in the 12-class form "eye" has key 2 while its pixels hold 32.
  for (int k = 1; k < scoreClasses && k < 256; ++k) {
    if (seen[k]) result.classNames[k] = kPartNames[classIds[k]];
  }
}

void NCNNFacePPliteSeg::labelsFromScores(const cv::Mat& /*image*/, const ncnn::Mat& scores,
                                         ParsingResult& result) {
  // argmaxClasses accepts any count from 1 up, so the exact number has to be checked here.
  if (scores.c != kClasses32) throw std::runtime_error("face parser: expected 32 classes");
  result.classNames.clear();
  labelsFromClasses(argmaxClasses(scores), result);
}

void NCNNFacePPliteSeg::undoLetterbox(const cv::Mat& image, float padW, float padH,
                                      ParsingResult& result) const {
  // The same rounding as in letterbox, so the cut matches the borders added there: padH = 153.5 at
  // height 512 gives rows 153..357, the 205 rows of the picture.
  const int top = int(std::round(double(padH) - 0.1));
  const int bottom = inputHeight - int(std::round(double(padH) + 0.1));
  const int left = int(std::round(double(padW) - 0.1));
  const int right = inputWidth - int(std::round(double(padW) + 0.1));
  cv::Mat region = result.labelMap(cv::Range(top, bottom), cv::Range(left, right));
  if (region.rows != image.rows || region.cols != image.cols) {
    // Nearest neighbour, because ids are names and not amounts: averaging 7 and 13 would give 10,
    // an unrelated part. region still holds the old pixels while labelMap receives its new ones.
    cv::resize(region, result.labelMap, image.size(), 0, 0, cv::INTER_NEAREST);
  } else {
    // region is a view into the padded map; the clone gives the result pixels of its own without
    // the borders.
    result.labelMap = region.clone();
  }
  if (colourMaps) {
    result.colourMap = colourise(result.labelMap);
  } else {
    // Drops a map left in a reused result, which would no longer match the new labels.
    result.colourMap.release();
  }
}

cv::Mat NCNNFacePPliteSeg::colourise(const cv::Mat& labelMap) {
  cv::Mat colour(labelMap.size(), CV_8UC3);
  for (int y = 0; y < labelMap.rows; ++y) {
    const unsigned char* l = labelMap.ptr<unsigned char>(y);
    unsigned char* c = colour.ptr<unsigned char>(y);
    for (int x = 0; x < labelMap.cols; ++x) {
      // Ids outside the palette are painted as id 0, which keeps the lookup inside the table for
      // arbitrary 8-bit maps.
      const unsigned char* p = kPalette[l[x] < kPartCount ? l[x] : 0];
      c[3 * x] = p[0];
      c[3 * x + 1] = p[1];
      c[3 * x + 2] = p[2];
    }
  }
  return colour;
}

NCNNFace12PPliteSeg::NCNNFace12PPliteSeg(const std::string& paramPath_, const std::string& binPath_,
                                         bool useFp16Storage_, int numThreads_, int inputHeight_,
                                         int inputWidth_)
    : NCNNFacePPliteSeg(paramPath_, binPath_, useFp16Storage_, numThreads_, inputHeight_,
                        inputWidth_),
      modelClassNames{"background", "skin", "eye",          "pupil", "bottom_lid",   "top_lid",
                      "eyebrow",    "hair", "superior_lip", "teeth", "inferior_lip", "nose"} {
  // The base constructor has already loaded the net and set the 32-class values; this body
  // replaces the count and the ids of classes 1..11.
  scoreClasses = kClassCount;
  for (int k = 1; k < kClassCount; ++k) {
    // Maps by name, so "superior_lip", class 8 here, is written as id 22. A name missing from
    // kPartNames would become 0 and merge with the background.
    classIds[k] = static_cast<unsigned char>(std::min(partId(modelClassNames[k]), 255));
  }
}

NCNNFace12PPliteSeg::~NCNNFace12PPliteSeg() = default;

void NCNNFace12PPliteSeg::parseImage(const cv::Mat& image, ParsingResult& result) {
  // The steps are the same for both networks; the differences come from outputName, scoreClasses,
  // classIds and labelsFromScores.
  NCNNFacePPliteSeg::parseImage(image, result);
}

void NCNNFace12PPliteSeg::labelsFromScores(const cv::Mat& /*image*/, const ncnn::Mat& scores,
                                           ParsingResult& result) {
  // Twelve classes are required because modelClassNames and the id mapping cover exactly those.
  if (scores.c != kClassCount) throw std::runtime_error("face parser: expected 12 classes");
  result.classNames.clear();
  labelsFromClasses(argmaxClasses(scores), result);
}

}  // namespace nncv

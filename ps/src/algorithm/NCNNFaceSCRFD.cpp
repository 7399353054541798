// SCRFD face detector: letterbox, anchor decoding over three strides, greedy suppression.
#include "NCNNFaceSCRFD.h"

#include <ncnn/mat.h>
#include <ncnn/net.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace nncv {
namespace {

constexpr int kMaxProposalsPerStride = 30000;

// The strict comparison is the ordering std::sort requires; faces with equal scores may come out
// in either order.
bool byDescendingScore(const FaceRecord& a, const FaceRecord& b) {
  return a.box.score > b.box.score;
}

// A failed extraction or an empty Mat becomes an exception here, so the decoding code can take row
// pointers without checking again.
ncnn::Mat extractOutput(ncnn::Extractor& ex, const char* name) {
  ncnn::Mat out;
  if (ex.extract(name, out) != 0 || out.empty()) {
    throw std::runtime_error(std::string("face detector: cannot compute output ") + name);
  }
  return out;
}

}  // namespace

NCNNFaceSCRFD::NCNNFaceSCRFD(const std::string& paramPath_, const std::string& binPath_,
                             bool useFp16Storage_, int numThreads_, int inputHeight_,
                             int inputWidth_)
    : BasicNCNNHandler(paramPath_, binPath_, useFp16Storage_, numThreads_),
      inputHeight(inputHeight_),
      inputWidth(inputWidth_) {
  // The order matters: the output names exist only once the net is loaded, and the anchor grid is
  // built from the strides and anchor count that readOutputLayout settles.
  NCNNFaceSCRFD::loadNet();
  readOutputLayout();
  // Built once here, not on the first picture: detections may run on two threads at once.
  buildAnchorCentres();
}

NCNNFaceSCRFD::~NCNNFaceSCRFD() = default;

void NCNNFaceSCRFD::loadNet() { loadNetReporting("NCNNFaceSCRFD model init failed!"); }

void NCNNFaceSCRFD::readOutputLayout() {
  numOutputs = int(net->output_names().size());
  // Six outputs are a score and a box blob for each of three strides; nine add a landmark blob per
  // stride. Any other count keeps the member defaults, which means no key points.
  if (numOutputs == 6 || numOutputs == 9) {
    useKeyPoints = numOutputs == 9;
    numAnchors = 2;
    strides = {8, 16, 32};
  }
}

void NCNNFaceSCRFD::warmUp(int runs) { BasicNCNNHandler::warmUp(inputHeight, inputWidth, 3, runs); }

cv::Mat NCNNFaceSCRFD::letterbox(const cv::Mat& image, LetterboxParams& params) const {
  cv::Mat canvas(inputHeight, inputWidth, CV_8UC3, cv::Scalar::all(0));
  // The smaller ratio lets both sides fit. A 1280x720 picture on a 640x640 input gives min(0.5,
  // 0.889) = 0.5, so it becomes 640x360 with dw = 0 and dh = 140.
  const float ratio =
      std::min(float(inputWidth) / float(image.cols), float(inputHeight) / float(image.rows));
  // A sliver of a picture would scale to nothing; keep at least one pixel.
  const int newWidth = std::clamp(int(float(image.cols) * ratio), 1, inputWidth);
  const int newHeight = std::clamp(int(float(image.rows) * ratio), 1, inputHeight);
  cv::Mat resized;
  cv::resize(image, resized, cv::Size(newWidth, newHeight), 0, 0, cv::INTER_LINEAR);
  params.ratio = ratio;
  // Integer halving puts the odd pixel of padding on the right or bottom. decodeStride subtracts
  // these same offsets, so the two must stay in step.
  params.dw = (inputWidth - newWidth) / 2;
  params.dh = (inputHeight - newHeight) / 2;
  // The region is a view into the canvas, and copyTo writes through it because size and type
  // match; the rest stays black.
  resized.copyTo(canvas(cv::Rect(params.dw, params.dh, newWidth, newHeight)));
  return canvas;
}

void NCNNFaceSCRFD::toInputMat(const cv::Mat& canvas, ncnn::Mat& in) {
  in = ncnn::Mat::from_pixels(canvas.data, ncnn::Mat::PIXEL_BGR2RGB, canvas.cols, canvas.rows,
                              int(canvas.step[0]));
  // Maps bytes 0..255 to about -0.996..0.996, since (255 - 127.5) / 128 = 0.996.
  in.substract_mean_normalize(meanValues, normValues);
}

// The list order must equal the row order of the network outputs, because decodeStride pairs them
// by index alone: row by row, then column, then the anchors of one cell side by side. A 640x640
// input at stride 8 gives 80 * 80 * 2 = 12800 entries, and entry 163 is the second anchor of cell
// (1, 1).
void NCNNFaceSCRFD::buildAnchorCentres() {
  for (int s : strides) {
    std::vector<AnchorCentre>& list = anchorCentres[s];
    list.clear();
    const int gw = inputWidth / s;
    const int gh = inputHeight / s;
    list.reserve(size_t(gw) * gh * numAnchors);
    for (int i = 0; i < gh; ++i) {
      for (int j = 0; j < gw; ++j) {
        for (int k = 0; k < numAnchors; ++k) list.push_back({float(j), float(i), float(s)});
      }
    }
  }
}

void NCNNFaceSCRFD::detectFaces(const cv::Mat& image, std::vector<FaceRecord>& out,
                                float scoreThreshold, float iouThreshold, unsigned int topK) {
  // An empty picture is not an error: `out` is left as it was, including faces from earlier calls.
  if (image.data == nullptr || image.empty() || image.dims == 0) return;
  if (image.type() != CV_8UC3)
    throw std::invalid_argument("face detector: not an 8-bit BGR picture");
  LetterboxParams params;
  const cv::Mat canvas = letterbox(image, params);
  ncnn::Mat in;
  toInputMat(canvas, in);

  ncnn::Extractor ex = net->create_extractor();
  ex.set_num_threads(numThreads);
  if (ex.input("input.1", in) != 0) throw std::runtime_error("face detector: no input input.1");

  std::vector<FaceRecord> proposals;
  generateProposals(ex, params, float(image.cols), float(image.rows), scoreThreshold, proposals);
  // suppress relies on this order, and decodeStride sorts only when its cap is exceeded.
  std::sort(proposals.begin(), proposals.end(), byDescendingScore);
  suppress(proposals, out, iouThreshold, topK);
}

// All three strides append to one list, so their faces compete in the same suppression. Without
// key points the landmark Mats stay empty and a null pointer tells decodeStride to skip them.
void NCNNFaceSCRFD::generateProposals(ncnn::Extractor& ex, const LetterboxParams& params,
                                      float width, float height, float scoreThreshold,
                                      std::vector<FaceRecord>& proposals) {
  const ncnn::Mat score8 = extractOutput(ex, "score_8");
  const ncnn::Mat score16 = extractOutput(ex, "score_16");
  const ncnn::Mat score32 = extractOutput(ex, "score_32");
  const ncnn::Mat bbox8 = extractOutput(ex, "bbox_8");
  const ncnn::Mat bbox16 = extractOutput(ex, "bbox_16");
  const ncnn::Mat bbox32 = extractOutput(ex, "bbox_32");
  ncnn::Mat kps8, kps16, kps32;
  if (useKeyPoints) {
    kps8 = extractOutput(ex, "kps_8");
    kps16 = extractOutput(ex, "kps_16");
    kps32 = extractOutput(ex, "kps_32");
  }
  decodeStride(score8, bbox8, useKeyPoints ? &kps8 : nullptr, 8, params, width, height,
               scoreThreshold, proposals);
  decodeStride(score16, bbox16, useKeyPoints ? &kps16 : nullptr, 16, params, width, height,
               scoreThreshold, proposals);
  decodeStride(score32, bbox32, useKeyPoints ? &kps32 : nullptr, 32, params, width, height,
               scoreThreshold, proposals);
}

void NCNNFaceSCRFD::decodeStride(const ncnn::Mat& scores, const ncnn::Mat& boxes,
                                 const ncnn::Mat* keyPoints, int stride,
                                 const LetterboxParams& params, float width, float height,
                                 float scoreThreshold, std::vector<FaceRecord>& proposals) const {
  // Gives 1000, 2000 and 4000 for strides 8, 16 and 32. The cap applies to the shared list, so
  // proposals of the earlier strides count towards it.
  const size_t cap = size_t(std::max(1000, (stride / 8) * 1000));
  const int rows = scores.h;
  // Rows are read by index: a network whose outputs disagree must not be read past their end.
  if (boxes.w < 4 || boxes.h < rows || (keyPoints && (keyPoints->w < 10 || keyPoints->h < rows))) {
    throw std::runtime_error("face detector: outputs of stride " + std::to_string(stride) +
                             " disagree in shape");
  }
  const std::vector<AnchorCentre>& anchors = anchorCentres.at(stride);
  const float s = float(stride);
  int count = 0;
  for (int r = 0; r < rows; ++r) {
    const float score = scores.row(r)[0];
    if (score < scoreThreshold) continue;
    const AnchorCentre& a = anchors.at(size_t(r));
    const float* d = boxes.row(r);
    FaceRecord rec;
    // The outputs are distances from the centre to the left, top, right and bottom edges, in
    // stride units. Undoing the letterbox means scaling by the stride, removing the padding, then
    // dividing by the ratio: with cy = 30, d[1] = 2.5, stride 8, dh = 140 and ratio 0.5, y1 = (220
    // - 140) / 0.5 = 160.
    rec.box.x1 = std::max(0.f, ((a.cx - d[0]) * s - float(params.dw)) / params.ratio);
    rec.box.y1 = std::max(0.f, ((a.cy - d[1]) * s - float(params.dh)) / params.ratio);
    rec.box.x2 = std::min(width, ((a.cx + d[2]) * s - float(params.dw)) / params.ratio);
    rec.box.y2 = std::min(height, ((a.cy + d[3]) * s - float(params.dh)) / params.ratio);
    rec.box.score = score;
    rec.box.labelText = "face";
    rec.box.label = 1;
    rec.box.hasBox = true;
    if (keyPoints) {
      const float* k = keyPoints->row(r);
      // Five x, y pairs fill ten columns, which is why the shape check asks for a width of at
      // least 10.
      for (int p = 0; p < 5; ++p) {
        const float x = ((a.cx + k[2 * p]) * s - float(params.dw)) / params.ratio;
        const float y = ((a.cy + k[2 * p + 1]) * s - float(params.dh)) / params.ratio;
        rec.landmarks.points.emplace_back(std::clamp(x, 0.f, width), std::clamp(y, 0.f, height));
      }
    }
    proposals.push_back(std::move(rec));
    if (++count > kMaxProposalsPerStride) break;
  }
  if (proposals.size() > cap) {
    // Sorting first makes the resize drop the weakest proposals, whichever stride they came from.
    std::sort(proposals.begin(), proposals.end(), byDescendingScore);
    proposals.resize(cap);
  }
}

float NCNNFaceSCRFD::intersectionOverUnion(const FaceBox& a, const FaceBox& b) {
  // Counting both edges, a span from 0 to 9 is 10 wide; boxes ending at 9 and starting at 10 give
  // 0 and count as disjoint.
  const float innerWidth = std::min(a.x2, b.x2) - std::max(a.x1, b.x1) + 1.f;
  const float innerHeight = std::min(a.y2, b.y2) - std::max(a.y1, b.y1) + 1.f;
  // This min() is the smallest positive normal float, so disjoint boxes score just above 0, not
  // exactly 0.
  if (innerWidth <= 0.f || innerHeight <= 0.f) return std::numeric_limits<float>::min();
  const float inner = innerWidth * innerHeight;
  return inner / (std::abs(a.area()) + std::abs(b.area()) - inner);
}

void NCNNFaceSCRFD::suppress(const std::vector<FaceRecord>& sorted, std::vector<FaceRecord>& out,
                             float iouThreshold, unsigned int topK) {
  std::vector<bool> marked(sorted.size(), false);
  unsigned int kept = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (marked[i]) continue;
    marked[i] = true;
    for (size_t j = i + 1; j < sorted.size(); ++j) {
      // Only kept faces reach this loop as i, so a face that was itself suppressed cannot remove
      // others.
      if (!marked[j] && intersectionOverUnion(sorted[i].box, sorted[j].box) > iouThreshold) {
        marked[j] = true;
      }
    }
    out.push_back(sorted[i]);
    // Tested after the increment, so a topK of 0 does not match the first face and acts as no
    // limit.
    if (++kept == topK) break;
  }
}

}  // namespace nncv

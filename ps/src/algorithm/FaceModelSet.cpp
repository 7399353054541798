// The face model set: loading the three models and the largest-face analysis.
#include "FaceModelSet.h"

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>

#include <ncnn/allocator.h>

#include "MMRTMFaceLandmark.h"
#include "NCNNFacePPliteSeg.h"
#include "NCNNFaceSCRFD.h"

namespace {

constexpr unsigned int kMaxFaces = 100;

bool isEmpty(const cv::Mat& image) { return image.data == nullptr || image.empty(); }

// Runs `body` and turns every exception into a logged false.
template <typename Body>
bool guarded(Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    LOG(ERROR) << e.what();
  } catch (...) {
    LOG(ERROR) << "Unknown/internal exception happened.";
  }
  return false;
}

// Mixes n bytes into a 64-bit hash of four independent lanes: one pass over the pixels, far
// cheaper than the detector and landmark runs a match saves.
void hashBytes(const unsigned char* p, size_t n, uint64_t lanes[4]) {
  const uint64_t kMul = 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int l = 0; l < 4; l++) {
      uint64_t w;
      std::memcpy(&w, p + i + 8 * l, 8);
      lanes[l] = (lanes[l] ^ w) * kMul;
      lanes[l] ^= lanes[l] >> 29;
    }
  for (; i < n; i++) lanes[0] = (lanes[0] ^ p[i]) * kMul;
}

}  // namespace

// At the end of a scope that ran the models: the runtime keeps its freed blobs for the next
// forward, which here comes with the next picture, minutes later perhaps; the parser's alone
// come to tens of megabytes. Given back, the next analysis pays for fresh pages, unless
// prepareSegMask had them made beforehand.
struct RuntimeMemoryGivenBack {
  FaceModelSet& set;
  bool remember;
  RuntimeMemoryGivenBack(FaceModelSet& s, bool r) : set(s), remember(r) {}
  RuntimeMemoryGivenBack(const RuntimeMemoryGivenBack&) = delete;
  RuntimeMemoryGivenBack& operator=(const RuntimeMemoryGivenBack&) = delete;
  ~RuntimeMemoryGivenBack() { set.giveRuntimeMemoryBack(remember); }
};

FaceModelSet::PictureKey FaceModelSet::keyOf(const cv::Mat& image) {
  PictureKey k;
  k.rows = image.rows;
  k.cols = image.cols;
  k.type = image.type();
  uint64_t lanes[4] = {1, 2, 3, 4};
  const size_t rowBytes = size_t(image.cols) * image.elemSize();
  for (int y = 0; y < image.rows; y++) hashBytes(image.ptr(y), rowBytes, lanes);
  k.hash = lanes[0] ^ (lanes[1] * 31) ^ (lanes[2] * 961) ^ (lanes[3] * 29791);
  return k;
}

FaceModelSet::FaceModelSet() = default;

// Members go in reverse order: the path strings, then parser, landmark model and detector.
FaceModelSet::~FaceModelSet() {
  // Blocks made for a mask that was never asked for go back with the set.
  if (reserved) giveRuntimeMemoryBack(false);
}

// Blocks for the parser's next forward, taken one at a time by whichever thread comes free; a
// block joins the runtime's idle ones once its pages are written (or at once, unwritten, when
// no forward will take it).
struct FaceModelSet::Reserve {
  struct Block {
    char* data;
    size_t size;
  };
  std::vector<Block> blocks;
  std::atomic<size_t> next{0};

  void take(bool write) {
    for (size_t i; (i = next.fetch_add(1)) < blocks.size();) {
      const Block& b = blocks[i];
      if (write)
        for (size_t at = 0; at < b.size; at += 4096) b.data[at] = 0;
      ncnn::fastFree(b.data);
    }
  }
};

void FaceModelSet::waitForReserve(bool write) {
  if (reserveBlocks) reserveBlocks->take(write);
  for (std::thread& t : reserve)
    if (t.joinable()) t.join();
  reserve.clear();
  reserveBlocks.reset();
}

void FaceModelSet::giveRuntimeMemoryBack(bool remember) {
  waitForReserve(false);
#if defined(PELMAR_NCNN_IDLE_BLOCKS)
  std::vector<size_t> sizes;
  remember = remember && !reserved;
  ncnn::release_idle_blocks(0, remember ? &sizes : nullptr);
  if (remember) analysisBlocks = std::move(sizes);
  reserved = false;
#else
  (void)remember;
#endif
}

void FaceModelSet::prepareSegMask() {
#if defined(PELMAR_NCNN_IDLE_BLOCKS)
  if (reserved || analysisBlocks.empty() || !parser) return;
  // Made here, so that they come from the same heap as the forward's own; written on several
  // threads, as a fresh page costs the system more to find than to fill, and they find them
  // side by side. On a host that has taken given-back pages away, each costs many times as much
  // (96 MB took 123 ms on one thread a few seconds after they went back, 84 ms on three, 45 ms
  // on six): the mask's call, which would otherwise wait, writes with them.
  const int threads = std::clamp(int(std::thread::hardware_concurrency()) / 2, 2, 6);
  auto work = std::make_shared<Reserve>();
  const std::vector<void*> made = ncnn::fresh_blocks(analysisBlocks);
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i]) work->blocks.push_back({static_cast<char*>(made[i]), analysisBlocks[i]});
  reserved = true;
  reserveBlocks = work;
  try {
    reserve.reserve(size_t(threads));
    while (reserve.size() < size_t(threads)) reserve.emplace_back([work] { work->take(true); });
  } catch (const std::exception& e) {
    // Fewer threads to spare: the mask's call writes what they leave.
    LOG(WARNING) << "blocks for the parser written ahead on " << reserve.size()
                 << " threads only: " << e.what();
  }
#endif
}

bool FaceModelSet::init(std::string modelDir) {
  detectorParamPath = modelDir + "/scrfd/scrfd_500m_bnkps_shape320x320.opt.param";
  detectorBinPath = modelDir + "/scrfd/scrfd_500m_bnkps_shape320x320.opt.bin";
  landmarkModelDir = modelDir + "/rtmpose-m-ort-lapa134";
  parserParamPath = modelDir + "/pplitesegt12/face12_seg_pplitesegb-opt.param";
  parserBinPath = modelDir + "/pplitesegt12/face12_seg_pplitesegb-opt.bin";
  haveLast = false;  // new models: nothing earlier holds
  {
    std::lock_guard<std::mutex> lock(aheadMutex);
    haveAhead = false;
    aheadRecords.clear();
  }
  const RuntimeMemoryGivenBack givenBack(*this, true);  // the warm-ups' blobs
  return guarded([&] {
    detector = std::make_unique<nncv::NCNNFaceSCRFD>(detectorParamPath, detectorBinPath,
                                                     detectorUseFp16, detectorThreads,
                                                     detectorInputHeight, detectorInputWidth);
    landmarker = std::make_unique<MMRTMFaceLandmark>(landmarkModelDir, landmarkInputHeight,
                                                     landmarkInputWidth);
    parser = std::make_unique<nncv::NCNNFace12PPliteSeg>(parserParamPath, parserBinPath,
                                                         parserUseFp16, parserThreads,
                                                         parserInputHeight, parserInputWidth);
    parser->setColourMaps(false);  // only the labels are kept
    detector->warmUp(warmUpRuns);
    landmarker->warmUp(warmUpRuns);
    parser->warmUp(warmUpRuns);
    return true;
  });
}

bool FaceModelSet::findLargestFace(const cv::Mat& image, std::vector<FaceRecord>& results,
                                   bool logMiss) {
  std::vector<FaceRecord> faces;
  detector->detectFaces(image, faces, scoreThreshold, iouThreshold, kMaxFaces);
  if (faces.empty()) {
    if (logMiss) LOG(ERROR) << "No face be detected (" << faces.size() << ") .";
    return false;
  }
  size_t largest = 0;
  for (size_t i = 1; i < faces.size(); ++i) {
    if (std::abs(faces[i].box.area()) > std::abs(faces[largest].box.area())) largest = i;
  }
  landmarker->predictLandmarks(image, {faces[largest]}, results);
  return !results.empty();
}

bool FaceModelSet::largestFaceRecords(const cv::Mat& image, std::vector<FaceRecord>& results) {
  // Only successes are kept, so that a failing picture fails (and logs why) every time.
  const PictureKey key = keyOf(image);
  if (haveLast && key == lastKey) {
    results = lastRecords;
    return true;
  }
  haveLast = false;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(aheadMutex);
    if (haveAhead && aheadKey == key) {
      results = std::move(aheadRecords);
      haveAhead = false;
      found = true;
    }
  }
  if (!found && !findLargestFace(image, results, true)) return false;
  lastKey = key;
  lastRecords = results;
  haveLast = true;
  return true;
}

void FaceModelSet::findFaceAhead(const cv::Mat& image) {
  // Quiet when there is nothing to do: the mask's own call says why.
  if (isEmpty(image) || !detector || !landmarker || !parser) return;
  guarded([&] {
    const PictureKey key = keyOf(image);
    std::vector<FaceRecord> records;
    if (!findLargestFace(image, records, false)) return false;
    std::lock_guard<std::mutex> lock(aheadMutex);
    aheadKey = key;
    aheadRecords = std::move(records);
    haveAhead = true;
    return true;
  });
}

bool FaceModelSet::readyFor(const cv::Mat& image) const {
  if (isEmpty(image)) {
    LOG(ERROR) << " image is empty!";
    return false;
  }
  if (!detector || !landmarker || !parser) {
    LOG(ERROR) << "face models not loaded";
    return false;
  }
  return true;
}

bool FaceModelSet::getLargestFaceLandmarks(cv::Mat image, std::vector<cv::Point2d>& out) {
  if (!readyFor(image)) return false;
  const RuntimeMemoryGivenBack givenBack(*this, false);
  return guarded([&] {
    std::vector<FaceRecord> results;
    if (!largestFaceRecords(image, results)) return false;
    out.clear();
    for (const cv::Point2f& p : results.front().landmarks.points) out.emplace_back(p.x, p.y);
    return true;
  });
}

bool FaceModelSet::getSegMaskNcnn(cv::Mat image, cv::Mat& out) {
  if (!readyFor(image)) return false;
  const RuntimeMemoryGivenBack givenBack(*this, true);
  return guarded([&] {
    std::vector<FaceRecord> results;
    if (!largestFaceRecords(image, results)) return false;
    waitForReserve(true);
    ParsingResult parsed;
    parser->parseFace(image, parsed, results.front());
    // The parse's own map, of the picture's size: a copy would be the same.
    out = parsed.labelMap;
    return true;
  });
}

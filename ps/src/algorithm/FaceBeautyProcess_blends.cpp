// Blend retouch sliders: each move blends prepared layers and masks with the base, so nothing
// accumulates between moves. Skin buffing is the exception that smooths on every call.
#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "FaceBeautyProcess.h"
#include "FaceBeautyRetouch.h"
#include "ImageProcess.h"
#include "Landmarks.h"

namespace fbretouch {

bool usableLayer(const cv::Mat& layer, cv::Size size, int type, const char* operation,
                 const char* what) {
  if (layer.empty() || layer.size() != size || layer.type() != type) {
    LOG(ERROR) << operation << ": the " << what
               << " is not prepared for this picture; the base is returned";
    return false;
  }
  return true;
}

}  // namespace fbretouch

using fbretouch::usableLayer;

namespace {

// Inpainting reads known pixels up to its radius (15) around the region, so a region with this
// margin inpaints exactly as in the whole picture; regions closer than that are merged. Working
// on small pieces spares the whole-picture passes of the inpainting for a few small spots.
constexpr int kInpaintMargin = 40;
constexpr size_t kInpaintThreads = 8;

std::vector<cv::Rect> mergedRegions(std::vector<cv::Rect> regions) {
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < regions.size() && !merged; ++i) {
      for (size_t j = i + 1; j < regions.size(); ++j) {
        if ((regions[i] & regions[j]).empty()) continue;
        regions[i] |= regions[j];
        regions.erase(regions.begin() + static_cast<long>(j));
        merged = true;
        break;
      }
    }
  }
  return regions;
}

}  // namespace

namespace fbretouch {

cv::Rect spotBox(cv::Point centre, int radius) {
  return {centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1};
}

}  // namespace fbretouch

using fbretouch::spotBox;

bool FaceBeautyProcess::blendMaskedLayer(cv::Mat& out, const cv::Mat& layer, const cv::Mat& mask,
                                         float x, float k, const char* operation) {
  if (!hasPicture(operation)) {
    out = image.clone();
    return false;
  }
  if (!usableLayer(layer, image.size(), CV_8UC3, operation, "layer") ||
      !usableLayer(mask, image.size(), CV_8UC1, operation, "region mask")) {
    out = image.clone();
    return false;
  }
  const cv::Mat t = maskBlend(image, layer, mask);
  const float a = static_cast<float>(static_cast<double>(x) * k);
  cv::Mat result;
  cv::addWeighted(image, 1.0 - a, t, a, 0.0, result);
  out = result;
  return true;
}

bool FaceBeautyProcess::blendWholeLayer(cv::Mat& out, const cv::Mat& layer, float x,
                                        const char* operation) {
  out = image.clone();
  if (x == 0.f) return true;
  if (!hasPicture(operation) || !usableLayer(layer, image.size(), CV_8UC3, operation, "layer"))
    return false;
  const float s = static_cast<float>(x / 100.0);
  cv::addWeighted(image, 1.0 - s, layer, s, 0.0, out);
  return true;
}

bool FaceBeautyProcess::applyAppleCheek(cv::Mat& out, float x) {
  return blendMaskedLayer(out, brightenLayer, appleCheekMask, x, 0.008f, "applyAppleCheek");
}

bool FaceBeautyProcess::applyChinFill(cv::Mat& out, float x) {
  return blendMaskedLayer(out, brightenLayer, chinFillMask, x, 0.008f, "applyChinFill");
}

bool FaceBeautyProcess::applyTearTroughFill(cv::Mat& out, float x) {
  return blendMaskedLayer(out, brightenLayer, tearTroughMask, x, 0.008f, "applyTearTroughFill");
}

bool FaceBeautyProcess::applyPhiltrumDeepen(cv::Mat& out, float x) {
  return blendMaskedLayer(out, brightenLayer, philtrumMask, x, 0.007f, "applyPhiltrumDeepen");
}

bool FaceBeautyProcess::applyDarkCircleRemoval(cv::Mat& out, float x) {
  return blendMaskedLayer(out, darkCircleLayer, darkCircleMask, x, 0.01f, "applyDarkCircleRemoval");
}

bool FaceBeautyProcess::applyEyeBagRemoval(cv::Mat& out, float x) {
  return blendMaskedLayer(out, eyeBagLayer, eyeBagMask, x, 0.01f, "applyEyeBagRemoval");
}

bool FaceBeautyProcess::applyBrightEyes(cv::Mat& out, float x) {
  return blendWholeLayer(out, brightEyeLayer, x, "applyBrightEyes");
}

bool FaceBeautyProcess::applyAegyoSal(cv::Mat& out, float x) {
  return blendWholeLayer(out, aegyoSalLayer, x, "applyAegyoSal");
}

bool FaceBeautyProcess::applySkinBuffing(cv::Mat& out, float x) {
  out = image.clone();
  if (x == 0.f) return true;
  if (!hasPicture("applySkinBuffing")) return false;
  const cv::Mat smooth = fbretouch::smoothed(image, 2);
  // Even the smallest step already mixes the smoothed picture in at just over a half.
  cv::addWeighted(image, 0.5 - x / 200.0, smooth, 0.5 + x / 200.0, 0.0, out);
  return true;
}

bool FaceBeautyProcess::prepareBuffingBrushImage(cv::Mat& out, float strength) {
  out = image.clone();
  if (strength == 0.f) return true;
  if (!hasPicture("prepareBuffingBrushImage")) return false;
  out = fbretouch::smoothed(image, static_cast<int>(strength / 10.0 + 1));
  return true;
}

bool FaceBeautyProcess::applyWhitening(cv::Mat& out, float strength, float tone) {
  const float s = static_cast<float>(strength * 0.003);
  const float t = static_cast<float>(tone * 0.003);
  if (s == 0.f && t == 0.f) {
    out = image.clone();
    return true;
  }
  if (!hasPicture("applyWhitening")) {
    out = image.clone();
    return false;
  }
  const double f = (1.0 - t) * (1.0 - s);
  const cv::Mat& toneLayer = t > 0.f ? toneLayerPos : toneLayerNeg;
  if ((s != 0.f &&
       !usableLayer(whiteLayer, image.size(), CV_8UC3, "applyWhitening", "white layer")) ||
      (t != 0.f &&
       !usableLayer(toneLayer, image.size(), CV_8UC3, "applyWhitening", "tone layer"))) {
    out = image.clone();
    return false;
  }
  cv::Mat result;
  if (s == 0.f) {
    cv::addWeighted(image, f, toneLayer, t, 0.0, result);
  } else {
    cv::addWeighted(image, f, whiteLayer, s, 0.0, result);
    if (t != 0.f) cv::addWeighted(result, 1.0, toneLayer, t, 0.0, result);
  }
  out = result;
  return true;
}

bool FaceBeautyProcess::applyColourOverlay(cv::Mat& out, cv::Vec3b colour) {
  if (!hasPicture("applyColourOverlay")) {
    out = image.clone();
    return false;
  }
  out = overlayColor(image, colour);
  return true;
}

bool FaceBeautyProcess::applyAutoBlemishRemoval(cv::Mat& out) {
  if (!hasFace("applyAutoBlemishRemoval") || !hasPicture("applyAutoBlemishRemoval")) {
    out = image.clone();
    return false;
  }
  const cv::Mat skin = faceSkinMask(image, landmarks);
  cv::Mat masked = cv::Mat::zeros(image.size(), image.type());
  image.copyTo(masked, skin);

  // The largest spot is a disc of one eighth of the nose length in radius (pi taken as 3.14).
  // The nose length in the face's levelled frame.
  const fbframe::FaceFrame frame(landmarks);
  const double noseLength =
      frame.toLevel(landmarks[lm::kNoseTip]).y - frame.toLevel(landmarks[lm::kNoseRoot]).y;
  const float r = static_cast<float>(noseLength * 0.125);
  const float maxArea = static_cast<float>(static_cast<double>(r * 3.14) * r);
  const float minArea = 12.56f;
  std::vector<cv::KeyPoint> spots;
  detectBlemishes(masked, spots, minArea, maxArea);

  cv::Mat spotMask = cv::Mat::zeros(image.size(), CV_8UC1);
  std::vector<cv::Rect> regions;
  const cv::Rect whole(0, 0, image.cols, image.rows);
  // A dark blob at an eye corner, in a brow, at the lips or a nostril is a feature, never a spot.
  const cv::Mat features = fbretouch::featureMask(image.size(), landmarks);
  for (const cv::KeyPoint& k : spots) {
    const cv::Point centre(static_cast<int>(k.pt.x), static_cast<int>(k.pt.y));
    const int radius = static_cast<int>(k.size * 0.5f + 3.f);
    if (fbretouch::meetsFeature(features, spotBox(centre, radius))) continue;
    cv::circle(spotMask, centre, radius, cv::Scalar(255), -1, cv::LINE_8, 0);
    const int reach = radius + kInpaintMargin;
    const cv::Rect r =
        cv::Rect(centre.x - reach, centre.y - reach, 2 * reach + 1, 2 * reach + 1) & whole;
    if (!r.empty()) regions.push_back(r);
  }
  out = image.clone();
  // Merged regions are disjoint, so worker threads can inpaint them side by side.
  const std::vector<cv::Rect> pieces = mergedRegions(regions);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < pieces.size(); i = next++) {
      const cv::Rect& r = pieces[i];
      const cv::Mat patch = inpaintRegion(image(r), spotMask(r));
      patch.copyTo(out(r), spotMask(r));
    }
  };
  const size_t workers = std::min<size_t>(
      {pieces.size(), kInpaintThreads, std::max(1u, std::thread::hardware_concurrency())});
  std::vector<std::thread> threads;
  for (size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return true;
}

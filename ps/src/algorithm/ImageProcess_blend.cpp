/*
 * Mixes two pictures of equal size through a byte mask, and offers two helpers without a mask: an
 * overlay of one fixed colour and a gamma table. Both mask blends start from a clone of the base,
 * pass one shared check of types and sizes, then let one row loop apply their formula to each
 * channel value. A failed check therefore hands back the untouched clone. Byte results are
 * truncated rather than rounded, while float results are stored without any clamping.
 */
#include "ImageProcess_blend.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

namespace {

// Float to byte by truncation toward zero, kept inside 0..255 (only reachable when a caller
// breaks the weight rule) so that the conversion stays defined.
inline uchar truncByte(float v) {
  // The negated test also catches NaN, whose conversion to int would be undefined.
  if (!(v > 0.f)) return 0;
  if (v >= 255.f) return 255;
  return static_cast<uchar>(static_cast<int>(v));
}

// Decides whether a mask blend can run; `function` names the caller in the ERROR line.
bool blendable(const char* function, const cv::Mat& base, const cv::Mat& overlay,
               const cv::Mat& mask) {
  const int type = base.type();
  // Unsuitable picture types are refused without a log line; only the check below logs.
  if ((type != CV_8UC3 && type != CV_32FC3) || overlay.type() != type) return false;
  // The loops walk the mask and index base and overlay with its coordinates.
  if (mask.type() != CV_8UC1 || mask.size() != base.size() || overlay.size() != base.size()) {
    LOG(ERROR) << function << ": mask and overlay must match the base (base " << base.cols << "x"
               << base.rows << ", overlay " << overlay.cols << "x" << overlay.rows << ", mask "
               << mask.cols << "x" << mask.rows << " type " << mask.type() << ")";
    return false;
  }
  return true;
}

// Runs `mix(out, base, overlay, w)` for every channel value of every pixel with w > 0.
template <typename T, typename Mix>
void blendRows(cv::Mat& result, const cv::Mat& base, const cv::Mat& overlay, const cv::Mat& mask,
               Mix mix) {
  for (int y = 0; y < mask.rows; ++y) {
    const uchar* m = mask.ptr<uchar>(y);
    const T* b = base.ptr<T>(y);
    const T* o = overlay.ptr<T>(y);
    T* out = result.ptr<T>(y);
    for (int x = 0; x < mask.cols; ++x) {
      // The result already holds the base here, so skipped pixels stay exact.
      if (m[x] == 0) continue;
      const float w = static_cast<float>(m[x]) / 255.f;
      for (int c = 3 * x; c < 3 * x + 3; ++c) out[c] = mix(b[c], o[c], w);
    }
  }
}

}  // namespace

cv::Mat overlayColor(cv::Mat picture, cv::Vec3b colour) {
  cv::Mat result = picture.clone();
  if (picture.type() != CV_8UC3) {
    LOG(ERROR) << "overlayColor: picture must be 8-bit BGR (type " << picture.type() << ")";
    return result;
  }
  for (int y = 0; y < result.rows; ++y) {
    uchar* p = result.ptr<uchar>(y);
    for (int x = 0; x < result.cols; ++x, p += 3) {
      for (int c = 0; c < 3; ++c) {
        const int b = p[c];
        const int a = colour[c];
        // Dark base values multiply, bright ones screen. With colour 200, base 100 gives 20000 >>
        // 7 = 156 and base 200 gives 255 - (3025 >> 7) = 232. Both branches stay within 0..255.
        p[c] = static_cast<uchar>(b <= 128 ? (a * b) >> 7 : 255 - (((255 - a) * (255 - b)) >> 7));
      }
    }
  }
  return result;
}

cv::Mat maskBlend(cv::Mat base, cv::Mat overlay, cv::Mat mask) {
  cv::Mat result = base.clone();
  if (!blendable("maskBlend", base, overlay, mask)) return result;
  if (base.depth() == CV_8U) {
    blendRows<uchar>(result, base, overlay, mask, [](uchar b, uchar o, float w) {
      return truncByte(static_cast<float>(b) * (1.f - w) + static_cast<float>(o) * w);
    });
  } else {
    blendRows<float>(result, base, overlay, mask,
                     [](float b, float o, float w) { return (1.f - w) * b + w * o; });
  }
  return result;
}

cv::Mat maskBlendWeighted(cv::Mat base, cv::Mat overlay, cv::Mat mask, float baseWeight,
                          float overlayWeight) {
  cv::Mat result = base.clone();
  if (!blendable("maskBlendWeighted", base, overlay, mask)) return result;
  const float a = baseWeight;
  const float bw = overlayWeight;
  if (base.depth() == CV_8U) {
    // At mask 255 with weights 0.5 and 0.3, base 100 and overlay 200 give 50 + 60 = 110.
    blendRows<uchar>(result, base, overlay, mask, [a, bw](uchar b, uchar o, float w) {
      const float fb = static_cast<float>(b);
      return truncByte((static_cast<float>(o) * bw + fb * a) * w + (1.f - w) * fb);
    });
  } else {
    blendRows<float>(result, base, overlay, mask, [a, bw](float b, float o, float w) {
      return (o * bw + b * a) * w + (1.f - w) * b;
    });
  }
  return result;
}

cv::Mat gammaLut(float gamma) {
  cv::Mat table(1, 256, CV_8UC3);
  for (int j = 0; j < 256; ++j) {
    // Gamma 2 turns entry 128 into 64. For positive gamma, entries 0 and 255 keep their values.
    const float v = ::powf(static_cast<float>(j) / 255.f, gamma) * 255.f;
    table.at<cv::Vec3b>(0, j) = cv::Vec3b::all(truncByte(v));
  }
  return table;
}

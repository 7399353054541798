#pragma once
// Colour primitives of the retouch layers and slider blends. Each returns a new picture and
// leaves its inputs alone. A mask value m weighs the other picture by m / 255.
#include <opencv2/core.hpp>

// Overlay blend of one colour (B, G, R bytes) onto an 8-bit BGR picture. Any other picture
// comes back as an unchanged copy with an ERROR line.
cv::Mat overlayColor(cv::Mat picture, cv::Vec3b colour);

// base (1 - w) + overlay w per pixel, truncated for 8-bit pictures. Base and overlay must both
// be CV_8UC3 or both CV_32FC3 and the mask CV_8UC1 of their size; otherwise the result is the
// unchanged copy of the base (with an ERROR line for a mask or overlay of another size).
cv::Mat maskBlend(cv::Mat base, cv::Mat overlay, cv::Mat mask);

// (overlay overlayWeight + base baseWeight) w + (1 - w) base; same types and rules as
// maskBlend. Callers keep the two weights summing to at most 1.
cv::Mat maskBlendWeighted(cv::Mat base, cv::Mat overlay, cv::Mat mask, float baseWeight,
                          float overlayWeight);

// 1 x 256 CV_8UC3 table for cv::LUT: entry j = trunc(powf(j / 255, gamma) * 255).
cv::Mat gammaLut(float gamma);

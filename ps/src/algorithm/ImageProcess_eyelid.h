#pragma once
// Double-eyelid creases: one crease line through a few anchors above an upper lid (a cubic fit,
// faded at both ends, thick above the curve), the anchors of both eyes from the eye landmarks
// and the parser's upper-lid region, and the two ways of drawing them.
#include <opencv2/core.hpp>

#include <vector>

#include "FaceRecords.h"

// Least-squares polynomial c0 + c1 x + ... + cd x^d (Householder QR, single precision). Lists of
// different or zero length give d + 1 zeros.
std::vector<float> polyfit(std::vector<float> x, std::vector<float> y, unsigned char degree);
// Sum of c_k x^k, each power and term in double, the sum rounded to float after each term.
float polyval(std::vector<float> coefficients, float x);
// Bounding box of the non-zero pixels with width and height one less than the span;
// (cols, rows, -cols, -rows) for an all-zero mask.
cv::Rect maskBoundingRect(cv::Mat mask);

// Paints one crease of width w (pixels of `picture`) through the anchors in `colour` (B, G, R)
// onto a copy of the 8-bit BGR picture. False (output untouched) for fewer than 4 anchors of
// distinct x, anchors outside the columns, w <= 0 or an empty picture.
bool doubleEyelidMap(cv::Mat picture, std::vector<cv::Point2d> anchors, cv::Mat& output, float w,
                     const unsigned char* colour);
// Adds one crease as 255 to an 8-bit single-channel mask, keeping what is already in it.
bool doubleEyelid(cv::Mat& mask, std::vector<cv::Point2d> anchors, float w);

// The crease anchors of both eyes (six each, whole numbers) and the measures behind them.
struct EyelidCreases {
  std::vector<cv::Point2d> left;
  std::vector<cv::Point2d> right;
  float aL = 0, aR = 0;  // a tenth of each eye's width
  float sL = 0, sR = 0;  // lift units
  float w = 0;           // crease width of both eyes
};

// Anchors for crease type 0, 1 or 2 from at least 134 landmarks and the label map (upper lid 12).
// False with an ERROR line for another type or too few landmarks.
bool doubleEyelidCreases(const cv::Mat& labelMap, const LandmarkList& landmarks, int type,
                         EyelidCreases& out);

// Both creases as 255 into `mask` (8-bit, the picture's size, cleared by the caller).
bool drawDoubleEyelidMask(cv::Mat& mask, cv::Mat labelMap, LandmarkList landmarks, int type);

// Both creases painted onto the picture in colours sampled between brow and eye, lifted by
// `height`, and a soft shade over each lid; the picture is written only on success.
bool pasteDoubleEyelid1(cv::Mat& picture, cv::Mat labelMap, LandmarkList landmarks, float height,
                        int type);

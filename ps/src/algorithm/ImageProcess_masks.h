#pragma once
// Masks of the face's skin and of dark spots, the blemish detector on top of them and the
// inpainting that removes what it finds.
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

#include "FaceRecords.h"

// 255 inside the face outline (P2 ... P30 every fourth, P107 ... P131 every fourth) except the
// brows, eyes, lower nose and lips; landmarks rounded to the nearest integer (ties to even).
// Needs at least 132 landmarks; with fewer the mask is all 0 (and an ERROR line is logged).
cv::Mat faceSkinMask(cv::Mat picture, LandmarkList landmarks);

// Gray picture equalised with CLAHE (clip limit 2, 35 x 35 tiles).
cv::Mat claheGray(cv::Mat picture);

// 255 where the gray picture minus (1 - ratio) times its (2 radius + 1) Gaussian mean is
// below 1, else 0.
cv::Mat darkSpotMask(cv::Mat gray, int radius, float ratio);

// Dark spots of the picture between minArea and maxArea pixels; replaces `spots`.
void detectBlemishes(cv::Mat picture, std::vector<cv::KeyPoint>& spots, float minArea,
                     float maxArea);

// Telea inpainting (radius 15) over the non-zero mask pixels.
cv::Mat inpaintRegion(const cv::Mat& picture, const cv::Mat& mask);

#pragma once
// Value types of the main window's editing state.
#include <opencv2/core.hpp>

#include <QVector>
#include <vector>

#include "FaceRecords.h"
#include "StepPicture.h"

class QPropertyAnimation;

// One edit step: the picture and its landmarks (copies share the pixels of `image`).
struct HistoryEntry {
  mainwindow::StepPicture image;  // tiles shared with the other steps; take it out with clone()
  LandmarkList landmarks;
};

// The fold animations of one feature card: both run on the card frame's maximumHeight.
// An unused slot keeps two null pointers.
struct FoldAnimation {
  QPropertyAnimation* collapse = nullptr;
  QPropertyAnimation* expand = nullptr;
};

// One FoldAnimation per card slot (44 slots; the animations are Qt children of the window).
using FeatureCardTable = QVector<FoldAnimation>;

// The job data the eyelid service writes into the text chunk of its result picture.
struct DoubleEyelidData {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::vector<cv::Point2d> left;
  std::vector<cv::Point2d> right;
  int maskWidth = 0;
  int maskHeight = 0;
  int maskChannel = 0;
  cv::Mat mask;
  int eyelidsType = 0;
  bool valid = false;
};

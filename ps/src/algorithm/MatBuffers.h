#pragma once
// Deep copies of pictures that reuse the destination's own pixels.
#include <opencv2/core/mat.hpp>

// The matrix may be written over in place: no other header shares its pixels, and they are one
// continuous block of this size and type.
inline bool ownPixelsFit(const cv::Mat& m, cv::Size size, int type) {
  return m.u != nullptr && m.u->refcount == 1 && m.isContinuous() && m.size() == size &&
         m.type() == type;
}

// `to` = a deep copy of `from`, written over `to`'s own pixels where they fit. New pixel memory
// costs a page fault every 4 KiB, and the window gives freed memory back after each edit, so
// the next picture of the same size (the step an undo shows, a picture opened after another)
// is copied faster into the memory already there.
inline void copyIntoOwnPixels(const cv::Mat& from, cv::Mat& to) {
  if (ownPixelsFit(to, from.size(), from.type()) && to.data != from.data)
    from.copyTo(to);
  else
    to = from.clone();
}

#pragma once
// The geometry of the E-Line and the J-Line: a segment on the line through two face points
// and the corner of its label, in whole picture pixels.
#include <QPoint>
#include <QPointF>

namespace profile_lines {

struct ProfileLine {
  QPoint from;
  QPoint to;
  QPoint label;  // top-left corner of the label text
};

// E-Line through P and Q: from P moved 30 pixels along x to the right, to Q moved 30 to the
// left (both along the line); label at the middle of PQ, 20 to the right.
ProfileLine eLine(QPointF p, QPointF q);
// J-Line through P and Q: from P moved 50 pixels to the left, to Q moved 30 to the right;
// label at the middle of PQ, 30 to the left and 30 down.
ProfileLine jLine(QPointF p, QPointF q);

}  // namespace profile_lines

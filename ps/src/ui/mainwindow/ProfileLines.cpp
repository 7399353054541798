#include "ProfileLines.h"

#include <cmath>

namespace profile_lines {

namespace {

// Coordinates are truncated toward zero. Points further out than any picture are drawn alike,
// so a nearly vertical line's huge values are held here before they become integers; a value
// that is no number becomes 0.
constexpr double kFarOut = 1.0e6;

int pixel(double v) {
  if (std::isnan(v)) return 0;
  if (v > kFarOut) v = kFarOut;
  if (v < -kFarOut) v = -kFarOut;
  return static_cast<int>(v);
}

QPoint pixel(double x, double y) { return QPoint(pixel(x), pixel(y)); }

// P moved by `fromShift` and Q by `toShift` along x on the line through them. A vertical line
// has no slope: its ends are moved by the same lengths along y, P away from Q when its shift
// is positive and Q away from P likewise, so the segment stays on the line.
void segment(QPointF p, QPointF q, double fromShift, double toShift, ProfileLine& line) {
  const double dx = p.x() - q.x();
  if (std::fabs(dx) < 1e-9) {
    const double up = p.y() >= q.y() ? 1.0 : -1.0;  // from Q towards P
    line.from = pixel(p.x(), p.y() + up * std::fabs(fromShift));
    line.to = pixel(q.x(), q.y() - up * std::fabs(toShift));
    return;
  }
  const double s = (p.y() - q.y()) / dx;
  line.from = pixel(p.x() + fromShift, p.y() + fromShift * s);
  line.to = pixel(q.x() + toShift, q.y() + toShift * s);
}

}  // namespace

ProfileLine eLine(QPointF p, QPointF q) {
  ProfileLine line;
  segment(p, q, 30.0, -30.0, line);
  line.label = pixel((p.x() + q.x()) / 2 + 20, (p.y() + q.y()) / 2);
  return line;
}

ProfileLine jLine(QPointF p, QPointF q) {
  ProfileLine line;
  segment(p, q, -50.0, 30.0, line);
  line.label = pixel((p.x() + q.x()) / 2 - 30, (p.y() + q.y()) / 2 + 30);
  return line;
}

}  // namespace profile_lines

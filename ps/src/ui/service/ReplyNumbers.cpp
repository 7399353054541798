/*
 * Turns a double or a JSON value into an int, giving nothing whenever the cast could not hold the
 * value.
 */
#include "ReplyNumbers.h"

#include <QJsonValue>
#include <QString>
#include <climits>
#include <cmath>

std::optional<int> replyInt(double d, ReplyRounding rounding) {
  if (!std::isfinite(d)) return std::nullopt;
  // Nearest makes 2.5 into 3; Exact leaves 2.5, which the next test refuses.
  const double r = rounding == ReplyRounding::Nearest ? std::round(d) : d;
  if (r != std::trunc(r)) return std::nullopt;
  // Compared as doubles, both ends exact: INT_MIN is a power of two, INT_MAX + 1 as well.
  if (r < double(INT_MIN) || r >= double(INT_MAX) + 1.0) return std::nullopt;
  return static_cast<int>(r);
}

std::optional<int> replyInt(const QJsonValue& v, ReplyRounding rounding, bool strings) {
  if (v.isDouble()) return replyInt(v.toDouble(), rounding);
  if (strings && v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok) return replyInt(d, rounding);
  }
  return std::nullopt;
}

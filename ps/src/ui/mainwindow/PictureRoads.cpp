/*
 * Derives a name marker and a working size from an opened picture's path and dimensions.
 */
#include "PictureRoads.h"

#include <QStringList>
#include <cmath>

namespace mainwindow {

QString roadMarker(const QString& path) {
  const QString name = path.section('/', -1);
  const QString base = name.section('.', 0, 0);
  const QStringList parts = base.split('_');
  return parts.size() > 2 ? parts.at(parts.size() - 2) : QString();
}

QSize downscaledSize(const QSize& size) {
  const long long pixels = static_cast<long long>(size.width()) * size.height();
  if (pixels <= 2000000 || size.width() <= 0) return size;
  // For 4000 x 3000, r is 0.75 and f about 1632.99; truncation then gives 1632 and 1224.
  const float r = float(size.height()) / float(size.width());
  const float f = std::sqrt(2000000.0f / r);
  return QSize(int(f), int(f * r));
}

}  // namespace mainwindow

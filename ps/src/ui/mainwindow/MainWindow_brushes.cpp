/*
 * Applies brush strokes to the working picture. ManualDraw picks the engine brush by type, using
 * makeStrokeMask for the brushes that need an area rather than a point, then shows the result and
 * hands it back to the engine. useBrushedImage takes in a picture that was already painted
 * elsewhere. Both paths leave m_workImage and the engine's image in step and mark the edit pending
 * and unsaved.
 */
#include "MainWindow.h"

#include <opencv2/imgproc.hpp>

#include "FaceBeautyProcess.h"

void MainWindow::ManualDraw(QList<QPoint> points, int ManualType) {
  if (points.isEmpty()) return;
  const QPoint p0 = points.first();
  const QPoint p1 = points.size() > 1 ? points.at(1) : p0;

  // The stroke works on a picture of its own: the spot brush changes it in place. The engine
  // keeps deep copies of what it is given.
  m_workImage = m_workImage.clone();
  m_process->setImage(m_workImage);
  switch (ManualType) {
    // Only the first two points count here: the move runs from p0 to p1. A one-point stroke has p1
    // equal to p0.
    case 1:
      m_process->brushFaceSlim(m_workImage, m_workLandmarks, cv::Point(p0.x(), p0.y()),
                               cv::Point(p1.x(), p1.y()), m_brushSize, m_brushStrength);
      break;
    case 4:
      m_process->brushBlemishRemoval(m_workImage, cv::Point2d(p0.x(), p0.y()), m_brushSize);
      break;
    case 5:
      m_process->brushWrinkleRemoval(m_workImage, makeStrokeMask(points, 5), int(m_brushSize));
      break;
    case 6: {
      cv::Mat stroke = makeStrokeMask(points, 6);
      m_process->brushDarkCircle(m_workImage, stroke, m_brushStrength);
      break;
    }
    case 7:
      m_process->brushBigEye(m_workImage, m_workLandmarks, m_brushStrength,
                             cv::Point2d(p0.x(), p0.y()), m_brushSize);
      break;
    case 8: {
      cv::Mat stroke = makeStrokeMask(points, 8);
      m_process->brushBrightEye(m_workImage, stroke, m_brushStrength);
      break;
    }
    default:
      // Texture and restore strokes arrive as pictures (useBrushedImage).
      break;
  }

  ui.wCanvas->setWorkImage(matToImage(m_workImage));
  restoreCanvasView();
  m_editPending = true;
  m_saved = false;
  m_brushApplied = true;
  // A separate copy, so later in-place changes to m_workImage do not reach the stored brush
  // result.
  m_brushResult = m_workImage.clone();
  m_process->setImage(m_workImage);
  m_process->setLandmarks(m_workLandmarks);
}

// The mask has the size of m_workImage, so the points must be in picture pixels, not canvas
// coordinates. Discs of 255 are stamped at the given points only, with no line drawn between them.
cv::Mat MainWindow::makeStrokeMask(QList<QPoint> points, int type) {
  cv::Mat mask = cv::Mat::zeros(m_workImage.rows, m_workImage.cols, CV_8UC1);
  const int radius = int(m_brushSize);
  for (const QPoint& p : points) {
    cv::circle(mask, cv::Point(p.x(), p.y()), radius, cv::Scalar(255), cv::FILLED, cv::LINE_8);
  }
  if (type == 8) {
    // Softens the edge in proportion to the brush: size 12 gives a 4 by 4 kernel. Small sizes use
    // 3, because 2 / 3 would truncate to 0, which is no valid kernel size.
    const int k = m_brushSize <= 3.0f ? 3 : int(m_brushSize / 3.0f);
    cv::blur(mask, mask, cv::Size(k, k));
  }
  return mask;
}

void MainWindow::useBrushedImage(QImage image) {
  m_brushedImage = image.copy();
  // The clone gives m_workImage pixels of its own, so in-place brushes cannot write into
  // m_brushedImage.
  m_workImage = imageToMat(m_brushedImage).clone();
  m_process->setImage(m_workImage);
  m_editPending = true;
  m_saved = false;
}

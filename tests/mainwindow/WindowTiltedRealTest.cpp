// A tilted portrait in the window with the real engine: the astronaut at 2 MP turned by -30
// degrees (white corners) is analysed as a frontal face, and the dark-circle card at its
// strongest lightens the under-eye skin without painting any part of the face dark. A
// screenshot of the card's page with the result is kept for a look.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "FaceBeautyProcess.h"
#include "MainWindowProbe.h"
#include "NetworkState.h"
#include "RealEngineSupport.h"

class WindowTiltedRealTest : public QObject {
  Q_OBJECT
  RealEngineSetup setup_;
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  template <typename T>
  T* widget(const char* name) {
    T* w = window_->findChild<T*>(QLatin1String(name));
    if (w == nullptr) qFatal("no widget %s", name);
    return w;
  }

 private slots:
  void initTestCase() {
    setup_.prepare();
    if (!setup_.skip.isEmpty()) return;
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
    window_->resize(1600, 1000);
    window_->show();
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    RealEngineSetup::finish();
  }

  void darkCirclesOnATurnedFaceNeverPaintDark() {
    if (!setup_.skip.isEmpty()) QSKIP(qPrintable(setup_.skip));
    const cv::Mat small = cv::imread(setup_.photo.toStdString(), cv::IMREAD_COLOR);
    QVERIFY(!small.empty());
    cv::Mat big, turned;
    cv::resize(small, big, cv::Size(1414, 1414), 0, 0, cv::INTER_CUBIC);
    // About the face's centre (the head lies near (225, 120) of the 512-pixel photo).
    const cv::Point2f centre(225.f * 1414 / 512, 120.f * 1414 / 512);
    cv::warpAffine(big, turned, cv::getRotationMatrix2D(centre, -30, 1.0), big.size(),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    const QString path = setup_.work.filePath("astronaut-turned.png");
    QVERIFY(cv::imwrite(path.toStdString(), turned));

    MainWindowProbe p(*window_);
    p.openImage(path);
    QCOMPARE(p.faceDirection(), 1);
    const LandmarkList points = p.history().value(0).landmarks;
    QCOMPARE(int(points.size()), 134);

    p.ui().tBSection_3->click();
    widget<QAbstractButton>("BtnCard_quheiyanquan")->click();
    auto* slider = widget<QSlider>("Slider_quHYQAutoStrength");
    slider->setValue(99);
    QTest::qWait(1200);
    const cv::Mat edited = p.workImage().clone();
    QVERIFY(
        real_engine::shot(*window_, QStringLiteral(PELMAR_SHOT_DIR), "tilted_dark_circles_99.png"));
    // A close-up of the eyes, before above and after below, for the look.
    std::vector<cv::Point> hull;
    std::vector<cv::Point> q;
    for (const cv::Point2d& pt : points) q.emplace_back(int(pt.x), int(pt.y));
    cv::convexHull(q, hull);
    const cv::Rect face = cv::boundingRect(hull) & cv::Rect(cv::Point(), turned.size());
    cv::Mat pair;
    cv::vconcat(turned(face), edited(face), pair);
    QVERIFY(cv::imwrite(
        QStringLiteral(PELMAR_SHOT_DIR "/tilted_dark_circles_99_face.png").toStdString(), pair));

    slider->setValue(0);
    QTest::qWait(300);
    const cv::Mat base = p.workImage().clone();
    cv::Mat inFace = cv::Mat::zeros(turned.size(), CV_8UC1);
    cv::fillConvexPoly(inFace, hull, cv::Scalar(255));
    cv::Mat a, b;
    edited.convertTo(a, CV_16SC3);
    base.convertTo(b, CV_16SC3);
    std::vector<cv::Mat> channels;
    cv::split(a - b, channels);
    double darkest = 0, brightest = 0;
    for (const cv::Mat& c : channels) {
      double lo = 0, hi = 0;
      cv::minMaxLoc(c, &lo, &hi, nullptr, nullptr, inFace);
      darkest = std::min(darkest, lo);
      brightest = std::max(brightest, hi);
    }
    qInfo("dark circles at 99 on the turned face: darkest change %g, brightest %g", darkest,
          brightest);
    QVERIFY2(darkest >= -40, qPrintable(QString("a pixel %1 levels darker").arg(-darkest)));
    QVERIFY(brightest > 5);
  }
};

QTEST_MAIN(WindowTiltedRealTest)
#include "WindowTiltedRealTest.moc"

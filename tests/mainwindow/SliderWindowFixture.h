#pragma once
// One window on the recording engine for the slider and section tests: a frontal or side
// picture set up afresh, widgets by name.
#include <QAbstractButton>
#include <QtTest>
#include <memory>

#include "EngineDouble.h"
#include "MainWindowProbe.h"
#include "WindowTestPictures.h"

using window_test::sameMat;

// Distinct columns and rows, so that mirrored or shifted pictures can be told apart.
inline QImage sliderTestPicture(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb(x % 256, (3 * y) % 256, (x / 3) % 256));
  }
  return picture;
}

class SliderWindowFixture {
 protected:
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;

  void makeWindow() {
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
  }
  void dropWindow() {
    window_.reset();
    folders_.reset();
  }
  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  // A "front" picture: the engine and step 0 hold the same pixels.
  void loadFrontal(int w = 90, int h = 60) {
    engine_double::reset();
    const QString path = folders_->root() + "/face_front_1.png";
    QVERIFY(sliderTestPicture(w, h).save(path));
    probe().openImage(path);
    QCOMPARE(probe().faceDirection(), 1);
  }
  // A side reply: photo and silhouette side by side.
  void loadSide() {
    engine_double::reset();
    engine_double::script().direction = 2;
    const QString reply = folders_->download("reply.png");
    QVERIFY(sliderTestPicture(180, 60).save(reply));
    probe().receiveSideFacePic(reply);
    QCOMPARE(probe().faceDirection(), 2);
  }
  template <typename T>
  T* widget(const char* name) {
    T* w = window_->findChild<T*>(QLatin1String(name));
    if (w == nullptr) qFatal("no widget %s", name);
    return w;
  }
};

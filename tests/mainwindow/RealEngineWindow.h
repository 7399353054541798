#pragma once
// What the window tests with the real engine share: the astronaut photo and a "models" folder
// of the shared networks in a working folder of their own, offline, with a short button guard;
// and the screenshots they take. `skip` says what is missing when a test cannot run.
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "ModelFixture.h"
#include "NetworkState.h"
#include "SharedData.h"
#include "WindowSeams.h"

struct RealEngineSetup {
  QString skip;
  QString photo;
  QTemporaryDir work;

  // Call from initTestCase before the window is made.
  void prepare() {
    const std::string shared = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
    if (shared.empty()) {
      skip = "shared test data missing: testdata/faces/astronaut.png";
      return;
    }
    photo = QString::fromStdString(shared);
    // The window loads "models" from its working folder.
    QDir(work.path()).mkpath("models");
    std::string why;
    if (!pelmar::test::makeSharedModelsFolder((work.path() + "/models").toStdString(), &why,
                                              pelmar::test::LandmarkKind::kPfld106,
                                              pelmar::test::ParserKind::kReal)) {
      skip = "no model folder: " + QString::fromStdString(why);
      return;
    }
    QDir::setCurrent(work.path());
    setMachineOnlineProbe([] { return false; });
    window_seams::Durations quick;
    quick.buttonGuard = 50;
    window_seams::setDurations(quick);
  }
  // Call from cleanupTestCase after the window is gone.
  static void finish() {
    setMachineOnlineProbe({});
    window_seams::setDurations(window_seams::Durations());
  }
};

// `widget` as it looks once the cards' fold animations (150 ms) have ended, saved as `name` in
// the build tree's shot folder.
inline void saveShot(QWidget& widget, const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  QTest::qWait(400);
  QVERIFY(widget.grab().save(folder + "/" + name));
}

#pragma once
// Shared by the window tests that run the real engine on the astronaut: the photo, a models
// folder of the shared models in the working folder the window loads them from, and
// screenshots into the build tree.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "ModelFixture.h"
#include "NetworkState.h"
#include "SharedData.h"
#include "WindowSeams.h"

namespace real_engine {

// Finds the astronaut and makes work/models the working folder's models; the reason to skip,
// or an empty text when all is there.
inline QString prepare(const QTemporaryDir& work, QString* photo) {
  const std::string found = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
  if (found.empty())
    return QStringLiteral("shared test data missing: testdata/faces/astronaut.png");
  *photo = QString::fromStdString(found);
  QDir(work.path()).mkpath("models");
  std::string why;
  if (!pelmar::test::makeSharedModelsFolder((work.path() + "/models").toStdString(), &why,
                                            pelmar::test::LandmarkKind::kPfld106,
                                            pelmar::test::ParserKind::kReal)) {
    return "no model folder: " + QString::fromStdString(why);
  }
  QDir::setCurrent(work.path());
  return QString();
}

// The widget as shown, once the card's fold animation (150 ms) has ended.
inline bool shot(QWidget& w, const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  QTest::qWait(400);
  return w.grab().save(folder + "/" + name);
}

}  // namespace real_engine

// The offline window tests' set-up: the astronaut and the models as above, offline, with a short
// button guard; `skip` says what is missing when a test cannot run.
struct RealEngineSetup {
  QString skip;
  QString photo;
  QTemporaryDir work;

  // Call from initTestCase before the window is made.
  void prepare() {
    skip = real_engine::prepare(work, &photo);
    if (!skip.isEmpty()) return;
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

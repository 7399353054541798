/*
 * Holds the one settings object shared by the whole updater and overrides its durations from the
 * environment.
 */
#include "UpdaterSeams.h"

#include <QByteArray>

UpdaterSeams& updaterSeams() {
  static UpdaterSeams seams;
  return seams;
}

namespace {

void readMs(const char* name, int* value) {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue(name, &ok);
  // Unset, non-numeric or negative values keep the default; 0 is accepted.
  if (ok && ms >= 0) *value = ms;
}

}  // namespace

void readUpdaterSeamsFromEnvironment() {
  UpdaterSeams& seams = updaterSeams();
  readMs("PELMAR_UPDATER_FORCE_DELAY_MS", &seams.forcedUpdateDelayMs);
  readMs("PELMAR_UPDATER_TIMEOUT_MS", &seams.requestTimeoutMs);
  readMs("PELMAR_UPDATER_LAUNCH_TIMEOUT_MS", &seams.launchTimeoutMs);
}

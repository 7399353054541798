#pragma once
// What tests may change in the updater: its folder, how the process ends, and its durations;
// and how the program lets go of its single-instance lock when it hands over to another updater.
// main fills the durations from the environment (documented in the README):
//   PELMAR_UPDATER_FORCE_DELAY_MS    wait before a forced release is installed (10000)
//   PELMAR_UPDATER_TIMEOUT_MS        idle limit of storage and HTTP requests (30000)
//   PELMAR_UPDATER_LAUNCH_TIMEOUT_MS wait for a newly started version (20000)
#include <QString>

#include <functional>

struct UpdaterSeams {
  QString appDir;                          // empty: the folder of the running program
  std::function<void(int)> endProcess;     // empty: flush the log and end the process
  std::function<void(int)> progressShown;  // called after each progress display (percent)
  std::function<void()> releaseInstance;   // set by main: lets go of the single-instance lock
  int forcedUpdateDelayMs = 10000;
  int requestTimeoutMs = 30000;
  int launchTimeoutMs = 20000;
  int startTimeoutMs = 10000;  // a child start that has not begun by then has failed
};

UpdaterSeams& updaterSeams();

// Reads the PELMAR_UPDATER_* durations above into updaterSeams().
void readUpdaterSeamsFromEnvironment();

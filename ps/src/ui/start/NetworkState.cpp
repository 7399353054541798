#include "NetworkState.h"

#include <QNetworkConfigurationManager>

namespace {
std::function<bool()>& probeSlot() {
  static std::function<bool()> probe;
  return probe;
}
}  // namespace

bool machineOnline() {
  if (probeSlot()) return probeSlot()();
    // Qt 5.15 marks the bearer API deprecated; it is still the platform's online answer in Qt 5.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  QNetworkConfigurationManager manager;
  return manager.isOnline();
#pragma GCC diagnostic pop
}

void setMachineOnlineProbe(std::function<bool()> probe) { probeSlot() = std::move(probe); }

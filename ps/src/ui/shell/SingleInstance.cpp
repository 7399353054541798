#include "SingleInstance.h"

SingleInstanceGuard::SingleInstanceGuard(const QString& key) : memory_(key) {
  // System V segments outlive a killed owner. Attaching and detaching once removes such a
  // stale segment (the last detach of an unused segment deletes it) and leaves a live one.
  {
    QSharedMemory probe(key);
    if (probe.attach()) probe.detach();
  }
  acquired_ = memory_.create(1, QSharedMemory::ReadWrite);
}

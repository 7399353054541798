#include "pelmar/SingleInstance.h"

#include <QFile>

namespace pelmar {

SingleInstanceGuard::SingleInstanceGuard(const QString& key) : memory_(key) {
  // System V segments outlive a killed owner. Attaching and detaching once removes such a
  // stale segment (the last detach of an unused segment deletes it) and leaves a live one.
  // The segment's system key comes from the key file's identity, so the file must exist for
  // the probe to find a stale segment; a new file may take over the identity of a deleted
  // one whose segment is still there.
#ifdef Q_OS_UNIX
  {
    QFile keyFile(memory_.nativeKey());
    if (!keyFile.exists() && keyFile.open(QIODevice::WriteOnly)) keyFile.close();
  }
#endif
  {
    QSharedMemory probe(key);
    if (probe.attach()) probe.detach();
  }
  acquired_ = memory_.create(1, QSharedMemory::ReadWrite);
}

}  // namespace pelmar

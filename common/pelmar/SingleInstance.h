#pragma once
// Single-instance guard of both programs: a one-byte shared memory segment under a fixed key.
#include <QSharedMemory>
#include <QString>

namespace pelmar {

class SingleInstanceGuard {
 public:
  // Takes the key; acquired() says whether this process now holds it.
  explicit SingleInstanceGuard(const QString& key);
  bool acquired() const { return acquired_; }

 private:
  QSharedMemory memory_;
  bool acquired_ = false;
};

}  // namespace pelmar

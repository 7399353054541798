#pragma once
// Single-instance guard of both programs: an exclusive flock on a per-user lock file, one name
// per program, held for the life of the process. The kernel drops the lock when the holder ends,
// however it ends, so nothing stale is ever left to recognise or reclaim.
#include <QString>

namespace pelmar {

class SingleInstanceGuard {
 public:
  // Takes the program's lock; acquired() says whether this process now holds it.
  explicit SingleInstanceGuard(const QString& key);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  bool acquired() const { return fd_ >= 0; }

  // Lets go of the lock before the process ends (a program that hands over to another
  // instance of itself).
  void release();

  // The lock file of `key`: "<key>.lock" in $XDG_RUNTIME_DIR (private to the user) when that
  // is an absolute path to a folder, else "<key>-<uid>.lock" in the temporary folder.
  static QString lockFilePath(const QString& key);

 private:
  int fd_ = -1;
};

}  // namespace pelmar

#pragma once
// System V objects of the kind a shared-memory single-instance guard leaves behind when its
// holder is killed: a segment nobody attaches and a semaphore left taken (value 0). They sit
// under ftok(path, 'Q') keys, as Qt derives them from its key files, and ftok keeps only 16 bits
// of the inode, so any file near the key file's inode may share a key with them.
#include <sys/types.h>

#include <QString>
#include <vector>

namespace pelmar::test {

class StaleIpcObjects {
 public:
  StaleIpcObjects() = default;
  ~StaleIpcObjects();  // removes every object it made
  StaleIpcObjects(const StaleIpcObjects&) = delete;
  StaleIpcObjects& operator=(const StaleIpcObjects&) = delete;

  // Objects under the keys of Qt's key files for the shared memory and the semaphore of `key`
  // in the temporary folder (the files are created when missing).
  void addQtKey(const QString& key);
  // Objects under the keys of `path`'s inode and of the inodes within `spread` of it.
  void addNear(const QString& path, int spread);

  int segments() const { return static_cast<int>(segments_.size()); }
  int semaphores() const { return static_cast<int>(semaphores_.size()); }

 private:
  void addKey(key_t key);
  std::vector<int> segments_;
  std::vector<int> semaphores_;
};

}  // namespace pelmar::test

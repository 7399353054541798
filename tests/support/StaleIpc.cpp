/*
 * Makes System V segments and semaphores under chosen keys and records their ids for removal.
 * addQtKey() takes its keys from ftok on real files, while addNear() computes them for
 * neighbouring inode numbers that need not belong to any file. Both end in addKey().
 */
#include "StaleIpc.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <QFile>
#include <QSharedMemory>

namespace pelmar::test {

namespace {

// glibc's ftok: proj id, low byte of the device, low 16 bits of the inode.
key_t keyOf(dev_t device, ino_t inode) {
  // Inode 0x12345 on device 0x803 gives 0x51032345: 'Q' is 0x51, then 0x03, then 0x2345.
  return static_cast<key_t>((static_cast<unsigned>(inode) & 0xffffu) |
                            ((static_cast<unsigned>(device) & 0xffu) << 16) |
                            (static_cast<unsigned>('Q') << 24));
}

void touch(const QString& path) {
  QFile f(path);
  if (!f.exists() && f.open(QIODevice::WriteOnly)) f.close();
}

}  // namespace

StaleIpcObjects::~StaleIpcObjects() {
  // The kernel keeps these objects after the process ends, so they need explicit removal.
  for (const int id : segments_) shmctl(id, IPC_RMID, nullptr);
  for (const int id : semaphores_) semctl(id, 0, IPC_RMID);
}

void StaleIpcObjects::addKey(key_t key) {
  // Keys already in use belong to someone else and are left alone.
  const int segment = shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
  // IPC_EXCL makes an existing key fail, so only ids created here are recorded and later removed.
  if (segment >= 0) segments_.push_back(segment);
  const int semaphore = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
  if (semaphore >= 0) {
    semaphores_.push_back(semaphore);
    semctl(semaphore, 0, SETVAL, 0);
  }
}

void StaleIpcObjects::addQtKey(const QString& key) {
  const QString memoryFile = QSharedMemory(key).nativeKey();
  QString semaphoreFile = memoryFile;
  semaphoreFile.replace(QStringLiteral("qipc_sharedmemory_"), QStringLiteral("qipc_systemsem_"));
  for (const QString& path : {memoryFile, semaphoreFile}) {
    // ftok reads the file's inode and fails when the file does not exist.
    touch(path);
    const key_t k = ftok(QFile::encodeName(path).constData(), 'Q');
    if (k != -1) addKey(k);
  }
}

void StaleIpcObjects::addNear(const QString& path, int spread) {
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) != 0) return;
  for (long d = -spread; d <= spread; ++d) {
    const long inode = static_cast<long>(st.st_ino) + d;
    if (inode > 0) addKey(keyOf(st.st_dev, static_cast<ino_t>(inode)));
  }
}

}  // namespace pelmar::test

#include "pelmar/SingleInstance.h"

#include <fcntl.h>
#include <glog/logging.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace pelmar {

namespace {

// Keys are program names; anything else is kept out of the file name.
QString fileSafe(const QString& key) {
  QString out;
  for (const QChar c : key) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    out += plain ? c : QChar('_');
  }
  return out;
}

void reportUnusable(const QString& path, const char* why) {
  LOG(ERROR) << "single-instance lock " << path.toStdString() << ": " << why;
}

// Opens the lock file without following a link and without blocking on a FIFO; only a regular
// file of this user is accepted, so nobody else can hold our lock or point it elsewhere.
int openLockFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  int fd = -1;
  do {
    fd = ::open(name.constData(),
                O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                S_IRUSR | S_IWUSR);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    reportUnusable(path, errno == ELOOP ? "is a symbolic link" : std::strerror(errno));
    return -1;
  }
  struct stat st {};
  const char* problem = nullptr;
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    problem = "belongs to another user";
  }
  if (problem) {
    reportUnusable(path, problem);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

QString SingleInstanceGuard::lockFilePath(const QString& key) {
  const QString name = fileSafe(key);
  const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
    return QDir(runtime).filePath(name + QStringLiteral(".lock"));
  }
  // The temporary folder is shared by all users: the uid keeps each user's lock apart.
  return QDir(QDir::tempPath())
      .filePath(QStringLiteral("%1-%2.lock").arg(name).arg(static_cast<qulonglong>(::geteuid())));
}

SingleInstanceGuard::SingleInstanceGuard(const QString& key) {
  const QString path = lockFilePath(key);
  const int fd = openLockFile(path);
  if (fd < 0) return;
  int rc = -1;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // EWOULDBLOCK: another live process holds it. The file stays: removing a lock file lets
    // two processes lock two different files.
    const int error = errno;
    if (error != EWOULDBLOCK) reportUnusable(path, std::strerror(error));
    ::close(fd);
    return;
  }
  fd_ = fd;
}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

void SingleInstanceGuard::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace pelmar

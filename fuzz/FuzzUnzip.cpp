// A package from outside unpacked into a folder of its own: whatever the archive holds, nothing
// may appear beside that folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <cstdint>
#include <cstdlib>

#include <glog/logging.h>

#include "pelmar/Unzip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = 3;  // every refused entry is logged; keep the run quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QTemporaryDir root;
  if (!root.isValid()) return 0;
  const QString target = root.path() + QStringLiteral("/out");
  QDir().mkpath(target);
  QFile zip(target + QStringLiteral("/p.zip"));
  if (!zip.open(QIODevice::WriteOnly)) return 0;
  zip.write(reinterpret_cast<const char*>(data), qint64(size));
  zip.close();
  QVector<QString> entries;
  pelmar::unzipToDir(target, QStringLiteral("p.zip"), &entries);
  const QStringList beside =
      QDir(root.path())
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  if (beside != QStringList{QStringLiteral("out")}) abort();  // an entry escaped the folder
  return 0;
}

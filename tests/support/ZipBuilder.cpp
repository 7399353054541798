/*
 * Queues entries in memory and creates the archive only in write(). The entry methods all go
 * through raw() and return the builder for chaining, and entries are written in the order they
 * were added. Unix modes travel in the upper 16 bits of the external attributes.
 */
#include "ZipBuilder.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <QFile>

namespace pelmar::test {
namespace {
// The high byte 3 names Unix as the maker, and the low byte 20 means zip version 2.0.
constexpr unsigned long kMadeByUnix = (3UL << 8) | 20;
constexpr unsigned long kDosDirectory = 0x10;
}  // namespace

ZipBuilder& ZipBuilder::file(const QString& name, const QByteArray& data, int mode, bool stored) {
  // Octal 0100000 marks a regular file, and the mask keeps type bits out of `mode`. Mode 0644
  // becomes 0x81A4 in the upper half.
  return raw(name.toUtf8(), data, (0100000UL | static_cast<unsigned long>(mode & 07777)) << 16,
             kMadeByUnix, stored);
}

ZipBuilder& ZipBuilder::dir(const QString& name) {
  return raw(name.toUtf8(), QByteArray(), (040755UL << 16) | kDosDirectory, kMadeByUnix, true);
}

ZipBuilder& ZipBuilder::symlink(const QString& name, const QString& target) {
  // A symbolic link's target is stored as the entry's data.
  return raw(name.toUtf8(), target.toUtf8(), 0120777UL << 16, kMadeByUnix, true);
}

ZipBuilder& ZipBuilder::raw(const QByteArray& name, const QByteArray& data,
                            unsigned long externalAttributes, unsigned long versionMadeBy,
                            bool stored) {
  entries_.append({name, data, externalAttributes, versionMadeBy, stored});
  return *this;
}

ZipBuilder& ZipBuilder::comment(const QByteArray& text) {
  comment_ = text;
  return *this;
}

bool ZipBuilder::write(const QString& path) const {
  QFile::remove(path);
  zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  bool ok = true;
  for (const Entry& e : entries_) {
    zip_fileinfo info{};
    info.external_fa = e.external;
    const int method = e.stored ? 0 : Z_DEFLATED;
    const int level = e.stored ? 0 : Z_DEFAULT_COMPRESSION;
    // After the first failure `ok` short-circuits every later minizip call in the loop.
    ok = ok && zipOpenNewFileInZip4_64(zf, e.name.constData(), &info, nullptr, 0, nullptr, 0,
                                       nullptr, method, level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, e.madeBy, 0, 0) == ZIP_OK;
    if (ok && !e.data.isEmpty())
      ok = zipWriteInFileInZip(zf, e.data.constData(), static_cast<unsigned>(e.data.size())) ==
           ZIP_OK;
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
  }
  // zipClose comes before `ok` in the condition so that the handle is released even when an entry
  // failed.
  return zipClose(zf, comment_.isEmpty() ? nullptr : comment_.constData()) == ZIP_OK && ok;
}

}  // namespace pelmar::test

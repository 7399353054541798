/*
 * Unpacks a zip archive with minizip into the folder that holds it, and can list the file entries
 * that carry no Unix mode. unzipToDir walks the entries in stored order: it checks the name, then
 * where the path leads on disk, and only then creates the folder or writes the file. The first
 * failure it detects ends the walk with a result code, and whatever was unpacked before stays on
 * disk.
 */
#include "pelmar/Unzip.h"

#include <glog/logging.h>
#include <minizip/unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace pelmar {
namespace {

constexpr int kNameBufferSize = 1024;
// The DOS attributes sit in the low byte of external_fa; this is their directory flag.
constexpr uLong kDosDirectoryBit = 0x10;
constexpr uLong kMadeByUnix = 3;
// File type bits of a Unix st_mode, which Unix archivers store in the upper 16 bits of
// external_fa.
constexpr uLong kUnixTypeMask = 0170000;
constexpr uLong kUnixSymlink = 0120000;

// Closes the archive on every way out; the result of a close on a failed path changes nothing.
struct ArchiveCloser {
  void operator()(void* handle) const {
    if (handle) unzClose(handle);
  }
};
using ArchiveHandle = std::unique_ptr<void, ArchiveCloser>;

// Why an entry name may not be unpacked, or empty when it may.
QString refusalReason(const QString& name, uLong versionMadeBy, uLong externalAttributes) {
  // Splitting at both slashes catches "a\..\b" as well as "a/../b". A whole part must equal "..",
  // so "a..b" passes.
  for (const QString& part : name.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
    if (part == QLatin1String("..")) return QStringLiteral("a \"..\" component");
  }
  if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
    return QStringLiteral("an absolute path");
  if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
    return QStringLiteral("a drive letter");
  // The high byte of the version field names the host system: 0x031E >> 8 is 3, Unix. Only then
  // are the upper attribute bits read as a mode; 0120777 & 0170000 gives 0120000, a link.
  if ((versionMadeBy >> 8) == kMadeByUnix &&
      ((externalAttributes >> 16) & kUnixTypeMask) == kUnixSymlink)
    return QStringLiteral("a symbolic link");
  return QString();
}

// True when `path`, resolved through links that exist already, stays inside `canonicalRoot`.
bool staysInside(const QString& path, const QString& canonicalRoot) {
  QFileInfo probe(path);
  // Climbs to the nearest ancestor that is there: for root/a/b/c with only root/a present, it
  // stops at root/a. exists() follows links, so without the isSymLink() test a dangling link would
  // be climbed past instead of refused below.
  while (!probe.exists() && !probe.isSymLink()) {
    const QString parent = probe.absolutePath();
    // The filesystem root is its own parent; without this test the loop would not end there.
    if (parent == probe.absoluteFilePath()) return false;
    probe.setFile(parent);
  }
  const QString resolved = probe.canonicalFilePath();
  if (resolved.isEmpty()) return false;  // a dangling link
  // The added slash keeps siblings out: "/opt/app2" starts with "/opt/app" but not with
  // "/opt/app/".
  return resolved == canonicalRoot || resolved.startsWith(canonicalRoot + QLatin1Char('/'));
}

// An archive without entries: nothing but the end of central directory record (and its
// comment), which minizip does not find when it starts the file.
bool isEmptyArchive(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray end = file.read(22);
  if (end.size() != 22 || !end.startsWith(QByteArrayLiteral("PK\x05\x06"))) return false;
  // Zip numbers are little-endian: bytes 2C 01 give 0x2C + (0x01 << 8) = 300.
  const auto u16 = [&](int at) {
    return static_cast<uchar>(end[at]) | (static_cast<uchar>(end[at + 1]) << 8);
  };
  // Offsets 8 and 10 hold the entry counts for this disk and in total, offset 20 the comment
  // length. With a 5-byte comment the file must be exactly 27 bytes long.
  return u16(8) == 0 && u16(10) == 0 && file.size() == 22 + u16(20);
}

// Maps the nine rwx bits one by one: 0750 gives the owner everything, the group read and execute,
// others nothing. Higher mode bits are ignored.
QFileDevice::Permissions permissionsFromMode(uLong mode) {
  QFileDevice::Permissions p;
  if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
  if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
  if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
  if (mode & 0040) p |= QFileDevice::ReadGroup;
  if (mode & 0020) p |= QFileDevice::WriteGroup;
  if (mode & 0010) p |= QFileDevice::ExeGroup;
  if (mode & 0004) p |= QFileDevice::ReadOther;
  if (mode & 0002) p |= QFileDevice::WriteOther;
  if (mode & 0001) p |= QFileDevice::ExeOther;
  return p;
}

// Streams the open entry into `outPath`. Returns a result code.
int writeCurrentEntry(void* zip, const QString& outPath, char* buffer) {
  // The entry must already be open in `zip`, and `buffer` must hold kUnzipBufferSize bytes. Every
  // return closes the entry, so the caller must not close it again.
  QFile out(outPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    LOG(ERROR) << outPath.toStdString() << "open error!";
    unzCloseCurrentFile(zip);
    return kUnzipWriteError;
  }
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer, kUnzipBufferSize);
    if (n < 0) {
      LOG(ERROR) << "unzReadCurrentFile error !";
      out.close();
      unzCloseCurrentFile(zip);
      return kUnzipReadError;
    }
    if (n == 0) break;
    if (out.write(buffer, n) != n) {
      LOG(ERROR) << outPath.toStdString() << " write error!";
      out.close();
      unzCloseCurrentFile(zip);
      return kUnzipWriteError;
    }
  }
  // QFile buffers writes, so a full disk may show up only here.
  if (!out.flush()) {
    LOG(ERROR) << outPath.toStdString() << " write error!";
    out.close();
    unzCloseCurrentFile(zip);
    return kUnzipWriteError;
  }
  out.close();
  // minizip checks the entry's CRC here; a mismatch means the bytes written are corrupt.
  if (unzCloseCurrentFile(zip) != UNZ_OK) {
    LOG(ERROR) << "unzCloseCurrentFile error ! " << outPath.toStdString();
    return kUnzipReadError;
  }
  return kUnzipOk;
}

}  // namespace

// `entries` must not be null. Names are appended to what it already holds, and before they are
// checked, so after a refusal the last one is the refused name.
int unzipToDir(QString targetDir, QString zipName, QVector<QString>* entries) {
  if (!targetDir.endsWith(QLatin1Char('/'))) targetDir += QLatin1Char('/');
  const QString archivePath = targetDir + zipName;
  if (!QFileInfo::exists(archivePath)) {
    LOG(ERROR) << "file " << archivePath.toStdString() << "not exists.";
    return kUnzipReadError;
  }

  ArchiveHandle zip(unzOpen64(QFile::encodeName(archivePath).constData()));
  if (!zip) {
    // minizip cannot open an archive that is nothing but its end record; it has no entries.
    if (isEmptyArchive(archivePath)) {
      // An empty archive counts as a failed step to the first entry, not as one that cannot be
      // opened.
      LOG(ERROR) << "unzGoToFirstFile error !";
      return kUnzipReadError;
    }
    LOG(ERROR) << "unzOpen64  error !";
    return kUnzipCannotOpen;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) {
    LOG(ERROR) << "unzGetGlobalInfo64  error !";
    return kUnzipReadError;
  }
  if (unzGoToFirstFile(zip.get()) != UNZ_OK) {
    LOG(ERROR) << "unzGoToFirstFile error !";
    return kUnzipReadError;
  }

  // Resolved like the paths in staysInside, so a target folder reached through a link still
  // matches. It is empty when the folder cannot be resolved, and then the first entry is refused.
  const QString canonicalRoot = QFileInfo(targetDir).canonicalFilePath();
  std::unique_ptr<char[]> buffer(new char[kUnzipBufferSize]);
  for (ZPOS64_T i = 0; i < global.number_entry;) {
    unz_file_info64 info{};
    char name[kNameBufferSize];
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      LOG(ERROR) << "unzGetCurrentFileInfo64  error !";
      return kUnzipReadError;
    }
    // The buffer needs one byte for the terminator: 1023 bytes fit, 1024 do not.
    if (info.size_filename >= sizeof(name)) {
      // minizip leaves a name that long cut and unterminated.
      entries->append(QString::fromUtf8(name, sizeof(name)));
      LOG(ERROR) << "entry name of " << info.size_filename << " bytes is too long, refused";
      return kUnzipReadError;
    }
    const QByteArray stored(name, static_cast<int>(info.size_filename));
    const QString entryName = QString::fromUtf8(stored);
    entries->append(entryName);
    LOG(INFO) << " filename in zip = " << stored.constData();

    const QString refusal = refusalReason(entryName, info.version, info.external_fa);
    if (!refusal.isEmpty()) {
      LOG(ERROR) << "entry " << stored.constData() << " refused: " << refusal.toStdString();
      return kUnzipReadError;
    }
    const QString outPath = targetDir + entryName;
    if (canonicalRoot.isEmpty() || !staysInside(outPath, canonicalRoot)) {
      LOG(ERROR) << "entry " << stored.constData() << " refused: it leads out of "
                 << targetDir.toStdString();
      return kUnzipReadError;
    }

    if (info.external_fa & kDosDirectoryBit) {
      QDir().mkpath(outPath + QLatin1Char('/'));
    } else {
      // staysInside lets a link pass when its target lies inside the root. Opening it would write
      // through to that target, so it is refused here.
      if (QFileInfo(outPath).isSymLink()) {
        LOG(ERROR) << "entry " << stored.constData() << " refused: " << outPath.toStdString()
                   << " is a symbolic link";
        return kUnzipReadError;
      }
      if (unzOpenCurrentFile(zip.get()) != UNZ_OK) {
        LOG(ERROR) << "unzOpenCurrentFile error!";
        return kUnzipReadError;
      }
      const int written = writeCurrentEntry(zip.get(), outPath, buffer.get());
      if (written != kUnzipOk) return written;
      // 0x81ED0000 >> 16 is 0100755, and the mask leaves 0755. A mode of 0 is skipped, as applying
      // it would take away all access. This comes after the writing, so a read-only mode cannot
      // hinder it.
      const uLong mode = (info.external_fa >> 16) & 0777;
      if ((info.version >> 8) == kMadeByUnix && mode != 0)
        QFile::setPermissions(outPath, permissionsFromMode(mode));
    }

    const int next = unzGoToNextFile(zip.get());
    if (next == UNZ_END_OF_LIST_OF_FILE) break;
    if (next != UNZ_OK) {
      LOG(ERROR) << "unzGoToNextFile error!";
      return kUnzipReadError;
    }
    ++i;
  }
  buffer.reset();
  // release() gives up ownership first, so the deleter does not close the handle a second time;
  // the direct call lets the result be checked.
  if (unzClose(zip.release()) != UNZ_OK) {
    LOG(ERROR) << "unzClose error!";
    return kUnzipReadError;
  }
  return kUnzipOk;
}

// Names the files whose permissions unzipToDir leaves alone, by the same host and mode test.
// Directories are skipped. There is no error result: an archive that cannot be opened gives an
// empty set, and an unreadable or overlong entry ends the walk with the names found so far.
QSet<QString> entriesWithoutUnixModes(const QString& archivePath) {
  QSet<QString> names;
  ArchiveHandle zip(unzOpen64(QFile::encodeName(archivePath).constData()));
  if (!zip) return names;
  for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
    unz_file_info64 info{};
    char name[kNameBufferSize];
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof(name), nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        info.size_filename >= sizeof(name))
      break;
    if (info.external_fa & kDosDirectoryBit) continue;
    const uLong mode = (info.external_fa >> 16) & 0777;
    if ((info.version >> 8) != kMadeByUnix || mode == 0)
      names.insert(QString::fromUtf8(name, static_cast<int>(info.size_filename)));
  }
  return names;
}

}  // namespace pelmar

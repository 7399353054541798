#pragma once
// Unpacking of zip packages (release, updater and help-page packages), shared by both programs.
#include <QSet>
#include <QString>
#include <QVector>

namespace pelmar {

// Size of the one read buffer a call uses; entries stream through it.
inline constexpr int kUnzipBufferSize = 1024000;

// Results of unzipToDir.
enum UnzipResult : int {
  kUnzipOk = 0,          // every entry unpacked, archive closed without error
  kUnzipCannotOpen = 1,  // the archive exists but is no readable zip archive
  kUnzipReadError = 2,   // archive missing, read/checksum error, or an entry name refused
  kUnzipWriteError = 3,  // an output file cannot be opened or written
};

// Unpacks the archive `zipName` that lies in `targetDir` into `targetDir`. Directory entries
// (MS-DOS directory bit) become folders with their parents; file entries replace files of the
// same name, and their folder must exist already. Every entry name read is appended to
// *entries (never cleared). Names with a ".." component, absolute names, drive letters and
// symbolic links are refused with kUnzipReadError before anything is written for them. Unix
// permission bits of entries made on Unix are restored (masked to 0777). Logs every failure at
// ERROR level and each entry name at INFO level.
int unzipToDir(QString targetDir, QString zipName, QVector<QString>* entries);

// The names of the file entries of the archive at `archivePath` that carry no Unix permission
// bits, as zip tools on Windows write them (their files are unpacked with the default mode,
// without an execute bit). Empty when the archive cannot be read.
QSet<QString> entriesWithoutUnixModes(const QString& archivePath);

}  // namespace pelmar

#pragma once
// deleteVersion.txt in the installation root: what an installation leaves for the updater's
// next start to remove. One UTF-8 line, entries separated by ";", each a name inside the root;
// an entry containing ".zip" names a file, any other a folder.
#include <QString>
#include <QStringList>

namespace pelmar {

inline constexpr char kDeleteListName[] = "deleteVersion.txt";

// What an installation leaves behind, in the order the list is written.
struct Leftovers {
  bool fullUpdate = false;
  QString baseVersion;  // full update: the new updater's version (package Update<base>.zip)
  QString updateCurrentVersion;  // full update: the old updater's version (folder Update<it>)
  QString latestVersion;         // the installed release (package <latest>.zip)
  QString currentVersion;        // the folder of the version being replaced
};

// "Update<base>.zip", "Update<updateCurrent>" (full update only), "<latest>.zip", "<current>".
QStringList leftoverEntries(const Leftovers& leftovers);

// The list as written: the entries without empty ones, joined by ";".
QString formatDeleteList(const QStringList& entries);

// Writes the list to `path`, replacing earlier content, UTF-8 without a line end.
bool writeDeleteList(const QString& path, const QStringList& entries);

// The entries of the first line of `path`, split at ";" with empty parts kept; empty when the
// file is missing.
QStringList readDeleteList(const QString& path);

// True when `entry` may be removed from the root: not empty, ".", "..", absolute, a drive
// name or a path with a separator.
bool isSafeDeleteEntry(const QString& entry);

struct DeleteListReport {
  bool found = false;   // the list file was there (it is gone afterwards)
  QStringList removed;  // entries removed
  QStringList skipped;  // entries refused by isSafeDeleteEntry or holding the running program
  QStringList failed;   // entries whose removal failed (missing ones included)
};

// Runs <rootDir>/deleteVersion.txt: reads it, deletes it, then removes each safe entry inside
// `rootDir` (files with QFile, folders with removeDir). The folder `keepDir` (by default the
// running program's) is never removed. Failures are reported, not retried.
DeleteListReport runDeleteList(const QString& rootDir);
DeleteListReport runDeleteList(const QString& rootDir, const QString& keepDir);

}  // namespace pelmar

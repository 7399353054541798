#pragma once
// Removal of folder trees inside an installation.
#include <QString>

namespace pelmar {

// Deletes the folder tree at `path`: files, sub-folders, then the folder itself (its parents
// are never touched). Hidden entries are left in place, so a folder holding one survives.
// Symbolic links are removed as links; what they point to is never entered. A folder that
// holds the running program, or is that program's folder, is refused. True only when every
// removal succeeded; false when `path` is no folder.
bool removeDir(const QString& path);
// The same, keeping `keepDir` (and every folder that holds it) instead of the running
// program's folder.
bool removeDir(const QString& path, const QString& keepDir);

// The folder of the running program (canonical path).
QString runningProgramDir();

// True when `path` is the folder `keepDir` or one of its ancestors.
bool holdsFolder(const QString& path, const QString& keepDir);

}  // namespace pelmar

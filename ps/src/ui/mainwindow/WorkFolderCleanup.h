#pragma once
// Housekeeping of the folders beside the installation: the work pictures in "downloadPicture"
// and the logs in "log", both in the parent folder of the program's folder. The callers pass
// the program's folder and today's date, so that tests can choose both.
#include <QDate>
#include <QString>

namespace mainwindow {

// Removes the files of `folder` modified 5 or more days before `today` (calendar days, local
// time). Subfolders are left alone. Logs "No expired pic!" when no file was old enough and
// "delete oldpic failed!" for each expired file that could not be removed. A missing folder
// is left alone without a log line.
void removeExpiredFiles(const QString& folder, const QDate& today);

// At start: the expired work pictures in applicationDir + "/../downloadPicture/".
void cleanExpiredPictures(const QString& applicationDir, const QDate& today);

// At start: the expired logs in applicationDir + "/../log/", then a leftover
// applicationDir + "/../markdown.zip"; both only when the log folder exists.
void cleanExpiredLogs(const QString& applicationDir, const QDate& today);

// At exit: removes every file of applicationDir + "/../downloadPicture" whose name contains
// neither "origin" nor "timeCache"; folders stay and failures are ignored. Returns true.
bool cleanDownloadPicture(const QString& applicationDir);

}  // namespace mainwindow

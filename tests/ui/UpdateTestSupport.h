/*
 * Builds what an update check needs around it: an installation on disk, a page of widgets and the
 * contents of a fake store. Installation lays out the folders and ini files and hands their paths
 * over as seams, while UpdatePage hands its widgets over as UpdatePageWidgets. The bucket helpers
 * put releases under one key prefix, and the request counters then tell what was asked of the
 * store. Everything on disk lives in temporary folders, so an Installation has to outlive the
 * check that uses its paths.
 */
#pragma once
// A temporary installation, the update page's widgets and bucket helpers
// for the tests of the in-app update check.
//
//   <tmp>/root/Update1.2.001/   updater folder: UpdateConfig.ini, versioninfo.ini, storage.ini,
//                               the fake Update_Pelmar
//   <tmp>/root/1.2.005/         the running PelMar's folder (application folder)
//   <tmp>/work/                 working directory when a test wants it apart from the updater
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "FakeStore.h"
#include "UpdateCheck.h"
#include "ZipBuilder.h"
#include "pelmar/Platform.h"

namespace updatetest {

// Every key made here starts with this prefix. clearBucket() deletes the folder of its first
// segment, PELMAR, so the two have to change together.
inline const QString kPrefix = QStringLiteral("PELMAR/testEnvironment/");

// A file that cannot be opened reads as an empty array, the same as an empty file.
inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders first, because QFile does not. A short write counts as a failure.
inline bool writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Asking for the executable name of an empty string leaves just what the platform adds to a name,
// so files and zip entries get the same form.
inline QString exe(const QString& name) {
  return name + QString::fromStdString(pelmar::executableName(""));
}

// The QTemporaryDir member makes this type non-copyable and deletes the whole tree at the end of
// its life. The strings are paths into that tree and are useless afterwards.
struct Installation {
  QTemporaryDir tmp;
  QString root, updaterDir, appDir, workDir, startRecord;

  // The version names the updater folder and goes into the working directory's record, so the two
  // agree: 1.2.001 gives root/Update1.2.001. The application folder is 1.2.005 whatever is passed.
  // No configuration is written, which leaves the missing file as a case to test.
  explicit Installation(const QString& updaterVersion = QStringLiteral("1.2.001")) {
    root = tmp.filePath(QStringLiteral("root"));
    updaterDir = root + QStringLiteral("/Update") + updaterVersion;
    appDir = root + QStringLiteral("/1.2.005");
    workDir = tmp.filePath(QStringLiteral("work"));
    startRecord = tmp.filePath(QStringLiteral("started.txt"));
    QDir().mkpath(updaterDir);
    QDir().mkpath(appDir);
    QDir().mkpath(workDir);
    // The working directory's record names the updater folder.
    QSettings work(workDir + QStringLiteral("/versioninfo.ini"), QSettings::IniFormat);
    work.setValue(QStringLiteral("PelMar/update_version"), updaterVersion);
  }

  // The version is independent of the folder name, so a test can make them disagree. The values
  // reach the disk at the latest when ini is destroyed on return, so call this before the code
  // that reads them.
  void writeConfig(const QString& updateCurrentVersion = QStringLiteral("1.2.001")) const {
    QSettings ini(updaterDir + QStringLiteral("/UpdateConfig.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("update_software"));
    ini.setValue(QStringLiteral("app_pkg_type"), 2);
    ini.setValue(QStringLiteral("update_current_version"), updateCurrentVersion);
    ini.setValue(QStringLiteral("app_software_name"), QStringLiteral("PelMar"));
    ini.setValue(QStringLiteral("update_software_name"), QStringLiteral("PelMar_N"));
    ini.setValue(QStringLiteral("workEnvironment"), QStringLiteral("true"));
  }

  // This is the updater folder's record, not the file of the same name that the constructor writes
  // in the working directory.
  QString recordPath() const { return updaterDir + QStringLiteral("/versioninfo.ini"); }

  // Merges into the file: keys that are not in the map keep their values. The key current_version
  // is stored as PelMar/current_version.
  void writeRecord(const QMap<QString, QString>& values) const {
    QSettings ini(recordPath(), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
      ini.setValue(QStringLiteral("PelMar/") + it.key(), it.value());
  }

  // A missing file or key gives an empty string, so the two cannot be told apart from an empty
  // value.
  QString record(const QString& key) const {
    return QSettings(recordPath(), QSettings::IniFormat)
        .value(QStringLiteral("PelMar/") + key)
        .toString();
  }

  // A fake Update_Pelmar that writes its path, arguments and working directory, one a line.
  QByteArray fakeUpdaterScript() const {
    // The script writes to a .tmp file and renames it, so once startRecord exists it is complete
    // and a polling test never reads half of it. Without arguments printf still prints one empty
    // line, between the path and the working directory.
    const QByteArray record = startRecord.toUtf8();
    return "#!/bin/sh\n{ printf '%s\\n' \"$0\"; printf '%s\\n' \"$@\"; pwd; } > '" + record +
           ".tmp' && mv '" + record + ".tmp' '" + record + "'\n";
  }

  bool writeFakeUpdater(const QString& folder) const {
    // The script needs the owner's execute bit to be started as a program, and a plain written
    // file does not have it.
    const QString path = folder + QLatin1Char('/') + exe(QStringLiteral("Update_Pelmar"));
    return writeFile(path, fakeUpdaterScript()) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Fills in just the two folders; the other seams keep their defaults until the caller sets them.
  // With workInUpdater the working directory's versioninfo.ini is the one at recordPath(),
  // otherwise it is the constructor's.
  UpdateCheckSeams seams(bool workInUpdater = false) const {
    UpdateCheckSeams s;
    s.applicationDir = appDir;
    s.workingDir = workInUpdater ? updaterDir : workDir;
    return s;
  }
};

// The widgets of the settings dialog's update page and its buttons, without the dialog.
struct UpdatePage {
  // The window is held by value and becomes the parent of all the other widgets through the
  // layouts, so it deletes them and nobody else may.
  QWidget window;
  QLabel* oldVersion;
  QLabel* newVersion;
  QPushButton* update;
  QStackedWidget* pages;
  QProgressBar* progress;
  QPushButton* reload;
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* close;

  UpdatePage() {
    window.setObjectName(QStringLiteral("widget"));
    window.resize(640, 200);
    auto* column = new QVBoxLayout(&window);
    // A layout without a parent does not adopt its widgets yet; they get the window as parent when
    // addLayout() joins this row to the column.
    auto* title = new QHBoxLayout;
    auto* name = new QLabel(QStringLiteral("设置珀玛"));
    name->setObjectName(QStringLiteral("label_name"));
    close = new QPushButton(QStringLiteral("×"));
    close->setObjectName(QStringLiteral("BtnClose"));
    title->addWidget(name);
    title->addStretch();
    title->addWidget(close);
    column->addLayout(title);
    auto* heading = new QLabel(QStringLiteral("更新"));
    heading->setObjectName(QStringLiteral("label_title_2"));
    column->addWidget(heading);
    auto* row = new QHBoxLayout;
    oldVersion = new QLabel;
    oldVersion->setObjectName(QStringLiteral("label_OldVerNum"));
    row->addWidget(oldVersion);
    row->addStretch();
    pages = new QStackedWidget;
    pages->setMaximumHeight(30);
    auto* offer = new QWidget;
    auto* offerRow = new QHBoxLayout(offer);
    offerRow->setContentsMargins(0, 0, 0, 0);
    offerRow->setSpacing(20);
    newVersion = new QLabel;
    newVersion->setObjectName(QStringLiteral("label_NewVerNum"));
    update = new QPushButton(QStringLiteral("更新"));
    update->setObjectName(QStringLiteral("Btn_update"));
    update->setMinimumSize(56, 26);
    offerRow->addWidget(newVersion);
    offerRow->addWidget(update);
    auto* progressPage = new QWidget;
    auto* progressRow = new QHBoxLayout(progressPage);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(20);
    progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(24);
    progress->setMinimumWidth(200);
    reload = new QPushButton(QStringLiteral("重启"));
    reload->setObjectName(QStringLiteral("Btn_reload"));
    reload->setMinimumSize(56, 26);
    progressRow->addWidget(progress);
    progressRow->addWidget(reload);
    // The order sets the indexes: the offer is page 0 and the progress bar with the restart button
    // is page 1, the same as in the dialog's stackedWidget_2.
    pages->addWidget(offer);
    pages->addWidget(progressPage);
    row->addWidget(pages);
    column->addLayout(row);
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setMinimumSize(60, 32);
    ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setMinimumSize(60, 32);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
  }

  // Only pointers are copied, so this page must outlive whoever receives them.
  UpdatePageWidgets widgets() {
    UpdatePageWidgets w;
    w.oldVersion = oldVersion;
    w.newVersion = newVersion;
    w.update = update;
    w.pages = pages;
    w.progress = progress;
    w.reload = reload;
    w.ok = ok;
    w.cancel = cancel;
    w.close = close;
    return w;
  }
};

// The bucket of one shared fake store, emptied between tests.
inline void clearBucket(pelmar::test::FakeStore& store) {
  // Behaviours and the request log go too. Otherwise a slowed object would stay slow for the next
  // test, and the request counts would include the previous one.
  QDir(store.root() + QStringLiteral("/PELMAR")).removeRecursively();
  store.clearBehaviours();
  store.clearRequestLog();
}

// Release folders as the listing shows them (a readme in each, so they are listed).
inline void putFolders(const pelmar::test::FakeStore& store, const QStringList& folders) {
  // For 1.2.009r the key is PELMAR/testEnvironment/1.2.009r/readme.txt. No package is added, so a
  // download from such a folder fails until a test puts one there.
  for (const QString& folder : folders)
    store.putObject(kPrefix + folder + QStringLiteral("/readme.txt"),
                    "notes of " + folder.toUtf8());
}

// A release package holding <version>/PelMar.
inline QByteArray releasePackage(const QString& version) {
  // The zip is built through a file in a folder that is deleted on return, so the bytes are read
  // back before that. An empty array means that writing failed.
  pelmar::test::ZipBuilder zip;
  zip.dir(version + QLatin1Char('/'))
      .file(version + QLatin1Char('/') + exe(QStringLiteral("PelMar")),
            "program " + version.toUtf8(), 0755);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.zip"));
  return zip.write(path) ? readAll(path) : QByteArray();
}

// An updater package holding Update<version>/Update_Pelmar.
inline QByteArray updaterPackage(const QString& version, const QByteArray& updaterScript) {
  // The folder inside the zip is named like the one Installation creates, Update plus the version,
  // so unpacking it under root gives an updater folder of the same form.
  pelmar::test::ZipBuilder zip;
  const QString folder = QStringLiteral("Update") + version + QLatin1Char('/');
  zip.dir(folder).file(folder + exe(QStringLiteral("Update_Pelmar")), updaterScript, 0755);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("u.zip"));
  return zip.write(path) ? readAll(path) : QByteArray();
}

// Matches a substring, so 1.2.00 also counts requests for 1.2.005. The count starts from the last
// clearBucket().
inline int requestsContaining(const pelmar::test::FakeStore& store, const QString& text) {
  int n = 0;
  for (const auto& r : store.requests())
    if (r.target.contains(text)) ++n;
  return n;
}

// For a file name at the end of the target, where a folder listing or a longer name must not
// count.
inline int requestsEndingWith(const pelmar::test::FakeStore& store, const QString& text) {
  int n = 0;
  for (const auto& r : store.requests())
    if (r.target.endsWith(text)) ++n;
  return n;
}

}  // namespace updatetest

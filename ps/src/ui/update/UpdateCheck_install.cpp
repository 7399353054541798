// Download, installation and the hand-over to Update_Pelmar.
#include <glog/logging.h>

#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QVector>

#include <iostream>

#include "UpdateCheck.h"
#include "UpdatePageControl.h"
#include "pelmar/DeleteList.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/PackageCheck.h"
#include "pelmar/Unzip.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

using namespace pelmar;

namespace {
// reload() also searches programToRun_ for this name, so it must not occur in the main program's
// own file name.
const char kUpdaterName[] = "Update_Pelmar";
}  // namespace

// This one value names the updater package, the folder it unpacks into and a delete list field, so
// baseFolder_ has to stay the same from doUpdate() through to reload().
QString UpdateCheck::updaterBaseVersion() const { return stripKindLetters(baseFolder_); }

// Both failure paths and the refused release unlock the buttons with false. A successful install
// leaves them locked, so that restarting is the step left to the user.
void UpdateCheck::setDialogButtonsForUpdate(bool running) {
  page::setEnabled(w_.ok, !running);
  page::setEnabled(w_.cancel, !running);
  page::setVisible(w_.close, !running);
}

void UpdateCheck::onUpdateClicked() {
  // The stage changes before any work starts, so a second click is ignored. After a failure the
  // stage is Failed, and a click does nothing until the stage is Offered again.
  if (stage_ != Stage::Offered) return;
  stage_ = Stage::Downloading;
  page::setPage(w_.pages, 1);
  setDialogButtonsForUpdate(true);
  page::setEnabled(w_.reload, false);
  doUpdate();
}

void UpdateCheck::doUpdate() {
  if (!hasThreeFields(lastVersion_)) LOG(ERROR) << "format of last version error!";
  // The comparison uses what lastFailedVersion() returns as the installed version, not
  // currentVersion_.
  const QString installed = lastFailedVersion();
  const QString installedMinor = versionField(installed, 1);
  const QString latestMinor = versionField(lastVersion_, 1);
  const InstallLayout layout = InstallLayout::forUpdaterDir(updaterDir_);

  // A new minor series brings its own updater; so does a new major series, whose minor field
  // may well be the smaller one.
  bool full = versionLess(installedMinor, latestMinor);
  // From 2.9.0 to 3.1.0 the minor field drops from 9 to 1, but the major field grows from 2 to 3,
  // so the update is full. From 2.9.0 to 2.1.0 neither field grows and the release is refused.
  if (!full && installedMinor != latestMinor) {
    full = versionLess(versionField(installed, 0), versionField(lastVersion_, 0));
    if (!full) {
      LOG(ERROR) << "release " << lastVersion_.toStdString() << " does not follow "
                 << installed.toStdString() << ", not installed";
      // Nothing has been downloaded yet, so refusing only means withdrawing the offer and
      // returning to the first page.
      stage_ = Stage::NoUpdate;
      newVersionFound_ = false;
      setDialogButtonsForUpdate(false);
      page::setPage(w_.pages, 0);
      page::setText(w_.oldVersion, QObject::tr("当前版本") + installed);
      page::setText(w_.newVersion, QString());
      page::setVisible(w_.update, false);
      return;
    }
  }
  // Downloading and installing both read this flag. The updater's path and key are set only when
  // it is true and must not be used otherwise.
  fullUpdate_ = full;
  localZip_ = layout.packagePath(lastVersion_);
  objectKey_ = releasePackageKey(workEnvironment_, lastVersion_, askUser_);
  if (fullUpdate_) {
    const QString base = updaterBaseVersion();
    localUpdaterZip_ = layout.updaterPackagePath(base);
    updaterObjectKey_ = updaterPackageKey(workEnvironment_, baseFolder_, base);
  }
  downloadPackages();
}

// Fetches the program package first and, for a full update, the updater's second. The two lists
// are parallel: keys[i] is stored in localFiles[i]. Unpacking starts only after the whole loop has
// passed, so a bad updater package also stops the program package from being installed.
void UpdateCheck::downloadPackages() {
  QStringList localFiles{localZip_};
  QStringList keys{objectKey_};
  if (fullUpdate_) {
    localFiles << localUpdaterZip_;
    keys << updaterObjectKey_;
  }
  const std::optional<ObjectStoreClient> client = storageClient();
  if (!client) {
    LOG(INFO) << "getObject fail" << describeStoreError(noAccountError()).toStdString();
    failUpdate();
    return;
  }
  for (int i = 0; i < keys.size(); ++i) {
    const GetObjectOutcome got = client->getObject(
        keys[i], localFiles[i],
        [this](qint64 inc, qint64 done, qint64 total) { progressCallback(inc, done, total); });
    if (!got.ok) {
      LOG(INFO) << "getObject fail" << describeStoreError(got.error).toStdString();
      failUpdate();
      return;
    }
    // A package is unpacked only when it matches the checksum published beside it.
    QString detail;
    if (!packageMayBeUnpacked(checkPackage(*client, keys[i], localFiles[i], &detail))) {
      LOG(ERROR) << "package " << keys[i].toStdString() << " refused: " << detail.toStdString();
      // Only the refused file is removed; a package that passed earlier in the loop stays on disk.
      QFile::remove(localFiles[i]);
      failUpdate();
      return;
    }
  }
  // The name records which kind of update ran: reload() picks the folder to start from by looking
  // at it.
  programToRun_ = programFileName(QLatin1String(fullUpdate_ ? kUpdaterName : "PelMar"));
  installPackages();
}

// Reports one package at a time, so a full update runs the bar through its range twice. The
// percentage is cut to a whole number: 512 of 2048 bytes gives 25.
void UpdateCheck::progressCallback(qint64 increment, qint64 transferred, qint64 total) {
  std::cout << "ProgressCallback[] => " << increment << " ," << transferred << "," << total
            << std::endl;
  // An unknown or zero total would make the division below meaningless.
  if (total <= 0 || !w_.progress) return;
  const int percent =
      static_cast<int>(static_cast<float>(transferred) / static_cast<float>(total) * 100.0f);
  w_.progress->setValue(percent);
}

// Unpacks first, then writes the delete list, and writes the version record last. A failed unzip
// therefore returns before the list or the record is touched.
void UpdateCheck::installPackages() {
  LOG(INFO) << "QDir::currentPath()" << workingDir().toStdString();
  const InstallLayout layout = InstallLayout::forUpdaterDir(updaterDir_);
  const std::string unzipFailed =
      "unzip download" + appSoftwareName_.toStdString() + "packet failed!";
  QVector<QString> entries;
  // The file name is rebuilt here instead of being taken from localZip_, so it has to agree with
  // the path layout.packagePath() gave the download.
  if (unzipToDir(rootDir_, lastVersion_ + QStringLiteral(".zip"), &entries) != kUnzipOk) {
    LOG(ERROR) << unzipFailed;
    failUpdate();
    return;
  }
  const QString base = updaterBaseVersion();
  if (fullUpdate_) {
    if (unzipToDir(rootDir_, QStringLiteral("Update") + base + QStringLiteral(".zip"), &entries) !=
        kUnzipOk) {
      LOG(ERROR) << unzipFailed;
      failUpdate();
      return;
    }
    // From here on the record is the new updater's.
    versionInfoPath_ = layout.updaterDirFor(base) + QStringLiteral("/versioninfo.ini");
    LOG(INFO) << "current_version_" << currentVersion_.toStdString();
    LOG(INFO) << "update_v" << base.toStdString();
    QFile::remove(localUpdaterZip_);
  }

  // Old entries are only listed here, not deleted.
  Leftovers leftovers;
  leftovers.fullUpdate = fullUpdate_;
  leftovers.baseVersion = base;
  leftovers.updateCurrentVersion = updateCurrentVersion_;
  leftovers.latestVersion = lastVersion_;
  leftovers.currentVersion = currentVersion_;
  const QStringList deleteList = leftoverEntries(leftovers);
  LOG(INFO) << "deleteList" << formatDeleteList(deleteList).toStdString();
  // A list that cannot be written is logged and the update goes on, unlike a failed record below.
  if (!writeDeleteList(layout.deleteListPath(), deleteList))
    LOG(ERROR) << "cannot write " << layout.deleteListPath().toStdString();

  // Built only now, because a full update has just pointed versionInfoPath_ at the new updater's
  // folder.
  VersionInfoFile record(versionInfoPath_, appSoftwareName_);
  if (!writeInstalledRecord(record, lastVersion_,
                            layout.installedProgram(lastVersion_, appSoftwareName_))) {
    // Without the record the updater would start the old version: no restart is offered.
    LOG(ERROR) << "cannot write " << versionInfoPath_.toStdString();
    failUpdate();
    return;
  }
  // onReloadClicked() acts only in this stage, so it is set once the record is on disk.
  stage_ = Stage::Installed;
  page::setEnabled(w_.reload, true);
}

// Shared end of failed downloads and installs. It resets the dialog only; files already fetched or
// unpacked stay where they are.
void UpdateCheck::failUpdate() {
  // The dialog stays on the progress page but can be closed again.
  stage_ = Stage::Failed;
  page::setEnabled(w_.reload, false);
  setDialogButtonsForUpdate(false);
}

void UpdateCheck::onReloadClicked() {
  if (stage_ != Stage::Installed) return;
  reload();
}

// Starts the updater, never the main program directly: the new one after a full update, otherwise
// the one in updaterDir_. Its own path is passed as the first argument.
void UpdateCheck::reload() {
  const QString updater = programFileName(QLatin1String(kUpdaterName));
  // After a full update the new updater, unpacked beside the installed versions.
  const QString program =
      programToRun_.contains(QLatin1String(kUpdaterName))
          ? InstallLayout::forUpdaterDir(updaterDir_).updaterDirFor(updaterBaseVersion()) +
                QLatin1Char('/') + updater
          : updaterDir_ + QLatin1Char('/') + updater;
  // Both programs expect the updater folder as their working directory.
  if (!seams_.startDetached(program, QStringList{program}, QFileInfo(program).absolutePath()))
    LOG(ERROR) << " reload " << program.toStdString() << "  failed!";
  stage_ = Stage::Restarting;
  seams_.exit(0);
}

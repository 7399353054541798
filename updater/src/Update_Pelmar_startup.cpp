// Start-up bookkeeping: worker and timers, leftovers of the last installation, UpdateConfig.ini
// and the version record.
#include <glog/logging.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "QHttpInterfacer.h"
#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/DeleteList.h"
#include "pelmar/FileTree.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/StorageConfig.h"
#include "pelmar/UpdateConfig.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

namespace {

// Only logs: a version with some other number of fields is still used by the caller afterwards.
void logIfNotThreeFields(const QString& version) {
  if (!pelmar::hasThreeFields(version)) LOG(ERROR) << "format of last version error!";
}

// The first entry of an address list, logged.
QString firstAddress(const QStringList& list, const char* what) {
  // An empty list yields an empty string, so versionNotify later sends its machine text with that
  // part blank.
  if (list.isEmpty()) {
    LOG(ERROR) << "get " << what << " failed!";
    return QString();
  }
  LOG(INFO) << "get " << what << " : " << list.first().toStdString();
  return list.first();
}

}  // namespace

// Works in a fixed order: worker objects, folders, hand-over, leftovers, UpdateConfig.ini, storage
// account, version record, then the storage check or a local launch. Later steps read members that
// earlier ones fill, so moving a step up would make it work with unset paths or names.
void Update_Pelmar::initUpdateLocalServer() {
  const UpdaterSeams& seams = updaterSeams();
  // The process, the timer and the worker are each created and connected only while their pointer
  // is null, so a repeated call does not connect the handlers twice.
  if (!process) {
    // Owned by the window, which lets go of it while a child still runs (see the destructor).
    process = new QProcess(this);
    if (updateEnabled) {
      connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
              [this](int code, QProcess::ExitStatus status) { onProcessFinished(code, status); });
      connect(process, &QProcess::errorOccurred, this,
              [this](QProcess::ProcessError error) { onProcessError(error); });
    }
  }
  if (!launchTimer && updateEnabled) {
    // Started by handleDownloadResult after it launches a new version; if it runs out,
    // onLaunchTimeout takes that start as failed.
    launchTimer = new QTimer();
    launchTimer->setSingleShot(true);
    connect(launchTimer, &QTimer::timeout, this, [this] { onLaunchTimeout(); });
  }
  if (updateEnabled) {
    if (!httpWorker) {
      httpWorker = new QHttpInterfacer();
      httpWorker->setRequestTimeout(seams.requestTimeoutMs);
      // Requests leave through these two signals and results come back to OnPostReceived, which
      // tells them apart by their type.
      connect(this, &Update_Pelmar::httpPostSignal, httpWorker, &QHttpInterfacer::post);
      connect(this, &Update_Pelmar::downloadFileSignal, httpWorker,
              &QHttpInterfacer::download_file);
      connect(httpWorker, &QHttpInterfacer::sgn_http_post_received, this,
              &Update_Pelmar::OnPostReceived);
      connect(httpWorker, &QHttpInterfacer::sgn_transfer_progress, this,
              &Update_Pelmar::OnDownloadProgress);
    }
    ipv4 = firstAddress(getIpv4List(), "ipv4");
    mac = firstAddress(getMacList(), "mac");
  }

  // Provisional names: the values from UpdateConfig.ini replace them below, so they last only if
  // the method returns before that.
  appSoftwareName = QStringLiteral("PelMar");
  updateSoftwareName = QStringLiteral("PelMar_N");

  const pelmar::InstallLayout layout = pelmar::InstallLayout::forUpdaterDir(
      seams.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : seams.appDir);
  appDir = layout.appDir;
  rootDir = layout.rootDir;

  // After a completed full update the leftovers are the new updater's to remove.
  if (handOverToNewUpdater()) return;

  // The list is deleted before its entries are removed, so a failing removal is not retried;
  // the updater's own folder is never removed.
  const pelmar::DeleteListReport leftovers = pelmar::runDeleteList(rootDir, appDir);
  if (leftovers.found) {
    LOG(INFO) << "leftovers removed: " << leftovers.removed.join(';').toStdString()
              << " skipped: " << leftovers.skipped.join(';').toStdString()
              << " failed: " << leftovers.failed.join(';').toStdString();
  }

  updateConfigPath = layout.updateConfigPath();
  const std::optional<pelmar::UpdateConfig> config = pelmar::readUpdateConfig(updateConfigPath);
  if (!config) {
    LOG(ERROR) << "There isn't UpdateConfig.ini !";
    // The return after this call keeps the unread configuration from being used even if endUpdater
    // comes back to its caller.
    endUpdater(0);
    return;
  }
  appPkgType = config->appPkgType;
  updateCurrentVersion = config->updateCurrentVersion;
  appSoftwareName = config->appSoftwareName;
  updateSoftwareName = config->updateSoftwareName;
  webServerUrl = config->webServerUrl;
  fileServerUrl = config->fileServerUrl;
  // keyPrefix() is derived from this folder, so it must be set before the first storage listing.
  workEnvironment = config->environmentFolder();

  QString problem;
  // Failing to read the account is not fatal: makeStoreClient refuses to build a client without
  // haveStorageAccount_, and checkStorageVersion then launches the installed version.
  if (const std::optional<pelmar::StorageConfig> storage =
          pelmar::readStorageConfig(layout.storageIniPath(), &problem)) {
    endpoint = storage->endpoint.toStdString();
    bucketName = storage->bucket.toStdString();
    accessKeyId = storage->accessKeyId.toStdString();
    accessKeySecret = storage->accessKeySecret.toStdString();
    haveStorageAccount_ = true;
  } else {
    LOG(ERROR) << "storage.ini: " << problem.toStdString();
  }

  checkMarkdownPackage();
  logIfNotThreeFields(updateCurrentVersion);

  versionInfoPath = layout.versionInfoPath();
  // The record is opened under appSoftwareName, so this has to follow the reading of
  // UpdateConfig.ini.
  pelmar::VersionInfoFile record(versionInfoPath, appSoftwareName);
  const QString bundledExe = layout.bundledProgram(updateCurrentVersion, appSoftwareName);
  auto runChecks = [this] {
    if (online) {
      checkMarkdownPackage();
      checkStorageVersion();
    } else {
      launchCurrentVersion(false);
    }
  };
  if (record.exists()) {
    currentVersion = record.value(QLatin1String(pelmar::kKeyCurrentVersion));
    logIfNotThreeFields(currentVersion);
    // With 1.2.0 recorded and 1.3.0 in UpdateConfig.ini, the record is moved to 1.3.0 and that
    // version is launched without asking the storage. Equal versions are not "less" and go to
    // runChecks.
    if (pelmar::versionLess(currentVersion, updateCurrentVersion)) {
      pelmar::writeVersionRecord(record, updateCurrentVersion, bundledExe);
      LOG(INFO) << "update version config file:" << versionInfoPath.toStdString();
      currentVersion = updateCurrentVersion;
      launchCurrentVersion(false);
      // launchCurrentVersion can end the updater; this flag keeps the rest of the start-up from
      // running after that.
      if (ended_) return;
      LOG(INFO) << "update_current_version_." << updateCurrentVersion.toStdString();
    } else {
      runChecks();
      if (ended_) return;
    }
  } else {
    // First start: the record is created from the bundled version, and unlike the branch for an
    // older record, the checks still follow.
    pelmar::writeVersionRecord(record, updateCurrentVersion, bundledExe);
    LOG(INFO) << "create version config file:" << versionInfoPath.toStdString();
    currentVersion = updateCurrentVersion;
    runChecks();
    if (ended_) return;
  }
  LOG(INFO) << "UpdateLocalServer init completed.";
}

// Passes appDir along, so it relies on initUpdateLocalServer having set that folder.
bool Update_Pelmar::removeDir(QString path) { return pelmar::removeDir(path, appDir); }

// Returns true only after the other updater has been started and endUpdater called; with false
// this updater carries on. It reads the configuration and the record itself because the members
// for them are not filled yet at this point of the start-up.
bool Update_Pelmar::handOverToNewUpdater() {
  const pelmar::InstallLayout layout{appDir, rootDir};
  const std::optional<pelmar::UpdateConfig> config =
      pelmar::readUpdateConfig(layout.updateConfigPath());
  if (!config) return false;
  const QString updateVersion =
      pelmar::VersionInfoFile(layout.versionInfoPath(), config->appSoftwareName)
          .value(QLatin1String(pelmar::kKeyUpdateVersion));
  // The value becomes a folder name below, so an empty or malformed one must stop here.
  if (!pelmar::isVersionName(updateVersion)) return false;
  const QString target = layout.updaterDirFor(updateVersion);
  // The updater that was handed the work reads a record too. When that names its own folder it
  // stops here instead of starting itself again.
  if (target == appDir) return false;
  const QString program =
      target + QLatin1Char('/') + pelmar::programFileName(QStringLiteral("Update_Pelmar"));
  const QFileInfo info(program);
  // The new folder's own record names that folder itself (or no other): never a chain or a loop.
  const pelmar::VersionInfoFile targetRecord(target + QStringLiteral("/versioninfo.ini"),
                                             config->appSoftwareName);
  const QString targetNames = targetRecord.value(QLatin1String(pelmar::kKeyUpdateVersion));
  // A folder without an executable program or without a record of its own is refused, so an
  // incomplete copy does not replace a working updater.
  if (!info.isFile() || !info.isExecutable() || !targetRecord.exists() ||
      (!targetNames.isEmpty() && targetNames != updateVersion)) {
    LOG(ERROR) << "the record names the updater " << program.toStdString()
               << ", which cannot take over; this updater goes on";
    return false;
  }
  LOG(INFO) << "hand over to the updater " << program.toStdString();
  // The new updater takes the single-instance lock itself.
  if (updaterSeams().releaseInstance) updaterSeams().releaseInstance();
  // The child is detached and must outlive this process, so its three standard streams go to the
  // null device instead of being shared with this one. It receives the same arguments and runs in
  // its own folder.
  QProcess starter;
  starter.setProgram(program);
  starter.setArguments(param.args);
  starter.setWorkingDirectory(target);
  starter.setStandardInputFile(QProcess::nullDevice());
  starter.setStandardOutputFile(QProcess::nullDevice());
  starter.setStandardErrorFile(QProcess::nullDevice());
  if (!starter.startDetached()) {
    LOG(ERROR) << "start of " << program.toStdString() << " failed; this updater goes on";
    return false;
  }
  endUpdater(0);
  return true;
}

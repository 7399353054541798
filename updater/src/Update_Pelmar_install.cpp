// Download and installation: the offer page, the packages with their progress, unpacking,
// the version records and the help-page package.
#include <glog/logging.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <cstdio>
#include <memory>

#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/DeleteList.h"
#include "pelmar/HelpPackageRecord.h"
#include "pelmar/ObjectStore.h"
#include "pelmar/PackageCheck.h"
#include "pelmar/Unzip.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

namespace {

void printGetObjectFailure(const pelmar::StoreError& error) {
  const QByteArray line =
      (QStringLiteral("getObject fail") + pelmar::describeStoreError(error)).toUtf8();
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
}

}  // namespace

void Update_Pelmar::showReadme(QString key) {
  QString notes;
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  // The notes are kept in the updater folder, which is the working folder of a normal start.
  const QString readme = appDir + QStringLiteral("/readme.txt");
  if (makeStoreClient(&client)) {
    const pelmar::GetObjectOutcome outcome = client->getObject(key, readme);
    if (outcome.ok) {
      QFile file(readme);
      if (file.open(QIODevice::ReadOnly)) notes = QString::fromUtf8(file.readAll());
    } else {
      printGetObjectFailure(outcome.error);
    }
  }
  // Without its notes the release is still offered, so both buttons keep working.
  ui.stackedWidget->setCurrentIndex(0);
  ui.label_4->setText(notes);
  if (!offerConnected_) {
    offerConnected_ = true;
    connect(ui.pushButton_do_update, &QPushButton::clicked, this,
            &Update_Pelmar::onDoUpdateClicked);
    connect(ui.pushButton_no_update, &QPushButton::clicked, this,
            &Update_Pelmar::onNoUpdateClicked);
  }
}

void Update_Pelmar::showProgressPage() {
  ui.stackedWidget->setCurrentIndex(1);
  ui.pushButton_no_update->hide();
  ui.pushButton_do_update->hide();
  ui.closex->hide();
}

void Update_Pelmar::onDoUpdateClicked() {
  showProgressPage();
  onDoUpdate();
}

void Update_Pelmar::onNoUpdateClicked() {
  pelmar::VersionInfoFile record(versionInfoPath, appSoftwareName);
  record.setValue(QLatin1String(pelmar::kKeyForbidVersion), lastVersion);
  hide();
  launchCurrentVersion(false);
  // When that start failed, the click's second handler closes the window.
}

void Update_Pelmar::onForcedUpdateTimeout() { onDoUpdate(); }

void Update_Pelmar::onCloseClicked() { close(); }

void Update_Pelmar::fallBackToInstalledVersion() {
  hide();
  launchCurrentVersion(false);
  if (ended_) return;
  showErrorPage(QStringLiteral("更新未完成，已安装的版本也无法启动。请重新安装或联系客服。"));
}

void Update_Pelmar::onDoUpdate() {
  if (!pelmar::isPlainVersionName(lastVersion)) {
    LOG(ERROR) << "format of last version error!";
    fallBackToInstalledVersion();
    return;
  }
  if (!updateEnabled) return;
  const QString installed = pelmar::VersionInfoFile(versionInfoPath, appSoftwareName)
                                .value(QLatin1String(pelmar::kKeyLastFailedVersion));
  const pelmar::InstallLayout layout{appDir, rootDir};
  objectKey = pelmar::releasePackageKey(workEnvironment, lastVersion, askUser);
  localZip = layout.packagePath(lastVersion);
  // Another series (its middle field differs, also when the installed version has none)
  // brings its own updater.
  fullUpdate = pelmar::versionField(installed, 1) != pelmar::versionField(lastVersion, 1);
  if (fullUpdate) {
    const QString baseVersion = pelmar::stripKindLetters(baseFolder);
    updaterObjectKey = pelmar::updaterPackageKey(workEnvironment, baseFolder, baseVersion);
    localUpdaterZip = layout.updaterPackagePath(baseVersion);
  }
  downloadPackages();
}

bool Update_Pelmar::downloadOne(const pelmar::ObjectStoreClient& client, const QString& key,
                                const QString& localFile, bool withProgress) {
  pelmar::TransferProgress progress;
  if (withProgress) {
    showProgress(0, 0);
    progress = [this](qint64 increment, qint64 transferred, qint64 total) {
      ProgressCallback(static_cast<size_t>(increment), transferred, total, this);
    };
  }
  const pelmar::GetObjectOutcome outcome = client.getObject(key, localFile, progress);
  if (!outcome.ok) {
    LOG(INFO) << "getObject fail" << pelmar::describeStoreError(outcome.error).toStdString();
    return false;
  }
  QString detail;
  const pelmar::PackageCheck check = pelmar::checkPackage(client, key, localFile, &detail);
  if (!pelmar::packageMayBeUnpacked(check)) {
    LOG(ERROR) << "package check failed for " << key.toStdString() << ": " << detail.toStdString();
    QFile::remove(localFile);
    return false;
  }
  return true;
}

void Update_Pelmar::downloadPackages() {
  QVector<QPair<QString, QString>> downloads{{objectKey, localZip}};
  if (fullUpdate) downloads.append({updaterObjectKey, localUpdaterZip});
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  if (!makeStoreClient(&client)) {
    LOG(ERROR) << "getObject fail: no storage account";
    fallBackToInstalledVersion();
    return;
  }
  for (const auto& [key, localFile] : downloads) {
    if (!downloadOne(*client, key, localFile, true)) {
      fallBackToInstalledVersion();
      return;
    }
  }
  client.reset();
  installPackages();
}

void ProgressCallback(size_t increment, int64_t transferred, int64_t total, void* userData) {
  std::printf("ProgressCallback[] => %zu ,%lld,%lld\n", increment,
              static_cast<long long>(transferred), static_cast<long long>(total));
  std::fflush(stdout);
  static_cast<Update_Pelmar*>(userData)->showProgress(transferred, total);
}

void Update_Pelmar::showProgress(qint64 transferred, qint64 total) {
  // An unknown size shows 0 % until the size is known.
  int percent = 0;
  if (total > 0) {
    percent = static_cast<int>(static_cast<float>(transferred) / static_cast<float>(total) * 100);
  }
  percent = qBound(0, percent, 100);
  ui.update_progress_bar->setValue(percent);
  ui.label_3->setText(QString::number(percent) + QLatin1Char('%'));
  // The download blocks the event loop: paint now so the page moves.
  if (isVisible()) {
    ui.update_progress_bar->repaint();
    ui.label_3->repaint();
  }
  if (updaterSeams().progressShown) updaterSeams().progressShown(percent);
}

void Update_Pelmar::installPackages() {
  LOG(INFO) << "QDir::currentPath()" << QDir::currentPath().toStdString();
  const QByteArray unzipFailed =
      (QStringLiteral("unzip download") + appSoftwareName + QStringLiteral("packet failed!"))
          .toUtf8();
  QVector<QString> entries;
  if (pelmar::unzipToDir(rootDir, lastVersion + QStringLiteral(".zip"), &entries) != 0) {
    LOG(ERROR) << unzipFailed.constData();
    fallBackToInstalledVersion();
    return;
  }
  const pelmar::InstallLayout layout{appDir, rootDir};
  pelmar::Leftovers leftovers;
  leftovers.fullUpdate = fullUpdate;
  leftovers.latestVersion = lastVersion;
  leftovers.currentVersion = currentVersion;
  QString updateVersion;
  if (fullUpdate) {
    const QString baseVersion = pelmar::stripKindLetters(baseFolder);
    if (pelmar::unzipToDir(rootDir, QStringLiteral("Update") + baseVersion + QStringLiteral(".zip"),
                           &entries) != 0) {
      LOG(ERROR) << unzipFailed.constData();
      fallBackToInstalledVersion();
      return;
    }
    versionInfoPath = layout.updaterDirFor(baseVersion) + QStringLiteral("/versioninfo.ini");
    LOG(INFO) << "current_version_" << currentVersion.toStdString();
    LOG(INFO) << "update_v" << baseVersion.toStdString();
    QFile::remove(localUpdaterZip);
    leftovers.baseVersion = baseVersion;
    leftovers.updateCurrentVersion = updateCurrentVersion;
    updateVersion = baseVersion;
  }
  hide();
  const QStringList list = pelmar::leftoverEntries(leftovers);
  LOG(INFO) << "deleteList" << pelmar::formatDeleteList(list).toStdString();
  pelmar::writeDeleteList(layout.deleteListPath(), list);

  const QString newProgram = layout.installedProgram(lastVersion, appSoftwareName);
  pelmar::VersionInfoFile record(versionInfoPath, appSoftwareName);
  if (!pelmar::writeInstalledRecord(record, lastVersion, newProgram, updateVersion)) {
    LOG(ERROR) << "cannot write " << versionInfoPath.toStdString();
  }
  if (startProcess(newProgram, param.args, false) != 0) {
    LOG(ERROR) << "launch new" << appSoftwareName.toStdString() << "failed.";
    showErrorPage(QStringLiteral("新版本已安装，但无法启动。请重新安装或联系客服。"));
    return;
  }
  endUpdater(0);
}

void Update_Pelmar::downloadMarkdownPackage(QString folderKey) {
  const pelmar::InstallLayout layout{appDir, rootDir};
  const QString iniPath = layout.markdownIniPath();
  if (!QFile::exists(iniPath)) {
    LOG(ERROR) << "There isn't markdown.ini !";
    return;
  }
  const int installed = pelmar::readHelpPackageNumber(iniPath);
  const int offered = pelmar::helpPackageNumberOf(folderKey);
  if (installed >= offered) return;
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  if (!makeStoreClient(&client)) return;
  const QString zipPath = appDir + QStringLiteral("/markdown.zip");
  const QString key = folderKey + QStringLiteral("/markdown.zip");
  const pelmar::GetObjectOutcome outcome = client->getObject(key, zipPath);
  if (!outcome.ok) {
    printGetObjectFailure(outcome.error);
    return;
  }
  QString detail;
  if (!pelmar::packageMayBeUnpacked(pelmar::checkPackage(*client, key, zipPath, &detail))) {
    LOG(ERROR) << "package check failed for " << key.toStdString() << ": " << detail.toStdString();
    QFile::remove(zipPath);
    return;
  }
  client.reset();
  QVector<QString> entries;
  if (pelmar::unzipToDir(appDir, QStringLiteral("markdown.zip"), &entries) != 0) {
    LOG(ERROR) << "unzip download markdown.zip packet failed!";
    return;
  }
  pelmar::writeHelpPackageNumber(iniPath, offered);
  if (!QFile::remove(zipPath)) LOG(ERROR) << "remove markdown.zip packet failed!";
}

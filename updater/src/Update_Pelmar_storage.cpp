// Release discovery: the listing of the update bucket and the update decision.
#include <glog/logging.h>

#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/ObjectStore.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

namespace {

void printLine(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void printPage(const pelmar::ListObjectsResult& page) {
  for (const pelmar::ObjectSummary& object : page.objects) {
    printLine(QStringLiteral("object,name:") + object.key + QStringLiteral(",size:") +
              QString::number(object.size) + QStringLiteral(",lastmodify time:") +
              object.lastModified);
  }
  for (const QString& prefix : page.commonPrefixes) {
    printLine(QStringLiteral("commonPrefix,name:") + prefix);
  }
}

}  // namespace

QString Update_Pelmar::keyPrefix() const { return pelmar::bucketKeyPrefix(workEnvironment); }

bool Update_Pelmar::makeStoreClient(std::unique_ptr<pelmar::ObjectStoreClient>* client) {
  if (!haveStorageAccount_) return false;
  pelmar::StorageConfig config;
  config.endpoint = QString::fromStdString(endpoint);
  config.bucket = QString::fromStdString(bucketName);
  config.accessKeyId = QString::fromStdString(accessKeyId);
  config.accessKeySecret = QString::fromStdString(accessKeySecret);
  pelmar::ClientOptions options;
  options.idleTimeoutMs = updaterSeams().requestTimeoutMs;
  *client = std::make_unique<pelmar::ObjectStoreClient>(config, options);
  return true;
}

void Update_Pelmar::checkStorageVersion() {
  const QString prefix = keyPrefix();
  LOG(INFO) << "keyPrefix" << prefix.toStdString();
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  if (!makeStoreClient(&client)) {
    printLine(QStringLiteral("ListObjects fail,code:") + pelmar::kErrConfiguration +
              QStringLiteral(",message:no storage account,requestId:"));
    launchCurrentVersion(false);
    return;
  }

  QString marker;
  for (int pages = 0;; ++pages) {
    pelmar::ListObjectsRequest request;
    request.prefix = prefix;
    request.delimiter = QStringLiteral("/");
    request.marker = marker;
    const pelmar::ListObjectsOutcome outcome = client->listObjects(request);
    if (!outcome.ok) {
      printLine(QStringLiteral("ListObjects fail") + pelmar::describeStoreError(outcome.error));
      launchCurrentVersion(false);
      return;
    }
    printPage(outcome.result);
    for (const QString& common : outcome.result.commonPrefixes) {
      if (!pelmar::isReleaseFolderKey(common)) continue;
      const QString name = pelmar::folderNameOf(common, prefix);
      latestFolder = name;
      if (name.contains(QLatin1String("001"))) baseFolder = name;
    }
    if (!outcome.result.truncated) break;
    // A listing whose marker does not move on would never end.
    if (outcome.result.nextMarker.isEmpty() || outcome.result.nextMarker == marker ||
        pages >= 10000) {
      printLine(QStringLiteral("ListObjects fail,code:") + pelmar::kErrInvalidResponse +
                QStringLiteral(",message:the listing does not advance,requestId:"));
      launchCurrentVersion(false);
      return;
    }
    marker = outcome.result.nextMarker;
  }

  if (latestFolder.contains(QLatin1Char('r'))) {
    askUser = true;
    latestFolder.remove(QLatin1Char('r'));
  } else if (latestFolder.contains(QLatin1Char('i'))) {
    askUser = false;
    latestFolder.remove(QLatin1Char('i'));
  }
  lastVersion = latestFolder;
  // Folder names become paths of the installation: anything but a plain version is refused.
  if ((!lastVersion.isEmpty() && !pelmar::isPlainVersionName(lastVersion)) ||
      (!baseFolder.isEmpty() && !pelmar::isPlainVersionName(baseFolder))) {
    printLine(QStringLiteral("ListObjects fail,code:") + pelmar::kErrInvalidResponse +
              QStringLiteral(",message:a release folder is not named by a version,requestId:"));
    lastVersion.clear();
    baseFolder.clear();
    launchCurrentVersion(false);
    return;
  }

  pelmar::VersionInfoFile record(versionInfoPath, appSoftwareName);
  const QString installed = record.value(QLatin1String(pelmar::kKeyLastFailedVersion));
  LOG(INFO) << "last_version_" << lastVersion.toStdString();
  LOG(INFO) << "last_failed_version" << installed.toStdString();

  if (!pelmar::versionLess(installed, lastVersion)) {
    LOG(INFO) << "there is no new version need to download.";
    launchCurrentVersion(true);
    return;
  }
  if (askUser) {
    const QString forbid = record.value(QLatin1String(pelmar::kKeyForbidVersion));
    LOG(INFO) << "forbid_v" << forbid.toLocal8Bit().constData();
    LOG(INFO) << "last_version_" << lastVersion.toLocal8Bit().constData();
    if (forbid == lastVersion) {
      launchCurrentVersion(true);
      return;
    }
    showReadme(pelmar::readmeKey(workEnvironment, lastVersion));
    show();
    return;
  }
  showProgressPage();
  show();
  QTimer::singleShot(updaterSeams().forcedUpdateDelayMs, this, [this] { onForcedUpdateTimeout(); });
}

void Update_Pelmar::checkMarkdownPackage() {
  const QString prefix = keyPrefix();
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  if (!makeStoreClient(&client)) return;
  pelmar::ListObjectsRequest request;
  request.prefix = prefix;
  request.delimiter = QStringLiteral("/");
  const pelmar::ListObjectsOutcome outcome = client->listObjects(request);
  if (!outcome.ok) {
    printLine(QStringLiteral("ListObjects fail") + pelmar::describeStoreError(outcome.error));
    return;
  }
  printPage(outcome.result);
  QString helpFolder;
  for (const QString& common : outcome.result.commonPrefixes) {
    if (pelmar::isHelpFolderKey(common)) helpFolder = pelmar::folderNameOf(common, prefix);
  }
  if (helpFolder.contains(QLatin1String("MN"))) downloadMarkdownPackage(prefix + helpFolder);
}

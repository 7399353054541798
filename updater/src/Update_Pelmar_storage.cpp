// Release discovery: the listing of the update bucket and the update decision.
#include <glog/logging.h>

#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/ListingPages.h"
#include "pelmar/ObjectStore.h"
#include "pelmar/ReleaseChoice.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

namespace {

// The flush makes each line appear at once even when standard output is a pipe or a file, where it
// would otherwise wait in the buffer.
void printLine(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A failed listing: on standard output as always, and in the log, where an operator finds why
// (wrong key, wrong secret, missing bucket, TLS, refused connection).
void reportListingFailure(const QString& line) {
  printLine(line);
  LOG(ERROR) << line.toStdString();
}

// Serves both listings: checkStorageVersion hands it to listAllObjects as a callback, while
// checkMarkdownPackage calls it on its single result.
void printPage(const pelmar::ListObjectsResult& page) {
  for (const QString& line : pelmar::listingPageLines(page)) printLine(line);
}

}  // namespace

QString Update_Pelmar::keyPrefix() const { return pelmar::bucketKeyPrefix(workEnvironment); }

// Builds a new client from the stored account on each call. Without an account it returns false
// and leaves *client untouched, so callers must test the result before using the pointer.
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

// Lists the release folders, picks one and compares it with the version record. It ends either in
// launchCurrentVersion, with false after a failure and true when nothing is to be installed, or
// with the window shown for an update.
void Update_Pelmar::checkStorageVersion() {
  const QString prefix = keyPrefix();
  LOG(INFO) << "keyPrefix" << prefix.toStdString();
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  if (!makeStoreClient(&client)) {
    reportListingFailure(QStringLiteral("ListObjects fail,code:") + pelmar::kErrConfiguration +
                         QStringLiteral(",message:no storage account,requestId:"));
    launchCurrentVersion(false);
    return;
  }

  // The delimiter makes the store group keys by folder: under a prefix "p/", the key
  // "p/1.2.0/a.zip" appears as the common prefix "p/1.2.0/". chooseRelease works on these
  // prefixes, not on single files.
  const pelmar::ListObjectsOutcome listing =
      client->listAllObjects(prefix, QStringLiteral("/"), 0, printPage);
  if (!listing.ok) {
    reportListingFailure(QStringLiteral("ListObjects fail") +
                         pelmar::describeStoreError(listing.error));
    launchCurrentVersion(false);
    return;
  }
  // One decision after the last page: the latest release is the last release folder listed.
  const pelmar::ReleaseChoice choice = pelmar::chooseRelease(listing.result.commonPrefixes, prefix);
  // These members are filled before the refusal is tested, so they hold the choice even when it is
  // refused. askUser changes only if the choice carries a value; otherwise its earlier value
  // stays.
  baseFolder = choice.baseFolder;
  if (choice.askUser) askUser = *choice.askUser;
  latestFolder = choice.version;
  lastVersion = choice.version;
  if (choice.refusal) {
    reportListingFailure(QStringLiteral("ListObjects fail") +
                         pelmar::describeStoreError(*choice.refusal));
    launchCurrentVersion(false);
    return;
  }

  pelmar::VersionInfoFile record(versionInfoPath, appSoftwareName);
  // This is the key that recordFailedVersion writes, so a version that failed to start is not
  // offered again.
  const QString installed = record.value(QLatin1String(pelmar::kKeyLastFailedVersion));
  LOG(INFO) << "last_version_" << lastVersion.toStdString();
  LOG(INFO) << "last_failed_version" << installed.toStdString();

  // With 1.4.0 recorded, a listed 1.4.0 ends here and a listed 1.5.0 goes on.
  if (!pelmar::versionLess(installed, lastVersion)) {
    LOG(INFO) << "there is no new version need to download.";
    launchCurrentVersion(true);
    return;
  }
  if (askUser) {
    const QString forbid = record.value(QLatin1String(pelmar::kKeyForbidVersion));
    LOG(INFO) << "forbid_v" << forbid.toLocal8Bit().constData();
    LOG(INFO) << "last_version_" << lastVersion.toLocal8Bit().constData();
    // onCancleUpdate writes this value. Only an exact match is held back, so a later release is
    // offered again, and a forced release never reaches this test.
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
  // Returns to the event loop so that the progress page can be drawn before the installation
  // begins. With this as context, the call is dropped if the window is destroyed first.
  QTimer::singleShot(updaterSeams().forcedUpdateDelayMs, this, [this] { onForcedUpdateTimeout(); });
}

// Failures here only end this check and launch nothing, unlike in checkStorageVersion, because the
// callers go on with the start-up themselves.
void Update_Pelmar::checkMarkdownPackage() {
  const QString prefix = keyPrefix();
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  if (!makeStoreClient(&client)) return;
  pelmar::ListObjectsRequest request;
  request.prefix = prefix;
  request.delimiter = QStringLiteral("/");
  const pelmar::ListObjectsOutcome outcome = client->listObjects(request);
  if (!outcome.ok) {
    reportListingFailure(QStringLiteral("ListObjects fail") +
                         pelmar::describeStoreError(outcome.error));
    return;
  }
  printPage(outcome.result);
  QString helpFolder;
  for (const QString& common : outcome.result.commonPrefixes) {
    // If several help folders are listed, the last one wins.
    if (pelmar::isHelpFolderKey(common)) helpFolder = pelmar::folderNameOf(common, prefix);
  }
  // An empty name does not contain "MN", so finding no help folder also means no download.
  if (helpFolder.contains(QLatin1String("MN"))) downloadMarkdownPackage(prefix + helpFolder);
}

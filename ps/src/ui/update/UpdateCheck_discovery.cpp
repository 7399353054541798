// Release discovery: the bucket listing, the choice of the release and the offer.
#include <glog/logging.h>

#include <QPushButton>

#include <iostream>

#include "UpdateCheck.h"
#include "UpdatePageControl.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/ListingPages.h"
#include "pelmar/ReleaseChoice.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

using namespace pelmar;

// Reads storage.ini anew for each client, so an edited account applies from the next request. The
// path comes from updaterDir_, which must already be set. The reason for a failure goes to the log
// only; callers see nullopt.
std::optional<ObjectStoreClient> UpdateCheck::storageClient() const {
  QString problem;
  const std::optional<StorageConfig> config =
      readStorageConfig(InstallLayout::forUpdaterDir(updaterDir_).storageIniPath(), &problem);
  if (!config) {
    LOG(ERROR) << "storage account: " << problem.toStdString();
    return std::nullopt;
  }
  return ObjectStoreClient(*config, seams_.clientOptions);
}

// Lets callers report a missing client through the same printing as a failed request.
StoreError UpdateCheck::noAccountError() {
  StoreError error;
  error.code = QLatin1String(kErrConfiguration);
  error.message = QStringLiteral("no usable storage.ini");
  return error;
}

// Ends in one of three ways: an offer, the no-new-version page, or an early return after a failure
// or refusal, which prints the error and leaves the page untouched.
void UpdateCheck::checkStorageVersion() {
  const QString keyPrefix = bucketKeyPrefix(workEnvironment_);
  LOG(INFO) << "keyPrefix" << keyPrefix.toStdString();

  const std::optional<ObjectStoreClient> client = storageClient();
  // Every page first, then one decision: the latest release is the last eligible folder of
  // the whole listing.
  const auto printPage = [](const ListObjectsResult& page) {
    for (const QString& line : listingPageLines(page)) std::cout << line.toStdString() << std::endl;
  };
  // The "/" delimiter makes the store group keys by folder; those folders arrive as
  // commonPrefixes, from which chooseRelease picks.
  const ListObjectsOutcome listing =
      client ? client->listAllObjects(keyPrefix, QStringLiteral("/"), 0, printPage)
             : ListObjectsOutcome{};
  if (!listing.ok) {
    const StoreError error = client ? listing.error : noAccountError();
    std::cout << "ListObjects fail" << describeStoreError(error).toStdString() << std::endl;
    return;
  }

  // Reset only once the listing has succeeded, so a failed listing keeps the earlier result.
  newVersionFound_ = false;
  const QString installed = lastFailedVersion();
  const ReleaseChoice choice = chooseRelease(listing.result.commonPrefixes, keyPrefix, installed);
  baseFolder_ = choice.baseFolder;
  // When the choice carries no askUser value, the previous one stays; it starts as true.
  if (choice.askUser) askUser_ = *choice.askUser;
  latestFolder_ = choice.version;
  lastVersion_ = choice.version;
  if (choice.refusal) {
    std::cout << "ListObjects fail" << describeStoreError(*choice.refusal).toStdString()
              << std::endl;
    return;
  }
  LOG(INFO) << "last_version_" << lastVersion_.toStdString();
  LOG(INFO) << "last_failed_version" << installed.toStdString();

  // Equal versions count as nothing new: 2.1.0 installed and 2.1.0 latest ends here.
  if (!versionLess(installed, lastVersion_)) {
    showNoNewVersion(installed);
    return;
  }
  newVersionFound_ = true;
  // Without asking, the release is offered at once: neither the declined version nor the release
  // notes are looked at.
  if (!askUser_) {
    offerRelease(installed);
    return;
  }
  const QString forbidden =
      VersionInfoFile(versionInfoPath_, appSoftwareName_).value(QLatin1String(kKeyForbidVersion));
  LOG(INFO) << "forbid_v" << forbidden.toStdString();
  LOG(INFO) << "last_version_" << lastVersion_.toStdString();
  // Only the exact version is held back. If 2.1.0 was declined and 2.2.0 is now the latest, 2.2.0
  // is offered.
  if (forbidden == lastVersion_) {
    showNoNewVersion(installed);
    return;
  }
  downloadReadme(readmeKey(workEnvironment_, lastVersion_));
}

// Completes the asking path: the offer appears only after the notes have been saved. A failed
// download prints the error and leaves the page as it was.
void UpdateCheck::downloadReadme(const QString& objectKey) {
  const std::optional<ObjectStoreClient> client = storageClient();
  // The notes go beside the updater, whatever the working directory is.
  const GetObjectOutcome got =
      client ? client->getObject(objectKey, updaterDir_ + QStringLiteral("/readme.txt"))
             : GetObjectOutcome{};
  if (!got.ok) {
    const StoreError error = client ? got.error : noAccountError();
    std::cout << "getObject fail" << describeStoreError(error).toStdString() << std::endl;
    return;
  }
  offerRelease(lastFailedVersion());
}

void UpdateCheck::showNoNewVersion(const QString& installed) {
  // checkStorageVersion has already set this to true when it finds a declined version; it has to
  // be false again for retranslateVersionLabels to pick the matching texts.
  newVersionFound_ = false;
  stage_ = Stage::NoUpdate;
  page::setText(w_.oldVersion, QObject::tr("当前版本") + installed);
  page::setPage(w_.pages, 0);
  page::setText(w_.newVersion, QObject::tr("未发现新版本"));
  page::setVisible(w_.update, false);
  LOG(INFO) << "there is no new version need to download.";
}

// Shared by both paths, with and without release notes. lastVersion_ must be set before, as it
// goes into the label.
void UpdateCheck::offerRelease(const QString& installed) {
  stage_ = Stage::Offered;
  page::setPage(w_.pages, 0);
  page::setText(w_.oldVersion, QObject::tr("当前版本:") + installed);
  page::setText(w_.newVersion, QObject::tr("发现新版本:") + lastVersion_);
  page::setVisible(w_.update, true);
  connectButtons();
}

void UpdateCheck::connectButtons() {
  // Once per dialog: a second connection would run the update twice per click.
  if (buttonsConnected_) return;
  // Set even when a button is null: such a button is skipped and not connected by a later call.
  buttonsConnected_ = true;
  if (w_.update) connect(w_.update, &QPushButton::clicked, this, &UpdateCheck::onUpdateClicked);
  if (w_.reload) connect(w_.reload, &QPushButton::clicked, this, &UpdateCheck::onReloadClicked);
}

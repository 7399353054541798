// Download and installation: the offer page, the packages with their progress, unpacking,
// the version records and the help-page package.
#include <glog/logging.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <memory>

#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/DeleteList.h"
#include "pelmar/HelpPackageRecord.h"
#include "pelmar/ObjectStore.h"
#include "pelmar/PackageCheck.h"
#include "pelmar/StorageConfig.h"
#include "pelmar/Unzip.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

namespace {

// Failures go to standard output as well as being readable in UTF-8. The encoded text is kept in a
// named array because printf reads it through a pointer, which would dangle if the array were a
// temporary that had already gone.
void printGetObjectFailure(const pelmar::StoreError& error) {
  const QByteArray line =
      (QStringLiteral("getObject fail") + pelmar::describeStoreError(error)).toUtf8();
  std::printf("%s\n", line.constData());
  // Flushed at once, because output to a pipe or file is otherwise buffered and the line could
  // arrive late.
  std::fflush(stdout);
}

}  // namespace

// Fetches the notes stored under `key`, then shows the offer page. If there is no client, the
// download fails or the file cannot be opened, `notes` simply stays empty.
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
  // Connected only once: each further connect would add another connection, and a single click
  // would then run its handler twice.
  if (!offerConnected_) {
    offerConnected_ = true;
    connect(ui.pushButton_do_update, &QPushButton::clicked, this,
            &Update_Pelmar::onDoUpdateClicked);
    connect(ui.pushButton_no_update, &QPushButton::clicked, this,
            &Update_Pelmar::onNoUpdateClicked);
  }
}

// Turns to the progress page and hides its buttons, so that no click can start a second update or
// close the window while one is running.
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
  // The refusal must be recorded before the launch: when the installed version starts, endUpdater
  // ends the process and nothing after the launch would run.
  record.setValue(QLatin1String(pelmar::kKeyForbidVersion), lastVersion);
  hide();
  launchCurrentVersion(false);
  // When that start failed, the click's second handler closes the window.
}

void Update_Pelmar::onForcedUpdateTimeout() { onDoUpdate(); }

void Update_Pelmar::onCloseClicked() { close(); }

// The common way out for a failed update. It relies on versionInfoPath naming the record of the
// installed version, because launchCurrentVersion reads the program to start from there.
void Update_Pelmar::fallBackToInstalledVersion() {
  hide();
  launchCurrentVersion(false);
  // A successful launch normally does not return from endUpdater. Where the ending is replaced
  // through UpdaterSeams it does return, and this test then keeps the error page from appearing
  // after a good start.
  if (ended_) return;
  showErrorPage(QStringLiteral("更新未完成，已安装的版本也无法启动。请重新安装或联系客服。"));
}

void Update_Pelmar::onDoUpdate() {
  // lastVersion becomes part of object keys, file names and folder names below, so a string that
  // is not a version name is turned away before any of them is built.
  if (!pelmar::isVersionName(lastVersion)) {
    LOG(ERROR) << "format of last version error!";
    fallBackToInstalledVersion();
    return;
  }
  if (!updateEnabled) return;
  const QString installed = pelmar::VersionInfoFile(versionInfoPath, appSoftwareName)
                                .value(QLatin1String(pelmar::kKeyLastFailedVersion));
  // Only the names are settled here, in members: downloadPackages takes the keys and target files
  // from them, and installPackages reads fullUpdate and both zip paths again.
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

// Returns true only when the file has arrived and its check allows unpacking. A file that fails
// the check is deleted, so that it cannot be unpacked later by mistake.
bool Update_Pelmar::downloadOne(const pelmar::ObjectStoreClient& client, const QString& key,
                                const QString& localFile, bool withProgress) {
  // Left empty when no progress is wanted; otherwise the bar is first set back to 0 %, so a second
  // package does not begin at the 100 % of the first.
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
  // packageMayBeUnpacked alone decides whether to go on; this test only limits the log line to
  // packages with the result Verified.
  if (check == pelmar::PackageCheck::Verified)
    LOG(INFO) << "package checked: " << detail.toStdString();
  return true;
}

void Update_Pelmar::downloadPackages() {
  // Pairs of object key and local file. A full update adds the updater as the second pair.
  QVector<QPair<QString, QString>> downloads{{objectKey, localZip}};
  if (fullUpdate) downloads.append({updaterObjectKey, localUpdaterZip});
  std::unique_ptr<pelmar::ObjectStoreClient> client;
  if (!makeStoreClient(&client)) {
    LOG(ERROR) << "getObject fail: no storage account";
    fallBackToInstalledVersion();
    return;
  }
  // All packages are fetched and checked before anything is unpacked, so a failed updater download
  // cannot leave a release installed without the updater it needs.
  for (const auto& [key, localFile] : downloads) {
    if (!downloadOne(*client, key, localFile, true)) {
      fallBackToInstalledVersion();
      return;
    }
  }
  // Released before installing, because installPackages may end the process through std::exit,
  // which does not destroy local objects.
  client.reset();
  installPackages();
}

// A plain function with the window passed as userData, which must therefore point to an
// Update_Pelmar. It is a friend of the class so that it can call the private showProgress.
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
    // The fraction is cut off, not rounded: 1500000 of 4000000 bytes gives 37.5 and shows 37 %.
    // The limits below keep the value within 0 to 100 even if more bytes are reported than the
    // total.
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

namespace {

// The names in the root folder now.
QSet<QString> namesIn(const QString& dir) {
  // Hidden and system entries are listed too; otherwise an unpacked dot file would be missed by
  // createdNames and never reach the delete list.
  const QStringList names =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return QSet<QString>(names.begin(), names.end());
}

// The first component of each unpacked entry that is in `rootDir` now and was not before:
// what this unpacking created there.
QStringList createdNames(const QString& rootDir, const QVector<QString>& entries,
                         const QSet<QString>& before) {
  const QSet<QString> now = namesIn(rootDir);
  QStringList created;
  for (const QString& entry : entries) {
    // Both separators count, so "2.1.0/bin/a" and "2.1.0\bin\a" each give "2.1.0". An entry that
    // begins with a separator gives an empty name. Empty, "." and ".." are skipped, since in a
    // delete list they could stand for the root folder itself or its parent.
    const QString top = entry.split(QRegularExpression(QStringLiteral("[/\\\\]"))).value(0);
    if (top.isEmpty() || top == QLatin1String(".") || top == QLatin1String("..")) continue;
    // Requiring the name to be new keeps folders that were there before the unpacking off the
    // delete list, even when the archive wrote into them.
    if (now.contains(top) && !before.contains(top) && !created.contains(top)) created << top;
  }
  return created;
}

// Programs that a zip without Unix modes unpacked without their execute bit get it, for
// whoever may read them. `programs` are names relative to `dir`.
void giveExecuteBits(const QString& archivePath, const QString& dir, const QStringList& programs) {
  const QSet<QString> withoutModes = pelmar::entriesWithoutUnixModes(archivePath);
  for (const QString& program : programs) {
    // Names must match the archive's entries exactly. A program whose entry carries Unix modes is
    // left with the permissions it has.
    if (!withoutModes.contains(program)) continue;
    const QString path = dir + QLatin1Char('/') + program;
    const QFileInfo info(path);
    // isFile follows links, so links are excluded separately; setPermissions would otherwise
    // change the file a link points to.
    if (!info.isFile() || info.isSymLink()) continue;
    QFileDevice::Permissions p = QFile::permissions(path);
    // The owner gets the bit in any case, group and others only if they can read: 0644 becomes
    // 0755, and 0640 becomes 0750.
    p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (p & QFileDevice::ReadGroup) p |= QFileDevice::ExeGroup;
    if (p & QFileDevice::ReadOther) p |= QFileDevice::ExeOther;
    if (!QFile::setPermissions(path, p))
      LOG(ERROR) << "cannot make " << path.toStdString() << " executable";
    else
      LOG(INFO) << "execute bit given to " << path.toStdString() << " (no Unix modes in the zip)";
  }
}

// The first component of `path` below `rootDir`, or empty when it lies elsewhere.
QString topNameBelow(const QString& rootDir, const QString& path) {
  // The slash at the end matters: with root "/opt/app", "/opt/app/2.1.0/bin" gives "2.1.0", while
  // "/opt/app2/x" is not taken as lying below the root.
  const QString prefix = rootDir + QLatin1Char('/');
  if (!path.startsWith(prefix)) return QString();
  return path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
}

}  // namespace

bool Update_Pelmar::carryStorageAccount(const QString& updaterDir) const {
  pelmar::StorageConfig config;
  config.endpoint = QString::fromStdString(endpoint);
  config.bucket = QString::fromStdString(bucketName);
  config.accessKeyId = QString::fromStdString(accessKeyId);
  config.accessKeySecret = QString::fromStdString(accessKeySecret);
  return pelmar::writeStorageConfig(
      pelmar::InstallLayout::forUpdaterDir(updaterDir).storageIniPath(), config);
}

void Update_Pelmar::abandonRelease(const QStringList& earlierEntries, const QStringList& leftovers,
                                   bool failed) {
  // versionInfoPath must already name the old record here, since the failed version is written to
  // it and the program to keep is read from it.
  pelmar::VersionInfoFile record(versionInfoPath, appSoftwareName);
  if (failed) {
    // As the version-service path does: the release is not offered again until a newer one.
    LOG(ERROR) << "new version[" << lastVersion.toStdString() << "]update failed!";
    record.setValue(QLatin1String(pelmar::kKeyLastFailedVersion), lastVersion);
  }
  // Never the running updater's folder or the version that is started instead.
  const QStringList kept{QFileInfo(appDir).fileName(), currentVersion,
                         topNameBelow(rootDir, record.value(QLatin1String(pelmar::kKeyExePath)))};
  QStringList list;
  // Earlier entries come first and duplicates are dropped. With earlier "a.zip" and "1.0",
  // leftovers "2.0.zip", "2.0" and "2.0", and current version "1.0", the list becomes "a.zip",
  // "2.0.zip", "2.0".
  for (const QString& entry : earlierEntries + leftovers) {
    if (entry.isEmpty() || list.contains(entry) || kept.contains(entry)) continue;
    list << entry;
  }
  LOG(INFO) << "deleteList" << pelmar::formatDeleteList(list).toStdString();
  if (!pelmar::writeDeleteList(pelmar::InstallLayout{appDir, rootDir}.deleteListPath(), list))
    LOG(ERROR) << "cannot write deleteVersion.txt";
  fallBackToInstalledVersion();
}

// Unpacks the packages, prepares the new updater folder on a full update, writes delete list and
// record, and starts the new program. Each failure leaves through abandonRelease, which starts the
// installed version instead.
void Update_Pelmar::installPackages() {
  LOG(INFO) << "QDir::currentPath()" << QDir::currentPath().toStdString();
  const QByteArray unzipFailed =
      (QStringLiteral("unzip download") + appSoftwareName + QStringLiteral("packet failed!"))
          .toUtf8();
  const pelmar::InstallLayout layout{appDir, rootDir};
  const QString listPath = layout.deleteListPath();
  // What an attempt that does not end in the new version leaves for the next start to remove:
  // the packages, the new version's folder and whatever else the unpacking created.
  const QSet<QString> before = namesIn(rootDir);
  QVector<QString> entries;
  QStringList packages{lastVersion + QStringLiteral(".zip")};
  // Captures by reference, so each call sees the packages and entries known at that moment. The
  // new version's folder may be named twice; abandonRelease removes duplicates.
  auto attemptLeftovers = [&] {
    return packages + QStringList{lastVersion} + createdNames(rootDir, entries, before);
  };
  // Passing false means that a failed unpacking is not recorded as last_failed_version, unlike a
  // release without its program or one that does not start.
  if (pelmar::unzipToDir(rootDir, lastVersion + QStringLiteral(".zip"), &entries) != 0) {
    LOG(ERROR) << unzipFailed.constData();
    abandonRelease(pelmar::readDeleteList(listPath), attemptLeftovers(), false);
    return;
  }
  giveExecuteBits(localZip, rootDir,
                  {lastVersion + QLatin1Char('/') + pelmar::programFileName(appSoftwareName),
                   lastVersion + QLatin1Char('/') + pelmar::programFileName(updateSoftwareName)});
  // Describes what a successful update leaves to be removed; attemptLeftovers covers the failed
  // one.
  pelmar::Leftovers leftovers;
  leftovers.fullUpdate = fullUpdate;
  leftovers.latestVersion = lastVersion;
  leftovers.currentVersion = currentVersion;
  QString updateVersion;
  QString newUpdaterDir;
  if (fullUpdate) {
    const QString baseVersion = pelmar::stripKindLetters(baseFolder);
    // Must name the same file that downloadPackages stored as localUpdaterZip.
    const QString updaterZip = QStringLiteral("Update") + baseVersion + QStringLiteral(".zip");
    packages << updaterZip;
    if (pelmar::unzipToDir(rootDir, updaterZip, &entries) != 0) {
      LOG(ERROR) << unzipFailed.constData();
      abandonRelease(pelmar::readDeleteList(listPath), attemptLeftovers(), false);
      return;
    }
    newUpdaterDir = layout.updaterDirFor(baseVersion);
    giveExecuteBits(localUpdaterZip, rootDir,
                    {QStringLiteral("Update") + baseVersion + QLatin1Char('/') +
                     pelmar::programFileName(QStringLiteral("Update_Pelmar"))});
    LOG(INFO) << "current_version_" << currentVersion.toStdString();
    LOG(INFO) << "update_v" << baseVersion.toStdString();
    // Removed only after giveExecuteBits, which still reads the entries' modes from this zip.
    QFile::remove(localUpdaterZip);
    // The old updater folder, with the only copy of the account, goes at the next start.
    if (!carryStorageAccount(newUpdaterDir)) {
      LOG(ERROR) << "cannot write storage.ini in " << newUpdaterDir.toStdString();
      abandonRelease(pelmar::readDeleteList(listPath), attemptLeftovers(), false);
      return;
    }
    leftovers.baseVersion = baseVersion;
    leftovers.updateCurrentVersion = updateCurrentVersion;
    updateVersion = baseVersion;
  }
  const QString newProgram = layout.installedProgram(lastVersion, appSoftwareName);
  const QFileInfo programInfo(newProgram);
  // Checked before any record changes, so a package without its program leaves the installed
  // version's record as it was. A link in the program's place is refused as well.
  if (!programInfo.isFile() || programInfo.isSymLink()) {
    LOG(ERROR) << "the release package holds no program " << newProgram.toStdString();
    abandonRelease(pelmar::readDeleteList(listPath), attemptLeftovers(), true);
    return;
  }
  hide();

  // Put back when the new version does not start.
  const QString oldRecordPath = versionInfoPath;
  // Stays bound to the old file even when versionInfoPath moves to the new updater folder below.
  pelmar::VersionInfoFile oldRecord(oldRecordPath, appSoftwareName);
  const QStringList recordKeys{QLatin1String(pelmar::kKeyCurrentVersion),
                               QLatin1String(pelmar::kKeyExePath),
                               QLatin1String(pelmar::kKeyUpdateVersion)};
  QVector<QPair<QString, QString>> savedRecord;
  for (const QString& key : recordKeys) savedRecord.append({key, oldRecord.value(key)});
  const QStringList savedList = pelmar::readDeleteList(listPath);

  // Written before the start, because endUpdater does not return in a running program.
  const QStringList list = pelmar::leftoverEntries(leftovers);
  LOG(INFO) << "deleteList" << pelmar::formatDeleteList(list).toStdString();
  pelmar::writeDeleteList(listPath, list);
  // Both are switched before the start: startProcess reads the recorded program through
  // versionInfoPath and uses workingDir_ as the child's working folder.
  if (fullUpdate) {
    versionInfoPath = newUpdaterDir + QStringLiteral("/versioninfo.ini");
    workingDir_ = newUpdaterDir;
  }
  pelmar::VersionInfoFile record(versionInfoPath, appSoftwareName);
  // Without its record the start would run the old program (the start takes the recorded one).
  const bool recorded =
      pelmar::writeInstalledRecord(record, lastVersion, newProgram, updateVersion);
  if (!recorded) LOG(ERROR) << "cannot write " << versionInfoPath.toStdString();
  if (recorded && startProcess(newProgram, param.args, false) == 0) {
    // An old updater started again hands over to the new updater folder.
    if (fullUpdate) oldRecord.setValue(QLatin1String(pelmar::kKeyUpdateVersion), updateVersion);
    endUpdater(0);
    return;
  }
  if (recorded) LOG(ERROR) << "launch new" << appSoftwareName.toStdString() << "failed.";
  // Undone before abandonRelease, which reads and writes the record at versionInfoPath and then
  // starts the installed version, again in appDir.
  versionInfoPath = oldRecordPath;
  workingDir_.clear();
  for (const auto& [key, value] : savedRecord) {
    // After a full update the new values went into another file, so the old ones normally still
    // match and nothing is rewritten.
    if (oldRecord.value(key) == value) continue;
    // An empty saved value is put back by removing the key, not by writing an empty one.
    if (value.isEmpty())
      oldRecord.removeValue(key);
    else
      oldRecord.setValue(key, value);
  }
  // The list on disk is now the one for a successful update, so the saved one is passed on to
  // replace it. The release counts as failed only if its record was written and the start failed;
  // an unwritable record is not held against it.
  abandonRelease(savedList, attemptLeftovers(), recorded);
}

// Updates the help pages in the updater folder if the number in folderKey is higher than the
// installed one: with 12 installed, 12 is skipped and 13 is fetched. Failures are reported and the
// method returns, without touching the program's version record.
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
  const pelmar::PackageCheck check = pelmar::checkPackage(*client, key, zipPath, &detail);
  if (!pelmar::packageMayBeUnpacked(check)) {
    LOG(ERROR) << "package check failed for " << key.toStdString() << ": " << detail.toStdString();
    QFile::remove(zipPath);
    return;
  }
  if (check == pelmar::PackageCheck::Verified)
    LOG(INFO) << "package checked: " << detail.toStdString();
  client.reset();
  QVector<QString> entries;
  if (pelmar::unzipToDir(appDir, QStringLiteral("markdown.zip"), &entries) != 0) {
    LOG(ERROR) << "unzip download markdown.zip packet failed!";
    return;
  }
  // Stored only after the unpacking succeeded; a failed attempt keeps the old number, so a later
  // call tries the same package again.
  pelmar::writeHelpPackageNumber(iniPath, offered);
  if (!QFile::remove(zipPath)) LOG(ERROR) << "remove markdown.zip packet failed!";
}

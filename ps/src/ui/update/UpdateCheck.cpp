// The update check's first stage: the updater folder, UpdateConfig.ini and versioninfo.ini.
#include "UpdateCheck.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include "UpdatePageControl.h"
#include "pelmar/DeleteList.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/UpdateConfig.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"

using namespace pelmar;

namespace {
// The boxes speak the user's language like the rest of the page (context "QObject").
QString readFailedTitle() { return QObject::tr("读取失败"); }

// The function-local static is built on first use, so it does not depend on the start-up order of
// other globals.
UpdateCheckSeams& dialogSeamsStore() {
  static UpdateCheckSeams seams;
  return seams;
}
}  // namespace

// Reaches only checks built afterwards: dialogSeams hands out a copy, and an existing UpdateCheck
// keeps its own seams_.
void UpdateCheck::setDialogSeams(const UpdateCheckSeams& seams) { dialogSeamsStore() = seams; }

UpdateCheckSeams UpdateCheck::dialogSeams() { return dialogSeamsStore(); }

// Fills each empty function seam with its default, so the rest of the class calls them without
// testing for null. The folder seams stay empty and are resolved at each use.
UpdateCheck::UpdateCheck(UpdatePageWidgets widgets, UpdateCheckSeams seams, QObject* parent)
    : QObject(parent), w_(widgets), seams_(std::move(seams)) {
  if (!seams_.warn) {
    seams_.warn = [](const QString& title, const QString& text) {
      QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    };
  }
  if (!seams_.startDetached) {
    seams_.startDetached = [](const QString& program, const QStringList& arguments,
                              const QString& workingDir) {
      return QProcess::startDetached(program, arguments, workingDir);
    };
  }
  if (!seams_.exit) seams_.exit = [](int code) { QCoreApplication::exit(code); };
}

UpdateCheck::~UpdateCheck() = default;

QString UpdateCheck::applicationDir() const {
  return seams_.applicationDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                         : seams_.applicationDir;
}

// The fallback is asked for on every call, so a change of the process's working directory shows up
// in later calls.
QString UpdateCheck::workingDir() const {
  return seams_.workingDir.isEmpty() ? QDir::currentPath() : seams_.workingDir;
}

void UpdateCheck::warn(const QString& title, const QString& text) const {
  seams_.warn(title, text);
}

// The pelmar:: prefix is needed: inside the class the plain name finds this member, which takes no
// argument. readUpdateConfig below has the same need.
QString UpdateCheck::updateFolderName() const { return pelmar::updateFolderName(workingDir()); }

// Needs updaterDir_, so locateUpdater has to run first. On false the stage is Unusable and callers
// stop at once; on true the software names from the file replace the ones locateUpdater set.
bool UpdateCheck::readUpdateConfig() {
  updateConfigPath_ = updaterDir_ + QStringLiteral("/UpdateConfig.ini");
  const std::optional<UpdateConfig> config = pelmar::readUpdateConfig(updateConfigPath_);
  if (!config) {
    // Without its configuration the update page does nothing; the program goes on.
    LOG(ERROR) << "There isn't UpdateConfig.ini !";
    stage_ = Stage::Unusable;
    page::setVisible(w_.update, false);
    warn(readFailedTitle(), QObject::tr("读取配置文件UpdateConfig.ini失败!"));
    return false;
  }
  appPkgType_ = config->appPkgType;
  updateCurrentVersion_ = config->updateCurrentVersion;
  appSoftwareName_ = config->appSoftwareName;
  updateSoftwareName_ = config->updateSoftwareName;
  webServerUrl_ = config->webServerUrl;
  fileServerUrl_ = config->fileServerUrl;
  // The in-app check always looks at the test tree of the bucket.
  workEnvironment_ = QLatin1String(kTestEnvironment);
  return true;
}

// The version shown to the user as installed and compared with the bucket's latest comes from this
// key, not from currentVersion_. It is empty until an entry point has set versionInfoPath_.
QString UpdateCheck::lastFailedVersion() const {
  if (versionInfoPath_.isEmpty()) return QString();
  return VersionInfoFile(versionInfoPath_, appSoftwareName_)
      .value(QLatin1String(kKeyLastFailedVersion));
}

// Sets updaterDir_, on which the configuration, the storage account and the release notes all
// depend, so both entry points call it first.
InstallLayout UpdateCheck::locateUpdater() {
  appSoftwareName_ = QStringLiteral("PelMar");
  updateSoftwareName_ = QStringLiteral("PelMar_N");
  // The version installed together with the updater lives inside the updater folder.
  const QString bundledIn = QDir::cleanPath(applicationDir() + QStringLiteral("/.."));
  // With the program in /opt/U/1.2.3, an /opt/U/UpdateConfig.ini makes /opt/U the updater folder.
  // Without that file it is /opt/U/1.2.3/../ plus the name from updateFolderName().
  const InstallLayout layout = InstallLayout::forUpdaterDir(
      QFile::exists(bundledIn + QStringLiteral("/UpdateConfig.ini"))
          ? bundledIn
          : applicationDir() + QStringLiteral("/../") + updateFolderName());
  updaterDir_ = layout.appDir;
  return layout;
}

// The order matters: find the updater folder, read its configuration, bring versioninfo.ini in
// line, and only then ask the bucket. checkStorageVersion relies on workEnvironment_, updaterDir_
// and versionInfoPath_ being set by the earlier steps.
void UpdateCheck::initUpdateLocalServer(bool online) {
  online_ = online;
  const InstallLayout layout = locateUpdater();
  LOG(INFO) << "local_packet_path_:" << updaterDir_.toStdString();
  rootDir_ = layout.rootDir;
  LOG(INFO) << "local_packet_path_cd:" << updaterDir_.toStdString();

  if (!readUpdateConfig()) return;
  // A malformed version only brings up a warning; the set-up goes on with the value as read.
  if (!hasThreeFields(updateCurrentVersion_)) {
    LOG(ERROR) << "format of last version error!";
    warn(readFailedTitle(),
         QObject::tr("配置文件UpdateConfig.ini字段update_current_version_不正确!"));
  }

  versionInfoPath_ = layout.versionInfoPath();
  VersionInfoFile record(versionInfoPath_, appSoftwareName_);
  if (!record.exists()) {
    // With no record yet, the version from UpdateConfig.ini becomes the installed one, and the
    // bucket can be asked in the same run.
    writeVersionRecord(record, updateCurrentVersion_,
                       layout.bundledProgram(updateCurrentVersion_, appSoftwareName_));
    LOG(INFO) << "create version config file:" << versionInfoPath_.toStdString();
    currentVersion_ = updateCurrentVersion_;
    if (online_) checkStorageVersion();
  } else {
    currentVersion_ = record.value(QLatin1String(kKeyCurrentVersion));
    const QString debugVersion = record.value(QLatin1String(kKeyDebugVersion));
    if (!debugVersion.isEmpty()) {
      // A developer's switch to another build: both names must stay plain folder names of the
      // working directory.
      QDir work(workingDir());
      // The rename is tried only when both names pass the check. If it is not done, the debug key
      // stays in the record and the switch is tried again at the next initialisation.
      if (isSafeDeleteEntry(currentVersion_) && isSafeDeleteEntry(debugVersion) &&
          work.rename(currentVersion_, debugVersion)) {
        // Emptying the key ends the switch; otherwise the next initialisation would attempt the
        // rename again.
        record.setValue(QLatin1String(kKeyDebugVersion), QString());
        writeVersionRecord(record, debugVersion,
                           layout.bundledProgram(debugVersion, appSoftwareName_));
      } else {
        LOG(ERROR) << "debug switch to " << debugVersion.toStdString() << " failed";
      }
    }
    if (!hasThreeFields(currentVersion_)) {
      LOG(ERROR) << "format of last version error!";
      warn(readFailedTitle(), QObject::tr("配置文件versioninfo.ini字段current_version不正确!"));
    }
    // With 1.2.0 on record and 1.3.0 in UpdateConfig.ini, the record is rewritten to 1.3.0 and the
    // bucket is not asked in this run. An equal or newer record goes on to the online check.
    if (versionLess(currentVersion_, updateCurrentVersion_)) {
      // Set up anew over an older record: back to the version installed with the updater.
      writeVersionRecord(record, updateCurrentVersion_,
                         layout.bundledProgram(updateCurrentVersion_, appSoftwareName_));
      LOG(INFO) << "update version config file:" << versionInfoPath_.toStdString();
      currentVersion_ = updateCurrentVersion_;
      LOG(INFO) << "update_current_version_." << updateCurrentVersion_.toStdString();
    } else if (online_) {
      checkStorageVersion();
    }
  }
  LOG(INFO) << "UpdateLocalServer init completed.";
}

// Works from local files alone. It creates a missing record but, unlike initUpdateLocalServer,
// neither performs a debug switch nor resets an older record.
void UpdateCheck::showOfflineVersion() {
  online_ = false;
  const InstallLayout layout = locateUpdater();
  if (!readUpdateConfig()) return;

  versionInfoPath_ = layout.versionInfoPath();
  VersionInfoFile record(versionInfoPath_, appSoftwareName_);
  if (!record.exists()) {
    writeVersionRecord(record, updateCurrentVersion_,
                       layout.bundledProgram(updateCurrentVersion_, appSoftwareName_));
  }
  // lastFailedVersion reads through versionInfoPath_, so the path and the record have to be in
  // place before this label is set.
  page::setText(w_.oldVersion, QObject::tr("当前版本") + lastFailedVersion());
  page::setVisible(w_.update, false);
}

// Must use the same texts as offerRelease and showNoNewVersion. The strings with and without the
// colon are separate translation keys. Only the labels change; the stage, page and button stay as
// they are.
void UpdateCheck::retranslateVersionLabels() {
  const QString installed = lastFailedVersion();
  if (newVersionFound_) {
    page::setText(w_.oldVersion, QObject::tr("当前版本:") + installed);
    page::setText(w_.newVersion, QObject::tr("发现新版本:") + lastVersion_);
  } else {
    page::setText(w_.oldVersion, QObject::tr("当前版本") + installed);
    page::setText(w_.newVersion, QObject::tr("未发现新版本"));
  }
}

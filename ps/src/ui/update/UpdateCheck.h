#pragma once
// The in-app update check of the settings dialog: finds the updater folder, keeps
// versioninfo.ini in line with UpdateConfig.ini, looks for a newer release in the update bucket,
// downloads and unpacks it with a progress bar, records it and hands over to Update_Pelmar.
//
// The dialog owns the widgets of its update page and hands them in; everything runs on the GUI
// thread and the storage calls block it, as the dialog's constructor and its update button
// expect. Folders, message boxes, the process start and the program's end are seams, so that
// tests can run the whole chain against a temporary installation and a local object store.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "pelmar/InstallLayout.h"
#include "pelmar/ObjectStore.h"
#include "pelmar/StorageConfig.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The widgets of the dialog's update page that the check drives (all may be null in tests that
// only look at the files).
struct UpdatePageWidgets {
  QLabel* oldVersion = nullptr;      // label_OldVerNum
  QLabel* newVersion = nullptr;      // label_NewVerNum
  QPushButton* update = nullptr;     // Btn_update
  QStackedWidget* pages = nullptr;   // stackedWidget_2: 0 the offer, 1 the progress
  QProgressBar* progress = nullptr;  // progressBar
  QPushButton* reload = nullptr;     // Btn_reload
  QPushButton* ok = nullptr;         // BtnOk
  QPushButton* cancel = nullptr;     // BtnCancel
  QPushButton* close = nullptr;      // BtnClose
};

struct UpdateCheckSeams {
  QString applicationDir;  // empty: the running program's folder
  QString workingDir;      // empty: the process's working directory
  // A warning box without parent: title and text (default QMessageBox::warning).
  std::function<void(const QString& title, const QString& text)> warn;
  // Starts `program` detached with `arguments` in `workingDir` (default QProcess::startDetached).
  std::function<bool(const QString& program, const QStringList& arguments,
                     const QString& workingDir)>
      startDetached;
  // Ends the program's event loops (default QCoreApplication::exit).
  std::function<void(int code)> exit;
  pelmar::ClientOptions clientOptions;
};

class UpdateCheck : public QObject {
  Q_OBJECT

 public:
  // Where the check stands; the update page follows it.
  enum class Stage {
    Idle,         // nothing found yet (or the check did not run)
    Unusable,     // UpdateConfig.ini is missing: nothing on the page does anything
    NoUpdate,     // no newer release, a declined one, or a refused one
    Offered,      // a newer release is offered on page 0
    Downloading,  // downloads and unpacking run
    Installed,    // unpacked and recorded, the restart button is enabled
    Failed,       // a download, check or unpacking failed; the dialog can be closed
    Restarting,   // Update_Pelmar was started (or tried) and the program ends
  };

  explicit UpdateCheck(UpdatePageWidgets widgets, UpdateCheckSeams seams = {},
                       QObject* parent = nullptr);
  ~UpdateCheck() override;

  // The seams the settings dialog builds its check with (tests replace them before they open
  // a dialog; the program keeps the defaults).
  static void setDialogSeams(const UpdateCheckSeams& seams);
  static UpdateCheckSeams dialogSeams();

  // "Update" + Pelmar/update_version of versioninfo.ini in the working directory; empty (with
  // an error line) when that file is missing.
  QString updateFolderName() const;

  // The two entry points of the dialog's constructor: online after a passed online test,
  // offline otherwise.
  void initUpdateLocalServer(bool online);
  void showOfflineVersion();

  // Release discovery: lists every page of the bucket, then decides once.
  void checkStorageVersion();
  // Fetches the release notes into updaterDir + "/readme.txt"; offers the release on success.
  void downloadReadme(const QString& objectKey);

  // The update button's and the restart button's chains.
  void onUpdateClicked();
  void doUpdate();
  void downloadPackages();
  void installPackages();
  void onReloadClicked();
  void reload();

  // The transfer-progress handler: sets the bar to transferred / total in percent.
  void progressCallback(qint64 increment, qint64 transferred, qint64 total);

  // Rebuilds the version labels after a language switch emptied them.
  void retranslateVersionLabels();

  Stage stage() const { return stage_; }
  bool newVersionFound() const { return newVersionFound_; }
  bool askUser() const { return askUser_; }
  bool fullUpdate() const { return fullUpdate_; }
  const QString& lastVersion() const { return lastVersion_; }
  const QString& latestFolder() const { return latestFolder_; }
  const QString& baseFolder() const { return baseFolder_; }
  const QString& currentVersion() const { return currentVersion_; }
  const QString& updaterDir() const { return updaterDir_; }
  const QString& rootDir() const { return rootDir_; }
  const QString& versionInfoPath() const { return versionInfoPath_; }
  const QString& workEnvironment() const { return workEnvironment_; }
  const QString& appSoftwareName() const { return appSoftwareName_; }
  const QString& objectKey() const { return objectKey_; }
  const QString& updaterObjectKey() const { return updaterObjectKey_; }
  const QString& localZip() const { return localZip_; }
  const QString& localUpdaterZip() const { return localUpdaterZip_; }
  const QString& programToRun() const { return programToRun_; }

 private:
  QString applicationDir() const;
  QString workingDir() const;
  void warn(const QString& title, const QString& text) const;
  bool readUpdateConfig();
  QString lastFailedVersion() const;
  std::optional<pelmar::ObjectStoreClient> storageClient() const;
  static pelmar::StoreError noAccountError();
  pelmar::InstallLayout locateUpdater();

  void showNoNewVersion(const QString& installed);
  void offerRelease(const QString& installed);
  void connectButtons();
  void setDialogButtonsForUpdate(bool running);
  void failUpdate();
  QString updaterBaseVersion() const;

  UpdatePageWidgets w_;
  UpdateCheckSeams seams_;
  Stage stage_ = Stage::Idle;
  bool online_ = false;
  bool buttonsConnected_ = false;

  // UpdateConfig.ini
  QString appSoftwareName_ = QStringLiteral("PelMar");
  QString updateSoftwareName_ = QStringLiteral("PelMar_N");
  int appPkgType_ = 2;
  QString updateCurrentVersion_;
  QString webServerUrl_;
  QString fileServerUrl_;
  QString workEnvironment_;

  // Folders and records
  QString updaterDir_;
  QString rootDir_;
  QString updateConfigPath_;
  QString versionInfoPath_;
  QString currentVersion_;

  // Release discovery
  QString latestFolder_;
  QString baseFolder_;
  QString lastVersion_;
  bool askUser_ = true;
  bool newVersionFound_ = false;

  // Download and installation
  QString objectKey_;
  QString localZip_;
  QString updaterObjectKey_;
  QString localUpdaterZip_;
  bool fullUpdate_ = false;
  QString programToRun_;
};

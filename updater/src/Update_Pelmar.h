#pragma once
// The updater's window. Its constructor runs the whole start-up: it removes what the last
// installation left, brings versioninfo.ini in line with UpdateConfig.ini, checks the update
// bucket and either starts the installed PelMar and ends the process, or shows the offer or
// progress page of a newer release.
#include <QMainWindow>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "HttpInfo.h"
#include "UpdateParam.h"
#include "pelmar/InstallLayout.h"
#include "ui_Update_PelmarClass.h"

class QApplication;
class QGraphicsDropShadowEffect;
class QHttpInterfacer;
class QLabel;
class QPushButton;
class QTimer;

namespace pelmar {
class ObjectStoreClient;
}

class Update_Pelmar : public QMainWindow {
  Q_OBJECT

 public:
  Update_Pelmar(QApplication* app, const UpdateParam& param, QWidget* parent = nullptr);
  ~Update_Pelmar() override;

  // Start-up bookkeeping (run once by the constructor).
  void initUpdateLocalServer();
  bool removeDir(QString path);

  // Release discovery.
  void checkStorageVersion();
  void checkMarkdownPackage();

  // Download and installation.
  void showReadme(QString key);
  void downloadPackages();
  void installPackages();
  void downloadMarkdownPackage(QString folderKey);

  // Starting PelMar.
  int startProcess(QString exe, QStringList args, bool detached);
  int launchCurrentVersion(bool detached);
  void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
  void onProcessError(QProcess::ProcessError error);

  // Version-service client.
  void getLastVersion(bool bin);
  int versionNotify(QString version, bool res);
  QStringList getIpv4List();
  QStringList getMacList();
  void onLaunchTimeout();

  // How a finished worker download is handled (1 release package, 2 program file); nothing in
  // the program sets it.
  void setDownloadKind(int kind) { downloadKind = kind; }

  // True once the process was told to end (always false in a running program, which is gone
  // by then; tests replace the ending).
  bool ended() const { return ended_; }
  // The page that says no version could be started, with its close button (exit code 1).
  bool errorPageShown() const { return errorPageShown_; }
  Ui_Update_PelmarClass& form() { return ui; }
  QString latestVersion() const { return lastVersion; }

 signals:
  void httpPostSignal(HttpInfo hi);
  void downloadFileSignal(HttpInfo hi);
  void sig_downsuccess(std::function<void()> sgnCallBack);

 public slots:
  void OnPostReceived(HttpInfo hi);
  void OnDownloadProgress(qlonglong bytesReveived, qlonglong bytesTotal);
  void onDoUpdate();
  void onCancleUpdate();

 private:
  // Window (Update_Pelmar.cpp).
  void buildErrorPage();
  void showErrorPage(const QString& text);
  void endUpdater(int code);

  // Button and timer handlers (Update_Pelmar_install.cpp).
  void onDoUpdateClicked();
  void onNoUpdateClicked();
  void onForcedUpdateTimeout();
  void onCloseClicked();
  void showProgressPage();
  void showProgress(qint64 transferred, qint64 total);
  // After a failed download or unpacking: the installed version, or the error page.
  void fallBackToInstalledVersion();
  // A release that is not installed: `leftovers` (names in the root) are added to
  // `earlierEntries` in deleteVersion.txt for the next start; with `failed`, lastVersion is
  // recorded as last_failed_version so that it is not offered again. Then the installed version.
  void abandonRelease(const QStringList& earlierEntries, const QStringList& leftovers, bool failed);
  // Gives the new updater folder the installation's storage account (owner-only file).
  bool carryStorageAccount(const QString& updaterDir) const;
  bool downloadOne(const pelmar::ObjectStoreClient& client, const QString& key,
                   const QString& localFile, bool withProgress);
  friend void ProgressCallback(size_t increment, int64_t transferred, int64_t total,
                               void* userData);

  // Start-up (Update_Pelmar_startup.cpp): after a completed full update the record names the
  // new updater folder; an old updater started again starts that one instead and ends.
  bool handOverToNewUpdater();

  // Storage (Update_Pelmar_storage.cpp).
  bool makeStoreClient(std::unique_ptr<pelmar::ObjectStoreClient>* client);
  QString keyPrefix() const;

  // Version service (Update_Pelmar_versionservice.cpp).
  void handleLastVersionReply(const HttpInfo& hi);
  void handleNotifyReply(const HttpInfo& hi);
  void handleDownloadResult(const HttpInfo& hi);
  void recordFailedVersion(const QString& version);

  std::string accessKeyId;
  std::string accessKeySecret;
  std::string endpoint;
  std::string bucketName = "software-update-bucket";
  QString objectKey;
  QString localZip;
  QString localUpdaterZip;
  QString updaterObjectKey;
  QString baseFolder;
  QString latestFolder;
  bool fullUpdate = false;
  bool online = true;
  bool askUser = true;
  Ui_Update_PelmarClass ui;
  QString machineId;
  QString ipv4;
  QString mac;
  int appPkgType = 0;
  QString updateCurrentVersion;
  bool binType = true;
  bool updateEnabled = true;
  bool useRecordedExePath = true;
  QString appSoftwareName;
  QString updateSoftwareName;
  QString webServerUrl;
  QString fileServerUrl;
  UpdateParam param;
  int downloadKind = 0;
  QString currentVersion;
  QString lastVersion;
  QString rootDir;
  QString appDir;
  QString versionInfoPath;
  QString updateConfigPath;
  QString workEnvironment;
  bool launchedNew = false;
  QApplication* app = nullptr;
  QProcess* process = nullptr;
  QHttpInterfacer* httpWorker = nullptr;
  QTimer* launchTimer = nullptr;
  QString packagePath;
  QGraphicsDropShadowEffect* shadowEffect = nullptr;

  // The folder programs are started in: the updater folder, or after a full update the new one.
  QString workingDir_;
  bool haveStorageAccount_ = false;
  bool ended_ = false;
  bool childStarted_ = false;
  bool errorPageShown_ = false;
  bool offerConnected_ = false;
  QWidget* errorPage_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* errorClose_ = nullptr;
};

// Lets a QProcess whose child still runs go without killing the child.
void releaseRunningChild(QProcess* child);

// Transfer progress of the package downloads; userData is the window.
void ProgressCallback(size_t increment, int64_t transferred, int64_t total, void* userData);

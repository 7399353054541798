#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include "LandIni.h"
#include "ui_PSDialog.h"

class QGraphicsDropShadowEffect;
class QNetworkAccessManager;
class QTimer;

// The start screen: a picture is opened locally or received from a phone through a QR code;
// the account button opens the account menu. Accepted once a picture has been chosen; the
// caller then reads picturePath (and qrcodeID).
class PSDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PSDialog(QWidget* parent = nullptr);
  ~PSDialog() override;

  QString picturePath;
  QString qrcodeID;

 signals:
  void sigWindowMiniSize();

 public slots:
  void getqrcodeFinished();
  void getPictureFinished();
  void loginFinished();
  QString readPath();
  void setPath(const QString& folder);
  void readVersions();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Once a picture is accepted the start screen only waits, hidden, until PelMar ends: its
  // polls and any request in flight stop here.
  void done(int result) override;

 public:
  // Requests a new transfer code (only while the machine is online).
  void getqrcode();
  // One poll of the phone transfer.
  void getPicture();
  // Logs in with the account saved in land.ini.
  void autoLogin();
  // The account menu at the account button, and what its entries do.
  void showAccountMenu();
  void runAccountChoice(int choice);
  // Follows a language change made in the settings dialog.
  void changeLanguage();
  // The file dialog of the local picture, then useLocalPicture with the chosen file.
  void loadLocalPicture();
  void useLocalPicture(const QString& path);

  // picPath.ini of the program's folder.
  static QString picPathIniPath();
  // The folder received pictures are saved in (the program's folder + "/../downloadPicture/").
  static QString downloadPictureFolder();

  Ui_PSDialogClass ui;

 private:
  void showLoginName(const QString& name);
  void stopServiceTraffic();
  void runMenuDialog(QDialog& dialog);

  QNetworkAccessManager* networkManager = nullptr;
  QString baseUrl;
  QString accessCode;
  QTimer* pictureTimer = nullptr;
  QTimer* qrcodeTimer = nullptr;
  QWidget* overlay = nullptr;

 public:
  QString userName;

 private:
  QPoint pressPos;
  QGraphicsDropShadowEffect* shadow = nullptr;
  SavedAccount plainAccount;  // the saved account while its plain-text password is in use

 public:
  bool pictureTimerActive() const;
  bool qrcodeTimerActive() const;
  bool overlayVisible() const;
};

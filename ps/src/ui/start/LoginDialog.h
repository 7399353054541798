#pragma once

#include <QDialog>
#include <QString>

#include "ui_LoginDialog.h"

class QAbstractButton;
class QButtonGroup;
class QGraphicsDropShadowEffect;
class QLineEdit;
class QNetworkAccessManager;
class QTimer;
class TouchHoldButton;

// Log-in to the account service by SMS code or by password, and account set-up for a phone
// number without an account. After Accepted, userName is the logged-in name.
class LoginDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LoginDialog(QWidget* parent = nullptr);
  ~LoginDialog() override;

  QString userName;
  Ui_LoginDialog ui;

  // Seconds still to wait before another SMS code may be requested.
  int countdownValue() const { return countdown; }
  bool countdownRunning() const;

  static bool checkPhoneNumber(const QString& text);

 public slots:
  void accept() override;
  void reject() override;

 protected slots:
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void getUserIdFinish();
  void getCodeFinish();
  void loginBYphoneFinish();
  void loginBYpasswordFinish();
  void newUserRegisterFinish();
  void saveUser(const QString& name, const QString& password);

 public:
  // Reactions to the form (connected by the constructor).
  void onPhoneTextChanged(const QString& text);
  void onSetNameTextChanged(const QString& text);
  void onGetCodeClicked();
  void onCountdownTick();
  void onLoginTypeToggled(QAbstractButton* button, bool checked);
  void onPhoneLogin();
  void onPasswordLogin();
  void onSetUpSubmit();

 private:
  void getUserId();
  void getCode();
  void loginBYphone();
  void loginBYpassword();
  void newUserRegister();
  TouchHoldButton* addEyeButton(QLineEdit* edit);
  void showPassword(QLineEdit* edit, bool shown);
  QString deviceId() const;

  QButtonGroup* loginTypeGroup = nullptr;
  TouchHoldButton* eyePassword = nullptr;
  TouchHoldButton* eyeSetPass1 = nullptr;
  TouchHoldButton* eyeSetPass2 = nullptr;
  QString baseUrl;
  QString accessCode;
  QNetworkAccessManager* networkManager = nullptr;

 public:
  QString qrcodeID;

 private:
  int countdown = 60;
  QTimer* countdownTimer = nullptr;
  QGraphicsDropShadowEffect* shadow = nullptr;
};

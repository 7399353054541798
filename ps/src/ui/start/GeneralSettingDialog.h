#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <string>

#include "ui_GeneralSettingDialog.h"

class QAbstractButton;
class QButtonGroup;
class QGraphicsDropShadowEffect;

// The settings dialog: error-report consent, watermark text, in-app update and language.
// Its constructor runs the online test and starts the update check before it returns.
class GeneralSettingDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GeneralSettingDialog(QWidget* parent = nullptr);
  ~GeneralSettingDialog() override;

 signals:
  // After every language picked here, once the new translation is loaded.
  void sigChangeLanguage();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 public slots:
  void accept() override;
  void reject() override;

 protected slots:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void switchLanguage();
  void editWaterMark();
  QString readWaterMarkText();
  void writeWaterMarkText(const QString& text);
  void onNavButtonToggled(QAbstractButton* button, bool checked);
  void onCheckBoxYesChanged(int state);
  void onCheckBoxNoChanged(int state);
  void runOnlineTest();
  void showVersionLabels();

  // The update check (GeneralSettingDialog_update.cpp): the online start and the offline view.
  void initUpdateLocalServer();
  void showOfflineVersion();

 public:
  // Object-storage account of the update check; filled by the update check from its
  // configuration once the online test has passed.
  std::string accessKeyId;
  std::string accessKeySecret;
  std::string endpoint;
  std::string bucketName;
  bool online = false;

  Ui_GeneralSettingDialog ui;

 private:
  QButtonGroup* navGroup = nullptr;
  QPoint pressPos;

 public:
  QString app_software_name = QStringLiteral("PelMar");
  QString lastVersion;
  QString versionInfoPath;
  bool errorReportConsent = true;
  QString waterMarkIniPath;
  QGraphicsDropShadowEffect* shadow = nullptr;
  bool newVersionFound = false;
};

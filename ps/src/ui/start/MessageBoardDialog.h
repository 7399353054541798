#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include "ui_MessageBoardDialog.h"

class QGraphicsDropShadowEffect;
class QNetworkAccessManager;
class QNetworkReply;

// The feedback dialog: a message of at most 200 characters and an optional contact number,
// sent at most once in 24 hours; the thank-you page shows in every case.
class MessageBoardDialog : public QDialog {
 public:
  explicit MessageBoardDialog(QWidget* parent = nullptr);
  ~MessageBoardDialog() override;

  Ui_MessageBoardDialog ui;

  void checkText();
  void submit();
  bool canPostToday();
  void postMessage();
  void postMessageFinished(QNetworkReply* reply);
  QString readUserName();
  QString readVersion();

  // MessageTime.ini of the program's folder.
  static QString messageTimeIniPath();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void accept() override;
  void reject() override;

 private:
  QString serviceBaseUrl;
  QString accessCode;
  QNetworkAccessManager* networkManager = nullptr;
  QGraphicsDropShadowEffect* shadow = nullptr;
  QPoint pressPos;
};

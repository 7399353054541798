#include "MainWindow.h"

#include <glog/logging.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include "FaceBeautyProcess.h"
#include "ProcessBarDialog.h"
#include "ServiceConfig.h"
#include "ServiceRequest.h"
#include "WarnDialog.h"
#include "WindowSeams.h"

namespace {

// The "code" member of a JSON object body, as text; empty when there is none.
QString replyCode(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject() || !doc.object().contains(QStringLiteral("code"))) return QString();
  return doc.object().value(QStringLiteral("code")).toVariant().toString();
}

}  // namespace

void MainWindow::getQRIdFinished() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (reply == nullptr) return;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString code = replyCode(reply->readAll());
  if (status == 200) {
    LOG(ERROR) << "get UserId succeed!";
    m_qrcodeID = code.section('=', 1, 1);
  } else if (status == 201) {
    LOG(ERROR) << "getqrcode[ " << code.toStdString() << " ]failed!";
    QMessageBox::information(this, QObject::tr("提示"), QObject::tr("网路链接失败，请检查网络"),
                             QMessageBox::Ok);
    ui.stackedWidget->setCurrentIndex(1);
  } else {
    LOG(ERROR) << "get UserId other failed!";
  }
  reply->deleteLater();
}

void MainWindow::getSideFacePic(QString path) {
  if (m_qrcodeID.isEmpty()) {
    returnToStartOffline();
    return;
  }
  const QString direction = m_process->getFaceDirection() == 1 ? "front" : "side";
  QNetworkReply* reply =
      postServiceForm(m_network, applicationServiceConfig().baseUrl, QStringLiteral("upload_image"),
                      {{"id", m_qrcodeID}, {"direction", direction}, {"header", "pc"}},
                      ServiceFile{"image", "testfile.png", "image/png", path},
                      window_seams::durations().requestLimit);
  if (reply == nullptr) {
    returnToStartOffline();
    return;
  }
  connect(reply, &QNetworkReply::finished, this, &MainWindow::getSideFacePicFinished);

  ui.stackedWidget_compare->setCurrentIndex(0);
  showFullScreen();
  setWindowState(Qt::WindowMinimized);
  setWindowState(Qt::WindowMaximized);
  if (direction != QLatin1String("front")) {
    m_progressDialog->show();
    m_overlay->resize(ui.frame->size());
    m_overlay->show();
    m_sideFaceTimer->start(window_seams::durations().sideFaceTick);
  }
}

void MainWindow::getSideFacePicFinished() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (reply == nullptr) return;
  reply->deleteLater();
  const ServiceReply r = readServiceReply(reply);
  const QString name = r.contentDisposition.section('=', 1).section('.', 0, 0).remove('"');
  // The name comes from outside: only a plain file name may reach the work folder.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
  QImage picture;
  if (r.status == 200) picture.loadFromData(r.body);
  if (r.status == 200 && !picture.isNull()) {
    QDir().mkpath(workFolder());
    const QString path =
        workFolder() + (plain.match(name).hasMatch() ? name : QStringLiteral("sideface")) + ".png";
    if (picture.save(path)) {
      m_sideFaceReplied = true;
      if (m_process->getFaceDirection() != 1) receiveSideFacePic(path);
      return;
    }
  }
  LOG(ERROR) << "getSideFacePic [" << replyCode(r.body).toStdString() << "] failed!";
  m_progressDialog->hide();
  m_overlay->hide();
  m_sideFaceTimer->stop();
  m_sideFaceReplied = false;
  returnToStartOffline();
}

void MainWindow::onSideFaceWaitTick() {
  if (!m_sideFaceReplied) return;
  m_progressDialog->hide();
  m_overlay->hide();
  m_sideFaceTimer->stop();
  m_sideFaceReplied = false;
}

void MainWindow::returnToStartOffline() {
  WarnDialog warn(5, nullptr);
  warn.exec();
  startScreenAgain(false);
}

void MainWindow::moveToTimeCache(QString path) {
  const QStringList parts = path.split('/');
  if (parts.size() < 2 || parts.at(parts.size() - 2) != QLatin1String("downloadPicture")) return;
  if (!QImage(path).save(workFolder() + "timeCache.png")) {
    LOG(ERROR) << "rename failed!";
    return;
  }
  if (!QFile::remove(path)) LOG(ERROR) << "rename remove old failed!";
}

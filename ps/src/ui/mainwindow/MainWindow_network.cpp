#include "MainWindow.h"

#include <glog/logging.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkReply>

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

/*
 * Builds multipart form posts for the web service and turns a reply into plain values. Both
 * postServiceForm functions here take the request from serviceRequest and the form from textForm,
 * then pass them to post, which ties the form's lifetime to the reply. They return while the
 * transfer is still pending, so readServiceReply belongs after the reply has finished.
 */
#include "ServiceRequest.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>

const char* const serviceUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/102.0.0.0 Safari/537.36";

namespace {

QNetworkRequest serviceRequest(const QString& baseUrl, const QString& path, int timeoutMs) {
  QNetworkRequest request(QUrl(baseUrl + path));
  // Only this copy of the default configuration is changed, so other requests of the process keep
  // their own TLS settings.
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setProtocol(QSsl::TlsV1_2);
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  request.setRawHeader("User-Agent", serviceUserAgent);
  // Zero or a negative value leaves Qt's default, which is no transfer timeout.
  if (timeoutMs > 0) request.setTransferTimeout(timeoutMs);
  return request;
}

QHttpMultiPart* textForm(const QList<ServiceField>& fields) {
  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  for (const ServiceField& field : fields) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QVariant("text/plain"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QVariant("form-data; name=\"" + field.first + "\""));
    // Start-up makes the local 8-bit encoding UTF-8, so values travel as UTF-8 bytes.
    part.setBody(field.second.toUtf8());
    form->append(part);
  }
  return form;
}

QNetworkReply* post(QNetworkAccessManager* manager, const QNetworkRequest& request,
                    QHttpMultiPart* form) {
  QNetworkReply* reply = manager->post(request, form);
  // The manager does not own the form but reads from it while sending, so the form has to live as
  // long as the reply.
  form->setParent(reply);
  return reply;
}

}  // namespace

QNetworkReply* postServiceForm(QNetworkAccessManager* manager, const QString& baseUrl,
                               const QString& path, const QList<ServiceField>& fields,
                               int timeoutMs) {
  return post(manager, serviceRequest(baseUrl, path, timeoutMs), textForm(fields));
}

QNetworkReply* postServiceForm(QNetworkAccessManager* manager, const QString& baseUrl,
                               const QString& path, const QList<ServiceField>& fields,
                               const ServiceFile& file, int timeoutMs) {
  // Opened before the form is built, so the early return has only this object to free.
  auto* body = new QFile(file.path);
  const bool readable = body->open(QIODevice::ReadOnly);
  if (!readable) {
    delete body;
    body = nullptr;
    // With sendUnreadable set, the part below still goes out with both headers but without a body.
    if (!file.sendUnreadable) return nullptr;
  }
  QHttpMultiPart* form = textForm(fields);
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentTypeHeader, QVariant(file.contentType));
  part.setHeader(
      QNetworkRequest::ContentDispositionHeader,
      QVariant("form-data; name=\"" + file.name + "\";filename=\"" + file.fileName + "\";"));
  if (body != nullptr) {
    part.setBodyDevice(body);
    // The part keeps just a pointer to the device. Deleting the reply frees the form, and the form
    // then frees the file.
    body->setParent(form);
  }
  form->append(part);
  return post(manager, serviceRequest(baseUrl, path, timeoutMs), form);
}

ServiceReply readServiceReply(QNetworkReply* reply) {
  ServiceReply out;
  // Without an HTTP status the attribute is an invalid QVariant, which toInt turns into 0.
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Reading drains the reply, so a second call on it would find an empty body.
  out.body = reply->readAll();
  out.contentDisposition = QString::fromUtf8(reply->rawHeader("Content-Disposition"));
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(out.body, &error);
  // A body that is no JSON object is not treated as a failure: code and username stay empty while
  // status and body are still returned.
  if (error.error == QJsonParseError::NoError && doc.isObject()) {
    const QJsonObject obj = doc.object();
    if (obj.value("code").isString()) out.code = obj.value("code").toString();
    if (obj.value("username").isString()) out.username = obj.value("username").toString();
  }
  return out;
}

QString qrcodeIdFromCode(const QString& code) {
  // "a=b=c" gives "b", and "a=" gives an empty id just as "a" does.
  const QStringList fields = code.split('=');
  return fields.size() >= 2 ? fields.at(1) : QString();
}

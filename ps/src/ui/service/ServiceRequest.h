#pragma once
// The one request shape of the account web service: a POST of a multipart form of text parts
// over verified TLS 1.2, answered by a status and (mostly) a small JSON object.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

class QNetworkAccessManager;

using ServiceField = QPair<QString, QString>;  // (name, value), sent in list order

struct ServiceReply {
  int status = 0;  // HTTP status; 0 when none arrived (no connection, failed TLS, time-out)
  QByteArray body;
  QString code;      // JSON "code" when the body is an object and the value a string
  QString username;  // JSON "username", same rule
  QString contentDisposition;
};

// Sent with every request.
extern const char* const serviceUserAgent;

// No request waits longer than this without any transfer.
constexpr int kServiceTimeoutMs = 30000;

// Builds and posts one form to baseUrl + path (joined as they are) and returns the pending
// reply; the form body is freed with the reply. Connect the reply's finished() yourself or
// use the overload below.
QNetworkReply* postServiceForm(QNetworkAccessManager* manager, const QString& baseUrl,
                               const QString& path, const QList<ServiceField>& fields,
                               int timeoutMs = kServiceTimeoutMs);

// A file sent as the last part of a form, after the text fields.
struct ServiceFile {
  QString name;            // the form field
  QString fileName;        // the file name the part announces
  QByteArray contentType;  // e.g. "image/png"
  QString path;            // the file read and sent
  bool sendUnreadable = false;  // true: a file that cannot be opened goes as an empty part
};

// The same with a file part; nullptr (nothing sent) when the file cannot be read, unless the
// file says sendUnreadable.
QNetworkReply* postServiceForm(QNetworkAccessManager* manager, const QString& baseUrl,
                               const QString& path, const QList<ServiceField>& fields,
                               const ServiceFile& file, int timeoutMs = kServiceTimeoutMs);

template <typename Receiver, typename Slot>
QNetworkReply* postServiceForm(QNetworkAccessManager* manager, const QString& baseUrl,
                               const QString& path, const QList<ServiceField>& fields,
                               const Receiver* receiver, Slot handler) {
  QNetworkReply* reply = postServiceForm(manager, baseUrl, path, fields);
  QObject::connect(reply, &QNetworkReply::finished, receiver, handler);
  return reply;
}

// What a handler takes out of a finished reply (it still releases the reply itself).
ServiceReply readServiceReply(QNetworkReply* reply);

// qrcodeID of a getQrcode "code": the second field when split at every "=", or "" when the
// text has no "=".
QString qrcodeIdFromCode(const QString& code);

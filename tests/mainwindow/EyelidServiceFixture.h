#pragma once
// The eyelid service as the tests play it: the account fake started with a script of its own,
// DeyeLid.ini pointing at it from a program folder, its request log, and result pictures that
// carry job data in a text chunk.
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <memory>

#include "FakeServer.h"

namespace eyelid_test {

// The log of one fake: one object per request.
inline QList<QJsonObject> requests(const QString& logPath) {
  QList<QJsonObject> out;
  QFile f(logPath);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) out.append(QJsonDocument::fromJson(line).object());
  return out;
}

inline int countRequests(const QList<QJsonObject>& log, const QString& method) {
  int n = 0;
  for (const QJsonObject& r : log) n += r.value("method").toString() == method ? 1 : 0;
  return n;
}

// A small RGB picture whose PNG carries `json` in a text entry under `key`.
inline QByteArray resultPng(int w, int h, const QString& json, const QString& key = "data") {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(30, 160, 90));
  if (!json.isEmpty()) image.setText(key, json);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// One fake eyelid service with its script, in `dir`; DeyeLid.ini is written into `appFolder`
// (unless `withIni` is false), with the token "tok-123".
class Service {
 public:
  Service(const QString& dir, const QString& appFolder, const QJsonObject& script,
          bool withIni = true, bool untrusted = false)
      : log_(dir + "/requests.jsonl") {
    QDir().mkpath(dir);
    QFile::remove(log_);
    const QString scriptPath = dir + "/script.json";
    QFile s(scriptPath);
    if (s.open(QIODevice::WriteOnly | QIODevice::Truncate)) s.write(QJsonDocument(script).toJson());
    s.close();
    QStringList args{"--tls-dir", dir + "/tls", "--script", scriptPath, "--log", log_};
    if (untrusted) args << "--untrusted";
    server_ = std::make_unique<pelmar::test::FakeServer>("account_fake.py", args);
    if (!server_->started()) return;
    if (!untrusted) {
      QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
      tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromPath(server_->value("CA")));
      QSslConfiguration::setDefaultConfiguration(tls);
    }
    const QString ini = appFolder + "/DeyeLid.ini";
    QFile::remove(ini);
    if (withIni) {
      QFile f(ini);
      if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("[DeyeLid]\nurl=%1/\nheader=tok-123\n")
                    .arg(server_->baseUrl("https"))
                    .toUtf8());
    }
  }
  bool started() const { return server_ && server_->started(); }
  QString errorText() const { return server_ ? server_->errorText() : QString(); }
  QList<QJsonObject> log() const { return requests(log_); }

 private:
  QString log_;
  std::unique_ptr<pelmar::test::FakeServer> server_;
};

// Script replies.
inline QJsonObject status(int code, const QJsonObject& json = {}) {
  return QJsonObject{{"status", code}, {"json", json}};
}
inline QJsonObject fileReply(int code, const QString& path, int delayMs = 0) {
  QJsonObject r{{"status", code}, {"body_file", path}};
  if (delayMs > 0) r.insert("delay_ms", delayMs);
  return r;
}
inline QJsonObject hang() { return QJsonObject{{"hang", true}}; }

const char kUploadKey[] = "POST /api/eyelids/upload_single_eyelid_img";
const char kDirectKey[] = "POST /api/eyelids/upload_double_eyelid_img";
const char kPollKey[] = "GET /api/eyelids/task/*";
const char kDeleteKey[] = "DELETE /api/eyelids/task/*";

}  // namespace eyelid_test

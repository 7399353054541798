#pragma once
// Shared by the start-screen dialog tests: the account-service fake with its request log,
// and service.ini beside the test program (the dialog answers are in
// tests/support/DialogAnswers.h).
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "FakeServer.h"

namespace start_test {

inline bool writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(data) == data.size();
}

inline QString appDir() { return QCoreApplication::applicationDirPath(); }

// The program's folder of these tests is their own (bin/ under a folder of the test), so the
// files beside it and in its parent folder belong to this test alone.
inline void removeProgramFiles() {
  for (const char* name :
       {"service.ini", "picPath.ini", "waterMark.ini", "MessageTime.ini", "translation.ini",
        "../land.ini", "../versioninfo.ini", "../readme.txt"}) {
    QFile::remove(appDir() + "/" + name);
  }
  QDir(appDir() + "/../downloadPicture").removeRecursively();
}

// One run of tests/fakes/account_fake.py with its own script and request log.
class AccountFake {
 public:
  explicit AccountFake(const QByteArray& scriptJson) {
    log_ = dir_.filePath("requests.jsonl");
    const QString script = dir_.filePath("script.json");
    writeFile(script, scriptJson);
    server_ = std::make_unique<pelmar::test::FakeServer>(
        "account_fake.py",
        QStringList{"--tls-dir", dir_.filePath("tls"), "--script", script, "--log", log_});
    if (!server_->started()) return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromPath(server_->value("CA")));
    QSslConfiguration::setDefaultConfiguration(tls);
  }

  bool started() const { return server_ && server_->started(); }
  QString errorText() const { return server_ ? server_->errorText() : QString(); }
  QString baseUrl() const { return server_->baseUrl("https") + "/"; }
  QString dirPath(const QString& name) const { return dir_.filePath(name); }

  // service.ini beside the test program, pointing at this fake.
  void writeServiceIni(const QString& accessCode = "PELMAR123") const {
    writeFile(appDir() + "/service.ini",
              ("[service]\nbase_url=" + baseUrl() + "\nclient_access_code=" + accessCode + "\n")
                  .toUtf8());
  }

  QList<QJsonObject> requests(const QString& endpoint = QString()) const {
    QList<QJsonObject> out;
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.trimmed().isEmpty()) continue;
      const QJsonObject entry = QJsonDocument::fromJson(line).object();
      if (endpoint.isEmpty() || entry.value("path").toString() == "/" + endpoint) {
        out.append(entry);
      }
    }
    return out;
  }

 private:
  QTemporaryDir dir_;
  QString log_;
  std::unique_ptr<pelmar::test::FakeServer> server_;
};

// (name, value) of every part, in order.
inline QList<QPair<QString, QString>> fieldsOf(const QJsonObject& request) {
  QList<QPair<QString, QString>> out;
  for (const QJsonValue& part : request.value("parts").toArray()) {
    out.append(
        {part.toObject().value("name").toString(), part.toObject().value("value").toString()});
  }
  return out;
}

// Every part carries exactly Content-Type then Content-Disposition with its name.
inline bool partHeadersAsSent(const QJsonObject& request) {
  for (const QJsonValue& v : request.value("parts").toArray()) {
    const QJsonObject part = v.toObject();
    const QJsonArray headers = part.value("headers").toArray();
    if (headers.size() != 2) return false;
    if (headers.at(0).toString().compare("content-type: text/plain", Qt::CaseInsensitive) != 0)
      return false;
    if (headers.at(1).toString().compare(
            "content-disposition: form-data; name=\"" + part.value("name").toString() + "\"",
            Qt::CaseInsensitive) != 0)
      return false;
  }
  return true;
}

}  // namespace start_test

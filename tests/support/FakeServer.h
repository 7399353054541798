#pragma once
// Starts one of the Python fakes of tests/fakes as a child process on 127.0.0.1 and reads the
// port it prints ("PORT <n>"). Lines "KEY value" printed before it (for example the throw-away
// CA of a TLS fake, "CA <path>") are kept for value(). The child is killed when this ends.
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pelmar::test {

class FakeServer {
 public:
  // script: file name under tests/fakes (e.g. "http_fake.py"); args: extra arguments.
  explicit FakeServer(const QString& script, const QStringList& args = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  QString baseUrl(const QString& scheme = QStringLiteral("http")) const;
  QString errorText() const { return error_; }
  QString value(const QString& key) const { return values_.value(key); }

 private:
  QProcess process_;
  int port_ = 0;
  QString error_;
  QMap<QString, QString> values_;
};

// tests/fakes folder of the source tree.
QString fakesDir();

}  // namespace pelmar::test

#pragma once
// Starts one of the Python fakes of tests/fakes as a child process on 127.0.0.1 and reads the
// port it prints ("PORT <n>" on its first line). The child is killed when this object ends.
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

 private:
  QProcess process_;
  int port_ = 0;
  QString error_;
};

// tests/fakes folder of the source tree.
QString fakesDir();

}  // namespace pelmar::test

/*
 * Runs a Python script as a child process and reads its standard output in the constructor until a
 * line names the port; the destructor kills the child.
 */
#include "FakeServer.h"

#include <QDir>

#include "SharedData.h"

namespace pelmar::test {

QString fakesDir() { return QString::fromStdString(sourceDir()) + "/tests/fakes"; }

FakeServer::FakeServer(const QString& script, const QStringList& args) {
  // Errors of the script show up in the test's own error output and stay out of the lines parsed
  // below.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start("python3", QStringList{QDir(fakesDir()).filePath(script)} + args);
  if (!process_.waitForStarted(10000)) {
    error_ = "cannot start python3: " + process_.errorString();
    return;
  }
  // The fake prints its port at once; allow for a slow, loaded machine.
  while (process_.canReadLine() || process_.waitForReadyRead(15000)) {
    // Data may arrive without a line end yet.
    if (!process_.canReadLine()) continue;
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (line.startsWith("PORT ")) {
      port_ = line.mid(5).toInt();
      return;
    }
    // "CA /tmp/ca.pem" is stored as key "CA" with value "/tmp/ca.pem".
    const int space = line.indexOf(' ');
    if (space > 0) values_.insert(line.left(space), line.mid(space + 1));
  }
  error_ = "the fake printed no port";
}

FakeServer::~FakeServer() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString FakeServer::baseUrl(const QString& scheme) const {
  return QString("%1://127.0.0.1:%2").arg(scheme).arg(port_);
}

}  // namespace pelmar::test

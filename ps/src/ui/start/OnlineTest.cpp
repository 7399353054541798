/*
 * Tells whether a host answers by running the system's ping and searching its output; the calling
 * thread is blocked until ping ends or the limit passes.
 */
#include "OnlineTest.h"

#include <glog/logging.h>

#include <QProcess>

QStringList pingArguments(const QString& host) { return {"-c", "2", "-W", "1", host}; }

bool pingHostOnline(const QString& host, int timeoutMs) {
  if (host.isEmpty() || host.startsWith('-')) {
    LOG(ERROR) << "online test: refused host \"" << host.toStdString() << "\"";
    return false;
  }
  QProcess ping;
  ping.setProcessChannelMode(QProcess::SeparateChannels);
  ping.start("ping", pingArguments(host));
  if (!ping.waitForStarted(5000)) {
    LOG(ERROR) << "online test: ping did not start";
    return false;
  }
  if (!ping.waitForFinished(timeoutMs)) {
    ping.kill();
    // kill does not wait, so this gives the process time to end before QProcess is destroyed.
    ping.waitForFinished(2000);
    LOG(ERROR) << "online test: ping timed out";
    return false;
  }
  // Linux ping writes "ttl=" in lower case where Windows writes "TTL=".
  return ping.readAllStandardOutput().toLower().contains("ttl=");
}

#pragma once
// Pieces of a temporary installation for the updater's tests: UpdateConfig.ini, fake PelMar
// programs that record how they were started, release packages and the record they write.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>

#include "ZipBuilder.h"

namespace pelmar::test {

// A program that appends its path, working folder and arguments to `record`, then ends.
inline QByteArray fakeProgram(const QString& record) {
  return QStringLiteral(
             "#!/bin/sh\n{ printf 'path=%s\\n' \"$0\"; printf 'cwd=%s\\n' \"$(pwd)\";\n"
             "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; printf 'end\\n'; } >> '%1'\n")
      .arg(record)
      .toUtf8();
}

inline bool writeFakeProgram(const QString& path, const QString& record) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(fakeProgram(record));
  f.close();
  return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// UpdateConfig.ini of an updater of `version` (test environment, package type 2).
inline void writeUpdateConfig(const QString& appDir, const QString& version,
                              const QString& webServerUrl = QString()) {
  QSettings ini(appDir + "/UpdateConfig.ini", QSettings::IniFormat);
  ini.beginGroup("update_software");
  ini.setValue("app_pkg_type", 2);
  ini.setValue("update_current_version", version);
  ini.setValue("app_software_name", "PelMar");
  ini.setValue("update_software_name", "PelMar_N");
  ini.setValue("web_server_url", webServerUrl);
  ini.setValue("workEnvironment", "false");
  ini.endGroup();
  ini.sync();
}

// A release package holding <version>/PelMar (a fake program writing to `record`), written
// to `path`; its bytes.
inline QByteArray writeReleasePackage(const QString& path, const QString& version,
                                      const QString& record) {
  ZipBuilder zip;
  zip.dir(version + "/").file(version + "/PelMar", fakeProgram(record), 0755);
  if (!zip.write(path)) return {};
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines the fake programs recorded, once a start has been recorded completely; empty
// when none is within `waitMs`.
inline QStringList recordedStarts(const QString& record, int waitMs = 5000) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    QFile f(record);
    if (f.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(f.readAll());
      if (text.endsWith("end\n")) return text.split('\n', Qt::SkipEmptyParts);
    }
    if (t.elapsed() > waitMs) return {};
    QThread::msleep(50);
  }
}

inline QString fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

}  // namespace pelmar::test

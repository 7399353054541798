// Starting PelMar: the start primitive, the start of the recorded version and the child's
// handlers. Programs start in the updater folder (after a full update, the new one), which both
// programs take as their working folder, and keep running after the updater has ended.
#include <glog/logging.h>

#include <QCoreApplication>
#include <QFile>

#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/VersionInfo.h"

namespace {

// A link argument "quorvx://<n>&..." whose number asks for PelMar itself.
bool linkAsksForPelMar(const QString& argument) {
  QString link = argument;
  link.remove(QStringLiteral("quorvx://"));
  bool ok = false;
  const int number = link.split(QLatin1Char('&')).value(0).toInt(&ok, 10);
  return ok && (number == 1 || number == 2 || number == 10 || number == 11 || number == 12);
}

// The recorded program with its file name set to PelMar; its folder is kept.
QString pelMarInFolderOf(const QString& program) {
  const int slash = program.lastIndexOf(QLatin1Char('/'));
  return program.left(slash + 1) + pelmar::programFileName(QStringLiteral("PelMar"));
}

}  // namespace

void releaseRunningChild(QProcess* child) {
  // Deleting a QProcess kills its child; this one is let go and freed once its child ends.
  child->setParent(nullptr);
  QObject::connect(child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), child,
                   &QObject::deleteLater);
}

int Update_Pelmar::startProcess(QString exe, QStringList args, bool detached) {
  if (!QFile::exists(exe)) {
    LOG(ERROR) << "file[" << exe.toStdString() << "]not exists.";
    return 1;
  }
  LOG(ERROR) << "process_name:" << exe.toStdString();
  QString program = exe;
  if (useRecordedExePath && !exe.contains(pelmar::programFileName(QStringLiteral("PelMar_N")))) {
    program = pelmar::VersionInfoFile(versionInfoPath, QStringLiteral("PelMar"))
                  .value(QLatin1String(pelmar::kKeyExePath));
    if (args.size() == 1) {
      LOG(INFO) << "params0:" << args.first().toStdString();
      if (linkAsksForPelMar(args.first())) program = pelMarInFolderOf(program);
    }
  }
  // The started program gets no channel of the updater: a pipe to whoever started the updater
  // would break under it once the updater has gone (PelMar keeps its own log files).
  auto detachChannels = [this](QProcess* p) {
    p->setWorkingDirectory(workingDir_.isEmpty() ? appDir : workingDir_);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
  };
  if (detached) {
    QProcess starter;
    starter.setProgram(program);
    starter.setArguments(args);
    detachChannels(&starter);
    return starter.startDetached() ? 0 : 2;
  }
  // The version-service path may start the current version while a new one still runs in
  // `process`; that one is left running.
  if (process->state() != QProcess::NotRunning) {
    releaseRunningChild(process);
    process = new QProcess(this);
  }
  detachChannels(process);
  process->start(program, args, QIODevice::ReadWrite);
  if (!process->waitForStarted(updaterSeams().startTimeoutMs)) {
    LOG(ERROR) << "start of [" << program.toStdString()
               << "] failed: " << process->errorString().toStdString();
    if (process->state() != QProcess::NotRunning) process->kill();
    return 2;
  }
  childStarted_ = true;
  return 0;
}

int Update_Pelmar::launchCurrentVersion(bool detached) {
  const QString path = pelmar::VersionInfoFile(versionInfoPath, appSoftwareName)
                           .value(QLatin1String(pelmar::kKeyExePath));
  const int result = startProcess(path, param.args, detached);
  if (result != 0) {
    LOG(ERROR) << "launch current version[" << path.toStdString() << "]failed !";
    return result;
  }
  LOG(INFO) << "launch current version[" << path.toStdString() << "]succeed !";
  endUpdater(0);
  return 0;
}

void Update_Pelmar::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus) {
  LOG(INFO) << "children process exit. exitcode:" << exitCode
            << ",exitStatus:" << static_cast<int>(exitStatus);
  if (childStarted_) QCoreApplication::quit();
}

void Update_Pelmar::onProcessError(QProcess::ProcessError error) {
  LOG(INFO) << "children error! exitcode:" << static_cast<int>(error);
  // A start that failed is the caller's to handle (it reports the failure); only a child
  // that was running ends the updater here.
  if (!childStarted_) return;
  process->terminate();
  QCoreApplication::quit();
}

// Crashes on purpose after installing PelMar's crash handlers.
// Usage: pelmar_crash_child segv|throw|double <app folder> <version text> <route target>
#include <glog/logging.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "myutils.h"

namespace {

volatile int* volatile g_null = nullptr;

void faultAgain() { *g_null = 2; }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s segv|throw|double <app folder> <version> <target>\n", argv[0]);
    return 2;
  }
  QCoreApplication app(argc, argv);
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString appDir = QString::fromLocal8Bit(argv[2]);
  google::InitGoogleLogging("MAIN");
  FLAGS_log_dir = "./log";
  FLAGS_logbuflevel = -1;
  LOG(ERROR) << "child started";  // opens the log files the crash line must reach

  crashVersionText = QString::fromLocal8Bit(argv[3]);
  crashDumpDir = QStringLiteral("log");
  installCrashHandlers(
      {appDir, appDir + "/message", QStringLiteral("./log"), QStringLiteral("MAIN")});
  std::string mac;
  readAdapterMacFor(argv[4], mac);
  setCrashUploadArgs({"ALL", QString::fromStdString(mac), "PelMar", "log"});

  if (mode == "double") crashHandlerProbe = faultAgain;
  if (mode == "throw") throw std::runtime_error("child gave up");
  *g_null = 1;
  return 0;
}

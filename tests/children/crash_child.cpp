// Crashes on purpose after installing PelMar's crash handlers.
// Usage: pelmar_crash_child segv|throw|double|thread|overflow <app folder> <version> <route target>
#include <glog/logging.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "myutils.h"

namespace {

volatile int* volatile g_null = nullptr;

void faultAgain() { *g_null = 2; }

// Deep enough to run off the main thread's stack; the handler then needs its own stack.
volatile int g_depthLimit = 1 << 30;

int recurse(int depth) {
  if (depth > g_depthLimit) return 0;
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: %s segv|throw|double|thread|overflow <app folder> <version> <target>\n",
                 argv[0]);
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
  if (mode == "thread") std::thread([] { *g_null = 3; }).join();
  if (mode == "overflow") return recurse(0);
  *g_null = 1;
  return 0;
}

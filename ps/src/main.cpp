#include <glog/logging.h>

#include <QDir>

#include "UiVersion.h"

int main(int /*argc*/, char* argv[]) {
  QDir().mkpath(QStringLiteral("./log"));
  FLAGS_log_dir = "./log";
  FLAGS_alsologtostderr = true;
  google::InitGoogleLogging("MAIN");
  (void)argv;
  LOG(INFO) << "PelMar started (Qt " << uiQtVersion().toStdString() << ")";
  google::FlushLogFiles(google::GLOG_INFO);
  google::ShutdownGoogleLogging();
  return 0;
}

#include <glog/logging.h>

#include <QDir>

#include "UpdaterInfo.h"

int main(int /*argc*/, char* /*argv*/[]) {
  QDir().mkpath(QStringLiteral("./log"));
  FLAGS_log_dir = "./log";
  FLAGS_alsologtostderr = true;
  google::InitGoogleLogging("Update_Pelmar");
  LOG(INFO) << updaterProgramName() << " started";
  google::ShutdownGoogleLogging();
  return 0;
}

// Update_Pelmar: brings the installation up to date, then starts the right PelMar.
#include <glog/logging.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPushButton>
#include <QTimer>

#include "HttpInfo.h"
#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/SingleInstance.h"

namespace {

void setUpLogging(const char* argv0) {
  const QString logDir = QCoreApplication::applicationDirPath() + QStringLiteral("/log");
  QDir().mkpath(logDir);
  FLAGS_logbufsecs = 0;
  FLAGS_max_log_size = 10;
  google::InitGoogleLogging(argv0);
  const QByteArray base = (logDir + QStringLiteral("/log_")).toLocal8Bit();
  google::SetLogDestination(google::GLOG_INFO, base.constData());
  FLAGS_alsologtostderr = true;
}

}  // namespace

int main(int argc, char* argv[]) {
  registerHttpInfoMetaType();
  QApplication app(argc, argv);
  setUpLogging(argv[0]);
  readUpdaterSeamsFromEnvironment();

  // Static, so that the ends of the process that leave through exit() release the key too.
  static pelmar::SingleInstanceGuard instance(QStringLiteral("Update_Pelmar"));
  if (!instance.acquired()) {
    LOG(ERROR) << "start failed";
    google::ShutdownGoogleLogging();
    return -1;
  }
  updaterSeams().releaseInstance = [] { instance.release(); };
  LOG(INFO) << "process id : " << getpid() << "-parent process id : " << (argc > 1 ? argv[1] : "");

  UpdateParam param;
  param.appName = QStringLiteral("Update_PelMar");
  for (int i = 1; i < argc; ++i) {
    LOG(INFO) << "argc" << i << ":" << argv[i];
    param.args << QString::fromUtf8(argv[i]);
  }

  // The form names the Windows UI font; an installed CJK font stands in for it.
  QFont::insertSubstitutions(QStringLiteral("微软雅黑"), {QStringLiteral("Noto Sans CJK SC"),
                                                          QStringLiteral("WenQuanYi Micro Hei")});

  int result = 0;
  {
    Update_Pelmar window(&app, param);
    // Test seam: PELMAR_UPDATER_CLICK names a button that is clicked once the loop runs
    // (after PELMAR_UPDATER_CLICK_DELAY_MS).
    const QString click = qEnvironmentVariable("PELMAR_UPDATER_CLICK");
    if (!click.isEmpty()) {
      QTimer::singleShot(qEnvironmentVariableIntValue("PELMAR_UPDATER_CLICK_DELAY_MS"), &window,
                         [&window, click] {
                           auto* button = window.findChild<QPushButton*>(click);
                           if (button && button->isVisible()) button->click();
                         });
    }
    result = app.exec();
  }
  google::ShutdownGoogleLogging();
  return result;
}

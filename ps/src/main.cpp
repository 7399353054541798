#include <glog/logging.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTextCodec>
#include <cstring>

#include "EditorHandover.h"
#include "QTranslatorInstance.h"
#include "SingleInstance.h"
#include "StartupSettings.h"
#include "myutils.h"

namespace {

void setUpLogging() {
  google::InitGoogleLogging("MAIN");
  QDir().mkpath(QStringLiteral("log"));
  FLAGS_log_dir = "./log";
  FLAGS_alsologtostderr = true;
  FLAGS_colorlogtostderr = true;
  // Every line goes straight to its file, so a crash loses none and needs no flush.
  FLAGS_logbuflevel = -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Started by the crash handler of a PelMar that is going down: only show its message.
  if (argc == 2 && std::strcmp(argv[1], kCrashMessageArg) == 0) {
    QApplication app(argc, argv);
    substituteWindowsFonts();
    return runCrashMessage();
  }

  SingleInstanceGuard instance(QStringLiteral("PelMar"));
  if (!instance.acquired()) {
    LOG(ERROR) << "start failed 已有进程";
    return -1;
  }

  QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
  setUpLogging();
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);

  int result = 0;
  {
    QApplication app(argc, argv);
    loadTranslator(QTranslatorInstance::getInstance(), &app);

    const QString version = readVersionText(QStringLiteral("versioninfo.ini"));
    crashVersionText = version;
    crashDumpDir = QStringLiteral("log");
    installCrashHandlers({QCoreApplication::applicationDirPath(),
                          QCoreApplication::applicationFilePath(), QStringLiteral("./log"),
                          QStringLiteral("MAIN")});
    setCrashUploadArgs(
        {QStringLiteral("ALL"), deviceMacText(), QStringLiteral("PelMar"), QStringLiteral("log")});

    substituteWindowsFonts();
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPointSizeF(10.0);
    QApplication::setFont(font);

    // Closing the start screen ends PelMar with 0; a chosen picture opens the editor.
    result = runStartScreenThenEditor();
  }
  google::ShutdownGoogleLogging();
  return result;
}

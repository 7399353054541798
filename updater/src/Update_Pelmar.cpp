#include "Update_Pelmar.h"

#include <glog/logging.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "QHttpInterfacer.h"
#include "UpdaterSeams.h"

Update_Pelmar::Update_Pelmar(QApplication* application, const UpdateParam& startParam,
                             QWidget* parent)
    : QMainWindow(parent), param(startParam), app(application) {
  ui.setupUi(this);
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(Qt::FramelessWindowHint);
  ui.stackedWidget->setAttribute(Qt::WA_TranslucentBackground);
  buildErrorPage();

  online = true;
  // The storage account is read by the start-up from storage.ini (see initUpdateLocalServer);
  // it is never part of the program.
  bucketName = "software-update-bucket";

  ui.stackedWidget->setCurrentIndex(1);
  initUpdateLocalServer();

  shadowEffect = new QGraphicsDropShadowEffect(this);
  shadowEffect->setOffset(0, 0);
  shadowEffect->setColor(QColor(80, 80, 80, 255));
  shadowEffect->setBlurRadius(20);
  ui.centralWidget->setGraphicsEffect(shadowEffect);

  connect(ui.closex, &QPushButton::clicked, this, &Update_Pelmar::onCloseClicked);
  connect(ui.pushButton_no_update, &QPushButton::clicked, this, &Update_Pelmar::onCloseClicked);

  // Every start-up path that neither ended the process nor showed a page failed to start a
  // version: say so instead of running on with nothing on screen.
  if (!ended_ && !isVisible()) {
    showErrorPage(QStringLiteral("无法启动 PelMar，请重新安装或联系客服。"));
  }
}

Update_Pelmar::~Update_Pelmar() {
  delete httpWorker;  // waits for its thread
  httpWorker = nullptr;
  if (process) {
    // A started PelMar must outlive the updater.
    if (process->state() != QProcess::NotRunning) process->waitForFinished(1000);
    if (process->state() != QProcess::NotRunning) releaseRunningChild(process);
    process = nullptr;
  }
  if (launchTimer) {
    launchTimer->stop();
    delete launchTimer;
  }
}

void Update_Pelmar::buildErrorPage() {
  errorPage_ = new QWidget(ui.stackedWidget);
  errorPage_->setObjectName(QStringLiteral("page_error"));
  auto* layout = new QVBoxLayout(errorPage_);
  layout->setContentsMargins(30, 11, 30, 11);
  errorLabel_ = new QLabel(errorPage_);
  errorLabel_->setObjectName(QStringLiteral("label_error"));
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(
      QStringLiteral("font-family: \"微软雅黑\"; font-size: 14px; color: #FF333333;"));
  layout->addWidget(errorLabel_);
  ui.stackedWidget->addWidget(errorPage_);

  errorClose_ = new QPushButton(QStringLiteral("关闭"), ui.centralWidget);
  errorClose_->setObjectName(QStringLiteral("pushButton_close_error"));
  errorClose_->setMinimumSize(90, 35);
  errorClose_->setStyleSheet(QStringLiteral(
      "QPushButton { background: #FC5A4F; border: none; border-radius: 16px; font-family: "
      "\"微软雅黑\"; font-size: 14px; color: #FFFFFF; } QPushButton:hover { background: #FC7B72; }"
      " QPushButton:pressed { background: #BE4C44; }"));
  ui.horizontalLayout_2->addWidget(errorClose_);
  errorClose_->hide();
  connect(errorClose_, &QPushButton::clicked, this, [this] {
    hide();
    QCoreApplication::exit(1);
  });
}

void Update_Pelmar::showErrorPage(const QString& text) {
  LOG(ERROR) << "no version could be started: " << text.toStdString();
  errorPageShown_ = true;
  errorLabel_->setText(text);
  ui.stackedWidget->setCurrentWidget(errorPage_);
  ui.pushButton_no_update->hide();
  ui.pushButton_do_update->hide();
  ui.closex->hide();
  errorClose_->show();
  show();
}

void Update_Pelmar::endUpdater(int code) {
  ended_ = true;
  UpdaterSeams& seams = updaterSeams();
  if (seams.endProcess) {
    seams.endProcess(code);
    return;
  }
  // The worker's thread is stopped first, so nothing runs while the process goes down.
  delete httpWorker;
  httpWorker = nullptr;
  google::FlushLogFiles(google::GLOG_INFO);
  std::exit(code);
}

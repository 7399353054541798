#include "MainWindow.h"

#include <glog/logging.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent>
#include <memory>

#include "FaceBeautyProcess.h"
#include "NetworkState.h"
#include "ProcessBarDialog.h"
#include "ServiceConfig.h"
#include "ServicePicture.h"
#include "ServiceRequest.h"
#include "WarnDialog.h"
#include "WindowSeams.h"

namespace {

// The side reply is saved under this name whatever the service calls it.
const char kSideReplyName[] = "sideReply.png";
// The size of the picture a side request sent, kept on its reply.
const char kSentSizeProperty[] = "pelmarSentSize";

// The "code" member of a JSON object body, as text; empty when there is none.
QString replyCode(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject() || !doc.object().contains(QStringLiteral("code"))) return QString();
  return doc.object().value(QStringLiteral("code")).toVariant().toString();
}

// The side failure's code: the text read as a whole number (0 when it is none), or empty.
QString sideReplyCode(const QByteArray& body) {
  const QString code = replyCode(body);
  if (code.isNull()) return QString();
  return QString::number(code.toInt());
}

// Only pictures in the work folder itself are the window's to move or remove.
bool inWorkFolder(const QString& path) {
  const QStringList parts = path.split('/');
  return parts.size() >= 2 && parts.at(parts.size() - 2) == QLatin1String("downloadPicture");
}

int replyStatus(QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A 200 reply's picture, or a null image with the reason: an aborted or failed transfer has
// a partial body at best.
QImage replyPicture(QNetworkReply* reply, QString* why) {
  if (replyOverCap(reply)) {
    *why = QStringLiteral("reply body over the limit");
    return QImage();
  }
  if (reply->error() != QNetworkReply::NoError) {
    *why = reply->errorString();
    return QImage();
  }
  QByteArray body;
  if (!readCappedBody(reply, &body)) {
    *why = QStringLiteral("reply body over the limit");
    return QImage();
  }
  return decodeServicePicture(body, why);
}

}  // namespace

void MainWindow::getQRIdFinished() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (reply == nullptr) return;
  const int status = replyStatus(reply);
  const QString code = replyCode(reply->readAll());
  if (status == 200) {
    LOG(ERROR) << "get UserId succeed!";
    m_qrcodeID = code.section('=', 1, 1);
  } else if (status == 201) {
    LOG(ERROR) << "getqrcode[ " << code.toStdString() << " ]failed!";
    QMessageBox::information(this, QObject::tr("提示"), QObject::tr("网路链接失败，请检查网络"),
                             QMessageBox::Ok);
    ui.stackedWidget->setCurrentIndex(1);
  } else {
    LOG(ERROR) << "get UserId other failed!";
  }
  reply->deleteLater();
}

// ---- Front picture: a task on the global pool --------------------------------------------------

void MainWindow::startFrontUpload(QString path) {
  // Tasks never overlap: one of an earlier picture ends before this one starts.
  stopFrontUpload();
  const QString baseUrl = applicationServiceConfig().baseUrl;
  // Without a configured service there is nowhere to send it: the same as offline.
  if (!machineOnline() || baseUrl.isEmpty()) return;
  LOG(INFO) << "QFutureWatcher start! ";
  m_compareReady = false;
  m_uploadStop = false;
  FrontUpload task;
  task.id = m_qrcodeID;
  task.baseUrl = baseUrl;
  task.generation = m_uploadGeneration;
  m_frontTasks.addFuture(QtConcurrent::run(
      QThreadPool::globalInstance(), [this, path, task] { frontFaceUploadLoop(path, task); }));
}

void MainWindow::stopFrontUpload() {
  {
    std::lock_guard<std::mutex> lock(m_uploadMutex);
    m_uploadStop = true;
    if (m_uploadLoop != nullptr) {
      // Queued, so that the loop's own thread ends it, also when it is about to start waiting.
      QMetaObject::invokeMethod(m_uploadLoop, "quit", Qt::QueuedConnection);
      m_uploadLoop = nullptr;
    }
  }
  m_frontTasks.waitForFinished();
  m_frontTasks.clearFutures();
}

void MainWindow::frontFaceUploadLoop(QString path, FrontUpload task) {
  // Everything the requests need belongs to this thread.
  QNetworkAccessManager network;
  QEventLoop loop;
  task.network = &network;
  task.loop = &loop;
  {
    std::lock_guard<std::mutex> lock(m_uploadMutex);
    // A stop that came before the task ran: it starts nothing.
    if (!m_uploadStop) m_uploadLoop = &loop;
  }
  QTimer budget;
  budget.setSingleShot(true);
  // A coarse timer may end the budget early.
  budget.setTimerType(Qt::PreciseTimer);
  QObject::connect(&budget, &QTimer::timeout, &loop, [this] { m_uploadStop = true; });
  budget.start(window_seams::durations().uploadBudget);

  while (!m_compareReady) {
    LOG(INFO) << "start post FacePic! ";
    {
      std::lock_guard<std::mutex> lock(m_uploadMutex);
      if (m_uploadLoop != &loop) break;
    }
    // A task of an earlier picture sends nothing more.
    if (task.generation != m_uploadGeneration) break;
    getFrontFacePic(path, task);
    if (m_uploadStop) break;
    loop.processEvents(QEventLoop::AllEvents, 100);
  }

  // The picture of a newer set-up is not this task's to remove.
  if (inWorkFolder(path) && task.generation == m_uploadGeneration && !QFile::remove(path)) {
    LOG(ERROR) << "remove front old failed!";
  }
  std::lock_guard<std::mutex> lock(m_uploadMutex);
  if (m_uploadLoop == &loop) m_uploadLoop = nullptr;
}

void MainWindow::getFrontFacePic(QString path, const FrontUpload& task) {
  if (task.id.isEmpty()) {
    LOG(INFO) << "getFrontFacePic return by no qrcodeID! ";
    m_uploadStop = true;
    return;
  }
  if (QFile(path).open(QIODevice::ReadOnly)) {
    LOG(INFO) << "open origin.jpg to [" << path.toStdString() << "] succeed! ";
  } else {
    LOG(INFO) << "open origin.jpg to [" << path.toStdString() << "] failed! ";
  }
  const int limit = window_seams::durations().requestLimit;
  std::unique_ptr<QNetworkReply> reply(
      postServiceForm(task.network, task.baseUrl, QStringLiteral("upload_image"),
                      {{"id", task.id}, {"direction", "front"}, {"header", "pc"}},
                      ServiceFile{"image", "testfile.jpg", "image/png", path, true}, limit));
  capReplyBody(reply.get());
  LOG(INFO) << "post FacePic already! ";

  QTimer attemptLimit;
  attemptLimit.setSingleShot(true);
  attemptLimit.setTimerType(Qt::PreciseTimer);
  QObject::connect(&attemptLimit, &QTimer::timeout, task.loop, &QEventLoop::quit);
  QObject::connect(reply.get(), &QNetworkReply::finished, task.loop, &QEventLoop::quit);
  attemptLimit.start(limit);
  bool stopped = false;
  {
    std::lock_guard<std::mutex> lock(m_uploadMutex);
    stopped = m_uploadLoop != task.loop;
  }
  // A stop after this check queues its quit, which this wait then takes.
  if (!stopped && !reply->isFinished()) task.loop->exec();

  // A reply still running (time limit, stop) is abandoned and counts as none.
  const bool finished = reply->isFinished();
  if (!finished) {
    QObject::disconnect(reply.get(), nullptr, task.loop, nullptr);
    reply->abort();
  }
  const int status = finished ? replyStatus(reply.get()) : 0;
  if (status == 200) {
    QString why;
    const QImage picture = replyPicture(reply.get(), &why);
    if (picture.isNull()) {
      LOG(ERROR) << "getFrontFacePic reply refused: " << why.toStdString();
    } else {
      storeFrontReply(path, picture, task.generation);
    }
  } else if (status == 201) {
    LOG(ERROR) << "getFrontFacePic [" << 201 << "] 201  failed!";
  } else {
    LOG(ERROR) << "getFrontFacePic [" << status << "] failed!";
  }
}

void MainWindow::storeFrontReply(const QString& path, const QImage& picture, int generation) {
  // Only the task of the picture now set up writes its comparison.
  if (generation != m_uploadGeneration) return;
  QDir().mkpath(workFolder());
  if (!picture.save(workFolder() + "timeCache.png")) {
    LOG(ERROR) << "save timeCache.png failed!";
    return;
  }
  m_compareReady = true;
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation == m_uploadGeneration) enableCompareIfAllowed();
      },
      Qt::QueuedConnection);
  if (QImage(path).save(workFolder() + "origin.png") && inWorkFolder(path) &&
      !QFile::remove(path)) {
    LOG(ERROR) << "rename remove old failed!";
  }
}

void MainWindow::enableCompareIfAllowed() {
  // The home return may have dropped the picture since the reply came.
  if (!m_compareReady) return;
  // Section 4 keeps it off; leaving that section turns it on.
  if (!ui.tBSection_5->isChecked()) ui.Btn_compare2->setEnabled(true);
}

// ---- Side picture: GUI thread -----------------------------------------------------------------

void MainWindow::getSideFacePic(QString path) {
  const QString baseUrl = applicationServiceConfig().baseUrl;
  if (m_qrcodeID.isEmpty() || baseUrl.isEmpty()) {
    returnToStartOffline();
    return;
  }
  const QString direction = m_process->getFaceDirection() == 1 ? "front" : "side";
  const int limit = window_seams::durations().requestLimit;
  QNetworkReply* reply =
      postServiceForm(m_network, baseUrl, QStringLiteral("upload_image"),
                      {{"id", m_qrcodeID}, {"direction", direction}, {"header", "pc"}},
                      ServiceFile{"image", "testfile.png", "image/png", path}, limit);
  if (reply == nullptr) {
    returnToStartOffline();
    return;
  }
  capReplyBody(reply);
  // The reply's photo half must be the picture sent.
  reply->setProperty(kSentSizeProperty, QImageReader(path).size());
  // The transfer time-out ends a stall; this ends a reply that trickles on.
  QTimer::singleShot(limit, reply, [reply] {
    if (!reply->isFinished()) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, &MainWindow::getSideFacePicFinished);

  ui.stackedWidget_compare->setCurrentIndex(0);
  showFullScreen();
  setWindowState(Qt::WindowMinimized);
  setWindowState(Qt::WindowMaximized);
  if (direction != QLatin1String("front")) {
    m_progressDialog->show();
    m_overlay->resize(ui.frame->size());
    m_overlay->show();
    m_sideFaceTimer->start(window_seams::durations().sideFaceTick);
  }
}

void MainWindow::getSideFacePicFinished() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (reply == nullptr) return;
  reply->deleteLater();
  const int status = replyStatus(reply);
  QString why;
  QImage picture;
  if (status == 200) picture = replyPicture(reply, &why);
  const QSize sent = reply->property(kSentSizeProperty).toSize();
  if (!picture.isNull() && QSize(picture.width() / 2, picture.height()) != sent) {
    why = QStringLiteral("photo half of %1x%2 for a picture of %3x%4")
              .arg(picture.width() / 2)
              .arg(picture.height())
              .arg(sent.width())
              .arg(sent.height());
    picture = QImage();
  }
  if (!picture.isNull()) {
    QDir().mkpath(workFolder());
    const QString path = workFolder() + kSideReplyName;
    if (picture.save(path)) {
      m_sideFaceReplied = true;
      if (m_process->getFaceDirection() != 1) receiveSideFacePic(path);
      return;
    }
    why = QStringLiteral("could not be saved as ") + path;
  }
  // A 200 reply's body is a picture, not JSON: its code stays empty.
  QByteArray body;
  if (status != 200 && !replyOverCap(reply)) readCappedBody(reply, &body);
  LOG(ERROR) << "getSideFacePic [" << sideReplyCode(body).toStdString() << "] failed!";
  if (!why.isEmpty()) LOG(ERROR) << "side reply refused: " << why.toStdString();
  m_progressDialog->hide();
  m_overlay->hide();
  m_sideFaceTimer->stop();
  m_sideFaceReplied = false;
  returnToStartOffline();
}

void MainWindow::onSideFaceWaitTick() {
  if (!m_sideFaceReplied) return;
  m_progressDialog->hide();
  m_overlay->hide();
  m_sideFaceTimer->stop();
  m_sideFaceReplied = false;
}

void MainWindow::returnToStartOffline() {
  WarnDialog warn(5, nullptr);
  warn.exec();
  // The one start-screen return: both history maps emptied, the canvas white; the window
  // is minimised with the start screen.
  startScreenAgain(false, true);
}

void MainWindow::moveToTimeCache(QString path) {
  if (!inWorkFolder(path)) return;
  if (!QImage(path).save(workFolder() + "timeCache.png")) {
    LOG(ERROR) << "rename failed!";
    return;
  }
  if (!QFile::remove(path)) LOG(ERROR) << "rename remove old failed!";
}

/*
 * Runs HTTP requests on a thread of its own: the object moves itself there, so queued calls to
 * post and download_file wait in a nested event loop without blocking the caller. A download
 * shares its record with the two slots through reply_map_; while the loop waits, they append
 * chunks to the target and count bytes. Both calls end by emitting sgn_http_post_received with the
 * updated record, whether the request failed or not. Another queued call can start inside a
 * waiting loop, so running_ may hold several replies.
 */
#include "QHttpInterfacer.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

QHttpInterfacer::QHttpInterfacer() : QObject(nullptr) {
  thread_ = new QThread;
  moveToThread(thread_);
  thread_->start(QThread::InheritPriority);
}

QHttpInterfacer::~QHttpInterfacer() {
  // Requests wait in nested loops on the worker thread: end them there first, so that no call
  // reads a reply after the thread has gone.
  if (thread_->isRunning() && QThread::currentThread() != thread_) {
    // Blocks until the aborts are done; on the worker thread itself this would deadlock, hence the
    // thread check.
    QMetaObject::invokeMethod(
        this, [this] { abortRunning(); }, Qt::BlockingQueuedConnection);
  }
  thread_->quit();
  // The thread must have ended before it is deleted; destroying a running QThread aborts the
  // program.
  thread_->wait();
  delete thread_;
  reply_map_.clear();
}

void QHttpInterfacer::setRequestTimeout(int ms) { timeoutMs_ = ms; }

int QHttpInterfacer::requestTimeout() const { return timeoutMs_; }

void QHttpInterfacer::abortRunning() {
  // abort() emits finished while this loop runs, so it walks a copy that changes to running_
  // cannot disturb.
  const QList<QNetworkReply*> replies = running_;
  for (QNetworkReply* r : replies) r->abort();
}

QNetworkRequest QHttpInterfacer::buildRequest(const HttpInfo& hi, const char* operation) const {
  qDebug() << operation << "() --- "
           << "thread id- " << QThread::currentThreadId();
  QNetworkRequest request(QUrl(hi.url + hi.path, QUrl::TolerantMode));
  for (auto it = hi.knownHeaders.constBegin(); it != hi.knownHeaders.constEnd(); ++it)
    request.setHeader(static_cast<QNetworkRequest::KnownHeaders>(it.key()), QVariant(it.value()));
  for (auto it = hi.rawHeaders.constBegin(); it != hi.rawHeaders.constEnd(); ++it)
    request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  // Redirects are not followed; the caller gets the 3xx status in httpStatus.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  if (timeoutMs_ > 0) request.setTransferTimeout(timeoutMs_);
  qDebug().noquote()
      << QString("Url: %1, Request: %2").arg(hi.url + hi.path, QString::fromUtf8(hi.body));
  return request;
}

namespace {

// Status and error of a finished reply into the record. Returns true when it failed.
bool storeOutcome(QNetworkReply* reply, HttpInfo& hi, const char* operation, const char* statusText,
                  const char* errorText) {
  // Without an HTTP answer, as when the connection is refused, there is no status and httpStatus
  // keeps its value.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    qDebug() << statusText << status.toInt();
    hi.httpStatus = status.toInt();
  }
  // Qt also reports HTTP error statuses here: a 404 sets httpStatus to 404 and networkError to
  // 203.
  if (reply->error() != QNetworkReply::NoError) {
    qDebug().noquote() << QString(operation) + "() - " +
                              QString(errorText).arg(int(reply->error())).arg(reply->errorString());
    hi.networkError = int(reply->error());
    hi.errorString = reply->errorString();
    return true;
  }
  return false;
}

}  // namespace

bool QHttpInterfacer::post(HttpInfo hi) {
  static const char* op = "QHttpInterfacer::post";
  const QNetworkRequest request = buildRequest(hi, op);
  QNetworkAccessManager manager;
  QEventLoop loop;
  connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
  QNetworkReply* reply = manager.post(request, hi.body);
  running_.append(reply);
  // A reply that is already finished sends no further signal, and the loop would never end.
  if (!reply->isFinished()) loop.exec();
  running_.removeAll(reply);
  // On failure the response field stays as it came in.
  if (!storeOutcome(reply, hi, op, "status code=", "Network Ex: %1-%2")) {
    hi.response = reply->readAll();
    qDebug().noquote() << QString(op) + "() - " +
                              QString("Response size: %1").arg(hi.response.size());
  }
  reply->deleteLater();
  emit sgn_http_post_received(hi);
  return true;
}

bool QHttpInterfacer::download_file(HttpInfo hi) {
  static const char* op = "QHttpInterfacer::download_file";
  const QNetworkRequest request = buildRequest(hi, op);
  QNetworkAccessManager manager;
  QEventLoop loop;
  connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
  hi.progressTotal = 0;
  if (hi.files.isEmpty()) {
    // Nothing to download into: report it as a failed request instead of guessing a target.
    hi.networkError = int(QNetworkReply::ProtocolInvalidOperationError);
    hi.errorString = QStringLiteral("no download target");
    qDebug().noquote() << QString(op) + "() - no download target";
    emit sgn_http_post_received(hi);
    return true;
  }
  // The caller gets the shortened list back: from {a, b}, a becomes currentFile and {b} remains.
  hi.currentFile = hi.files.takeFirst();
  QNetworkReply* reply = manager.get(request);
  // Points at this call's own parameter, so the entry has to be removed before the method returns.
  reply_map_.insert(reply, &hi);
  running_.append(reply);
  connect(reply, &QNetworkReply::downloadProgress, this, &QHttpInterfacer::onDownloadProgress);
  connect(reply, &QNetworkReply::readyRead, this, &QHttpInterfacer::onDownloadRead);
  if (!reply->isFinished()) loop.exec();
  running_.removeAll(reply);
  const bool failed =
      storeOutcome(reply, hi, op, "status code =", "Network Ex(upload failed): %1-%2");
  // The abort after a failed write leaves only a general cancel text; the stored message names the
  // file and the reason.
  if (writeErrors_.contains(reply)) hi.errorString = writeErrors_.take(reply);
  if (failed) {
    qDebug().noquote() << QString(op) + "() - " +
                              QString("bytes_progress_total %1").arg(hi.progressTotal);
  } else {
    // Holds only what onDownloadRead has not already taken, since the body goes to the file.
    hi.response = reply->readAll();
    qDebug().noquote() << QString(op) + "() - " +
                              QString("Response size: %1").arg(hi.response.size());
    qDebug().noquote() << QString(op) + "() - " +
                              QString("bytes_progress_total %1").arg(hi.progressTotal);
    // After a failure currentFile stays set and doneFiles is unchanged, which shows the receiver
    // which target failed.
    hi.doneFiles.append(hi.currentFile);
    hi.currentFile.clear();
  }
  reply_map_.remove(reply);
  counted_.remove(reply);
  reply->deleteLater();
  emit sgn_http_post_received(hi);
  return true;
}

void QHttpInterfacer::onDownloadRead() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  HttpInfo* hi = reply_map_.value(reply, nullptr);
  if (!hi) {
    qDebug().noquote() << "QHttpInterfacer::onDownloadRead() - reply_map_ error!";
    return;
  }
  // The file is reopened for every chunk, so append mode is what keeps the earlier ones.
  QFile file(hi->currentFile);
  const QByteArray chunk = reply->readAll();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(chunk) != chunk.size()) {
    // A chunk that cannot be stored fails the download; it must not end as a success.
    writeErrors_.insert(reply,
                        QString("cannot write %1: %2").arg(hi->currentFile, file.errorString()));
    // Ends the wait in download_file, which then sees an error on the reply and reports failure.
    reply->abort();
  }
}

void QHttpInterfacer::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal) {
  qDebug().noquote() << QString(
                            "QHttpInterfacer::onDownloadProgress() - downloaded: %1 --- total : %2")
                            .arg(bytesReceived)
                            .arg(bytesTotal);
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  HttpInfo* hi = reply_map_.value(reply, nullptr);
  if (!hi) {
    qDebug().noquote() << "QHttpInterfacer::onDownloadProgress() - reply_map_ error!";
    return;
  }
  // Qt may report a finished body twice (once as the last data comes, again as the reply
  // ends, seen on a busy machine); it is one completed download.
  if (bytesReceived != 0 && bytesReceived == bytesTotal && !counted_.contains(reply)) {
    // With a total of 1000, a report of 400 adds nothing, the first report of 1000 adds 1000 and a
    // repeat adds nothing.
    counted_.insert(reply);
    hi->progressTotal += static_cast<int>(bytesReceived);
  }
  // Sent for every report, repeated ones included.
  emit sgn_transfer_progress(bytesReceived, bytesTotal);
}

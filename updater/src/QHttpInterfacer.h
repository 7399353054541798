#pragma once
// Update_Pelmar's HTTP client: one request per call, run on a thread of its own. A call waits
// in a nested event loop on that thread and reports through sgn_http_post_received.
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include "HttpInfo.h"

class QNetworkReply;
class QNetworkRequest;
class QThread;

class QHttpInterfacer : public QObject {
  Q_OBJECT

 public:
  // Inactivity limit of a request when none is set: a server that stops answering ends the
  // request with an error instead of keeping the worker thread waiting for ever.
  static constexpr int kDefaultTimeoutMs = 30000;

  QHttpInterfacer();
  // Aborts requests still running, stops the worker thread and waits for it.
  ~QHttpInterfacer() override;

  // Reached through queued connections; both always return true.
  bool post(HttpInfo hi);
  bool download_file(HttpInfo hi);

  // Inactivity time-out of later requests, in milliseconds (0 = none).
  void setRequestTimeout(int ms);
  int requestTimeout() const;

 signals:
  void sgn_http_error(int ws_errno);
  void sgn_http_post_received(HttpInfo hi);
  void sgn_transfer_progress(qlonglong bytesReveived, qlonglong bytesTotal);

 public slots:
  void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
  void onDownloadRead();

 private:
  QNetworkRequest buildRequest(const HttpInfo& hi, const char* operation) const;
  void abortRunning();

  QThread* thread_ = nullptr;
  QMap<QNetworkReply*, HttpInfo*> reply_map_;
  QList<QNetworkReply*> running_;               // every reply still waited for, posts included
  QHash<QNetworkReply*, QString> writeErrors_;  // downloads whose file could not be written
  QSet<QNetworkReply*> counted_;  // downloads whose completion is in their progressTotal
  int timeoutMs_ = kDefaultTimeoutMs;
};

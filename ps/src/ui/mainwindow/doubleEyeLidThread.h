#pragma once
// The worker of one cloud double-eyelid job: it talks to the eyelid service from a thread of its
// own while the window waits in a modal dialog, and reports through queued signals.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QEventLoop;
class QHttpMultiPart;
class QNetworkAccessManager;

// The job's waits in milliseconds; tests shorten them.
struct EyelidTimings {
  int budgetMs = 20000;          // the whole job, counted from its start; governs upload and polls
  int pollIntervalMs = 1000;     // between two polls
  int pictureToDeleteMs = 1000;  // between the result picture and the DELETE
  int requestMs = 60000;         // one request at most (the DELETE always gets all of it)
  // The job's clock in nanoseconds, read in the worker thread; empty: the steady clock.
  std::function<qint64()> clockNs;
};

class doubleEyeLidThread : public QThread {
  Q_OBJECT
 public:
  explicit doubleEyeLidThread(QString imagePath, QObject* parent = nullptr);
  ~doubleEyeLidThread() override;

  // Set from any thread to end the job; cleared when run starts.
  std::atomic<bool> m_stop{false};

  // Read by the constructor; an EyelidTimings() restores the defaults.
  static void setTimings(const EyelidTimings& timings);
  static EyelidTimings timings();

  // Before start: 1 (the constructor's) uploads picture and crease mask and polls the job;
  // 0 uploads the picture alone and takes the result picture from the upload's reply.
  void setMode(int mode) { m_mode = mode; }

 signals:
  void SigFinished();
  void SigGetPicSucceed(bool succeeded);
  void SigPic(QImage image);

 protected:
  void run() override;

 private:
  struct Reply {
    int status = 0;  // 0: no answer (time limit, network error, job abandoned)
    QByteArray body;
  };
  bool readConfig();
  void postSingle();
  void postDouble();
  // A result picture from the service stored as DeyeUse.png with its text entries; false
  // (logged) when it does not decode or cannot be written.
  bool storeResult(const QByteArray& body, QImage* picture);
  void getTask();
  void deleteTask();
  // One request: waits in `loop` for its reply at most `limitMs`.
  Reply send(QEventLoop* loop, const QByteArray& verb, const QString& path, QHttpMultiPart* form,
             int limitMs);
  // What is left of the job's budget in whole milliseconds, rounded up so that a wait of that
  // length never ends before the budget; 0 when it has run out.
  qint64 budgetLeftMs() const;
  // budgetLeftMs capped at one request's limit.
  int requestLimit() const;
  bool budgetLeft() const;
  qint64 nowNs() const;
  // Waits without a request; false when the thread was told to leave its event loops.
  bool pause(int ms);
  void fail();

  QString m_imagePath;
  QString m_maskPath;
  int m_mode = 1;
  QString m_baseUrl;
  QNetworkAccessManager* m_manager = nullptr;
  QString m_taskId;
  QString m_token;
  QEventLoop* m_postLoop = nullptr;
  QEventLoop* m_getLoop = nullptr;
  QEventLoop* m_deleteLoop = nullptr;
  // Set in the constructor: where DeyeLid.ini and the work folder are, and the waits.
  QString m_appFolder;
  EyelidTimings m_timings;
  // Monotonic start of the job in nanoseconds (worker thread only): the budget is compared at
  // that resolution, so it never runs out before its full length.
  qint64 m_startNs = 0;
  // The thread was told to leave its event loops (the window gave up waiting, or its teardown).
  bool m_exited = false;
};

#pragma once
// The worker of one cloud double-eyelid job: it talks to the eyelid service from a thread of its
// own while the window waits in a modal dialog, and reports through queued signals.
#include <QImage>
#include <QString>
#include <QThread>
#include <atomic>

class QEventLoop;
class QNetworkAccessManager;

class doubleEyeLidThread : public QThread {
  Q_OBJECT
 public:
  explicit doubleEyeLidThread(QString imagePath, QObject* parent = nullptr);
  ~doubleEyeLidThread() override;

  // Set from any thread to end the job; cleared when run starts.
  std::atomic<bool> m_stop{false};

 signals:
  void SigFinished();
  void SigGetPicSucceed(bool succeeded);
  void SigPic(QImage image);

 protected:
  void run() override;

 private:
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
};

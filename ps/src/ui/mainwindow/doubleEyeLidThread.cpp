#include "doubleEyeLidThread.h"

#include <glog/logging.h>

#include <QCoreApplication>

doubleEyeLidThread::doubleEyeLidThread(QString imagePath, QObject* parent)
    : QThread(parent),
      m_imagePath(std::move(imagePath)),
      m_maskPath(QCoreApplication::applicationDirPath() + "/../downloadPicture/" + "mask.png") {}

doubleEyeLidThread::~doubleEyeLidThread() {
  if (isRunning()) {
    m_stop = true;
    wait();
  }
}

void doubleEyeLidThread::run() {
  // The eyelid service client is not part of this build yet: every job ends without a result,
  // and the window draws the local eyelid instead.
  m_stop = false;
  LOG(ERROR) << "doubleEyeLidThread: no eyelid service client";
  m_stop = true;
  emit SigGetPicSucceed(false);
  emit SigFinished();
}

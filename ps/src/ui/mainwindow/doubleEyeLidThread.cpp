#include "doubleEyeLidThread.h"

#include <glog/logging.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "ReplyNumbers.h"
#include "ServicePicture.h"
#include "WindowSeams.h"

namespace {

// A loop ended by its own reply or timer leaves with this code; 0 or -1 means the thread was
// told to leave its event loops (QThread::exit(0)).
constexpr int kLoopDone = 1;

const char kUploadPath[] = "api/eyelids/upload_single_eyelid_img?use_se_force=true";
const char kDirectUploadPath[] = "api/eyelids/upload_double_eyelid_img";
const char kTaskPath[] = "api/eyelids/task/";
constexpr qint64 kDeleteBodyBytes = 64 * 1024;

QMutex& timingsMutex() {
  static QMutex m;
  return m;
}

EyelidTimings& timingsStore() {
  static EyelidTimings t;
  return t;
}

qint64 monotonicNowNs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer c;
    c.start();
    return c;
  }();
  return clock.nsecsElapsed();
}

constexpr qint64 kNsPerMs = 1000000;

// A member of a 400 reply's JSON object read as an integer: an integral number, else 0; -1
// without an object or key, and for a whole number beyond int (no value the service has).
int replyInteger(const QByteArray& body, const char* key) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject() || !doc.object().contains(key)) return -1;
  const QJsonValue v = doc.object().value(key);
  const double d = v.toDouble(0.5);
  if (std::floor(d) != d) return 0;
  return replyInt(d, ReplyRounding::Exact).value_or(-1);
}

void addFilePart(QHttpMultiPart* form, const char* name, const QString& fileName, QFile* file) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentTypeHeader, QVariant("image/png"));
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QVariant(QStringLiteral("form-data; name=\"%1\";filename=\"%2\"")
                              .arg(QLatin1String(name), fileName)));
  part.setBodyDevice(file);
  file->setParent(form);
  form->append(part);
}

}  // namespace

void doubleEyeLidThread::setTimings(const EyelidTimings& timings) {
  QMutexLocker lock(&timingsMutex());
  timingsStore() = timings;
}

EyelidTimings doubleEyeLidThread::timings() {
  QMutexLocker lock(&timingsMutex());
  return timingsStore();
}

doubleEyeLidThread::doubleEyeLidThread(QString imagePath, QObject* parent)
    : QThread(parent),
      m_imagePath(std::move(imagePath)),
      m_appFolder(window_seams::folders().application),
      m_timings(timings()) {
  m_maskPath = m_appFolder + "/../downloadPicture/" + "mask.png";
}

doubleEyeLidThread::~doubleEyeLidThread() {
  if (isRunning()) {
    m_stop = true;
    // A request in flight returns at once instead of after its limit.
    exit(0);
    wait();
  }
}

void doubleEyeLidThread::fail() {
  m_stop = true;
  emit SigGetPicSucceed(false);
}

qint64 doubleEyeLidThread::nowNs() const {
  return m_timings.clockNs ? m_timings.clockNs() : monotonicNowNs();
}

bool doubleEyeLidThread::budgetLeft() const {
  return nowNs() - m_startNs < qint64(m_timings.budgetMs) * kNsPerMs;
}

qint64 doubleEyeLidThread::budgetLeftMs() const {
  const qint64 leftNs = qint64(m_timings.budgetMs) * kNsPerMs - (nowNs() - m_startNs);
  return leftNs <= 0 ? 0 : (leftNs + kNsPerMs - 1) / kNsPerMs;
}

int doubleEyeLidThread::requestLimit() const {
  return static_cast<int>(std::min<qint64>(budgetLeftMs(), m_timings.requestMs));
}

bool doubleEyeLidThread::pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(std::max(0, ms), Qt::PreciseTimer, &loop, [&loop] { loop.exit(kLoopDone); });
  if (loop.exec() != kLoopDone) m_exited = true;
  return !m_exited;
}

bool doubleEyeLidThread::readConfig() {
  const QString path = m_appFolder + "/DeyeLid.ini";
  if (!QFile::exists(path)) {
    LOG(ERROR) << "There isn't DeyeLid.ini !";
    return false;
  }
  QSettings settings(path, QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  m_baseUrl = settings.value("DeyeLid/url").toString();
  m_token = settings.value("DeyeLid/header").toString();
  return true;
}

doubleEyeLidThread::Reply doubleEyeLidThread::send(QEventLoop* loop, const QByteArray& verb,
                                                   const QString& path, QHttpMultiPart* form,
                                                   int limitMs) {
  Reply out;
  QNetworkRequest request(QUrl(m_baseUrl + path, QUrl::TolerantMode));
  // The only header of our own; TLS stays at the default configuration (verified chain and
  // host name, no pinned protocol).
  request.setRawHeader("Token", m_token.toLocal8Bit());
  QNetworkReply* reply = form != nullptr ? m_manager->post(request, form)
                                         : m_manager->sendCustomRequest(request, verb);
  if (form != nullptr) form->setParent(reply);
  capReplyBody(reply);
  if (!m_exited && limitMs > 0 && !reply->isFinished()) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, loop, [loop] { loop->exit(kLoopDone); });
    QObject::connect(reply, &QNetworkReply::finished, loop, [loop] { loop->exit(kLoopDone); });
    timer.start(limitMs);
    if (loop->exec() != kLoopDone) m_exited = true;
  }
  if (!reply->isFinished()) {
    // Aborted before the form's files are closed (they are the reply's children).
    reply->abort();
  } else {
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body past the cap was aborted while it arrived; only its status is taken.
    if (replyOverCap(reply) || !readCappedBody(reply, &out.body)) {
      out.body.clear();
      LOG(ERROR) << "doubleEyeLid reply body over " << kMaxServiceBodyBytes << " bytes dropped";
    }
  }
  delete reply;
  return out;
}

void doubleEyeLidThread::postSingle() {
  auto* image = new QFile(m_imagePath);
  auto* mask = new QFile(m_maskPath);
  if (!image->open(QIODevice::ReadOnly) || !mask->open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "doubleEyeLid post: cannot read " << m_imagePath.toStdString() << " or "
               << m_maskPath.toStdString();
    delete image;
    delete mask;
    LOG(ERROR) << "doubleEyeLid post other failed!";
    fail();
    return;
  }
  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  // Fixed names: the service learns nothing of the local folders.
  addFilePart(form, "img_file", QStringLiteral("DeyeUseBefore.png"), image);
  addFilePart(form, "mask_file", QStringLiteral("mask.png"), mask);
  const Reply r = send(m_postLoop, "POST", kUploadPath, form, requestLimit());
  switch (r.status) {
    case 200: {
      LOG(ERROR) << "doubleEyeLid post succeed!";
      const QJsonDocument doc = QJsonDocument::fromJson(r.body);
      if (doc.isObject() && doc.object().value("id").isString()) {
        m_taskId = doc.object().value("id").toString();
      }
      break;
    }
    case 400:
      LOG(ERROR) << "doubleEyeLid post 400 failed!";
      fail();
      break;
    case 422:
      LOG(ERROR) << "doubleEyeLid post 422 failed!";
      fail();
      break;
    default:
      LOG(ERROR) << "doubleEyeLid post other failed!";
      fail();
      break;
  }
}

bool doubleEyeLidThread::storeResult(const QByteArray& body, QImage* picture) {
  QString error;
  // The job data travels in a text chunk: text within the caps is kept for DeyeUse.png.
  *picture = decodeServicePicture(body, &error, ServiceText::Bounded);
  const QString path = m_appFolder + "/../downloadPicture/DeyeUse.png";
  // The picture's text entries (the job data) are written with it.
  if (picture->isNull() || !picture->save(path, "PNG")) {
    LOG(ERROR) << "doubleEyeLid result not stored: "
               << (picture->isNull() ? error.toStdString() : path.toStdString());
    return false;
  }
  return true;
}

void doubleEyeLidThread::postDouble() {
  auto* image = new QFile(m_imagePath);
  if (!image->open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "doubleEyeLid postDouble: cannot read " << m_imagePath.toStdString();
    delete image;
    LOG(ERROR) << "doubleEyeLid postDouble other failed!";
    fail();
    return;
  }
  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  // The file's own name only: the service learns nothing of the local folders.
  addFilePart(form, "file", QFileInfo(m_imagePath).fileName(), image);
  const Reply r = send(m_postLoop, "POST", kDirectUploadPath, form, requestLimit());
  if (r.status == 200) {
    LOG(ERROR) << "doubleEyeLid get succeed!";
    QImage picture;
    if (!storeResult(r.body, &picture)) return;
    emit SigPic(picture);
    emit SigGetPicSucceed(true);
    pause(m_timings.pictureToDeleteMs);
    m_stop = true;
    return;
  }
  if (r.status == 429) {
    LOG(ERROR) << "doubleEyeLid postDouble 请求次数过多!";
    fail();
    return;
  }
  if (r.status != 400) {
    LOG(ERROR) << "doubleEyeLid postDouble other failed!";
    fail();
    return;
  }
  static const char* const kCodeText[] = {
      "doubleEyeLid postDouble succeed!",  "doubleEyeLid postDouble 无法识别脸部!",
      "doubleEyeLid postDouble 任务失败!", "doubleEyeLid postDouble 无法识别眼皮!",
      "doubleEyeLid postDouble 数据有误!", "doubleEyeLid postDouble 超时!"};
  const int code = replyInteger(r.body, "code");
  if (code < 0 || code > 5) {
    LOG(ERROR) << "doubleEyeLid postDouble other failed!";
    fail();
    return;
  }
  LOG(ERROR) << kCodeText[code];
  // Codes 0 and 1 end nothing: the job runs on until its budget.
  if (code >= 2) fail();
}

void doubleEyeLidThread::getTask() {
  if (m_taskId.isEmpty()) return;
  const Reply r = send(m_getLoop, "GET", kTaskPath + m_taskId, nullptr, requestLimit());
  if (!m_exited && !budgetLeft()) {
    // The budget ran out while this poll waited: its own outcome is dropped.
    LOG(ERROR) << "doubleEyeLid budget run out!";
    fail();
    return;
  }
  if (r.status == 200) {
    LOG(ERROR) << "doubleEyeLid get succeed!";
    QImage picture;
    if (!storeResult(r.body, &picture)) return;
    emit SigPic(picture);
    pause(m_timings.pictureToDeleteMs);
    deleteTask();
    return;
  }
  if (r.status == 429) {
    LOG(ERROR) << "doubleEyeLid get 请求次数过多!";
    fail();
    return;
  }
  if (r.status != 400) {
    LOG(ERROR) << "doubleEyeLid get other failed!";
    fail();
    return;
  }
  static const char* const kStatusText[] = {
      "doubleEyeLid get 任务已创建!",   "doubleEyeLid get 任务已结束!",
      "doubleEyeLid get 任务失败!",     "doubleEyeLid get 无法识别脸部!",
      "doubleEyeLid get 无法识别眼皮!", "doubleEyeLid get 数据有误!",
      "doubleEyeLid get 超时!"};
  const int status = replyInteger(r.body, "status");
  if (status < 0 || status > 6) {
    LOG(ERROR) << "doubleEyeLid get other failed!";
    fail();
    return;
  }
  LOG(ERROR) << kStatusText[status];
  if (status >= 2) fail();
}

void doubleEyeLidThread::deleteTask() {
  if (m_taskId.isEmpty()) return;
  // The result is stored: the job has succeeded whatever the DELETE's reply says. The request
  // is sent first, the outcome reported, and the reply only logged (teardown aborts it).
  QNetworkRequest request(QUrl(m_baseUrl + kTaskPath + m_taskId, QUrl::TolerantMode));
  request.setRawHeader("Token", m_token.toLocal8Bit());
  QNetworkReply* reply = m_manager->deleteResource(request);
  // Only its status is read; a body would still be held while it arrives, so a short one is
  // all it may have.
  capReplyBody(reply, kDeleteBodyBytes);
  emit SigGetPicSucceed(true);
  m_stop = true;
  int status = 0;
  if (!m_exited && !reply->isFinished()) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QEventLoop* loop = m_deleteLoop;
    QObject::connect(&timer, &QTimer::timeout, loop, [loop] { loop->exit(kLoopDone); });
    QObject::connect(reply, &QNetworkReply::finished, loop, [loop] { loop->exit(kLoopDone); });
    timer.start(m_timings.requestMs);
    if (loop->exec() != kLoopDone) m_exited = true;
  }
  if (reply->isFinished()) {
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  } else {
    reply->abort();
  }
  delete reply;
  switch (status) {
    case 200:
      LOG(ERROR) << "doubleEyeLid delete succeed!";
      break;
    case 404:
      LOG(ERROR) << "doubleEyeLid delete 404 failed!  warn id";
      break;
    case 429:
      LOG(ERROR) << "doubleEyeLid delete 请求次数过多!";
      break;
    default:
      LOG(ERROR) << "doubleEyeLid delete other failed!";
      break;
  }
}

void doubleEyeLidThread::run() {
  m_stop = false;
  m_exited = false;
  m_startNs = nowNs();
  QNetworkAccessManager manager;
  QEventLoop postLoop;
  QEventLoop getLoop;
  QEventLoop deleteLoop;
  m_manager = &manager;
  m_postLoop = &postLoop;
  m_getLoop = &getLoop;
  m_deleteLoop = &deleteLoop;

  if (!readConfig()) {
    fail();
  } else {
    if (m_mode == 0) {
      postDouble();
    } else {
      postSingle();
    }
    while (!m_stop) {
      if (m_exited ||
          !pause(static_cast<int>(std::min<qint64>(m_timings.pollIntervalMs, budgetLeftMs())))) {
        // The window gave up waiting: no poll is sent any more.
        LOG(ERROR) << "doubleEyeLid get other failed!";
        fail();
        break;
      }
      if (!budgetLeft()) {
        LOG(ERROR) << "doubleEyeLid budget run out!";
        fail();
        break;
      }
      getTask();
    }
  }

  m_manager = nullptr;
  m_postLoop = nullptr;
  m_getLoop = nullptr;
  m_deleteLoop = nullptr;
  emit SigFinished();
}

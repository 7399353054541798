// The front and side picture uploads against the local HTTPS fake of the web service: the
// request, the files a reply leaves, retries and limits (the waits shortened through the
// window's durations), stopping and joining the front task, and the side reply's checks.
#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>
#include <cstdio>

#include "EngineDouble.h"
#include "HeapPeak.h"
#include "LogCapture.h"
#include "MainWindowProbe.h"
#include "NetworkState.h"
#include "PSDialog.h"
#include "ProcessBarDialog.h"
#include "ServiceRequest.h"
#include "StartDialogsSupport.h"

using pelmar::test::LogCapture;
using start_test::AccountFake;

namespace {

QImage gradient(int w, int h, int shift = 0) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb((x + shift) % 256, y % 256, shift));
  }
  return picture;
}

quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char c : data) {
    crc ^= static_cast<quint8>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray bigEndian(quint32 v) {
  return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
  return bigEndian(data.size()) + type + data + bigEndian(crc32(type + data));
}

// A small PNG whose header announces w x h: one short row of pixel data behind it.
QByteArray pngHeaderOnly(int w, int h) {
  QByteArray ihdr = bigEndian(w) + bigEndian(h);
  ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
  const QByteArray pixels = qCompress(QByteArray(64, '\0')).mid(4);  // zlib stream only
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", pixels) +
         pngChunk("IEND", {});
}

QString sha256Of(const QString& path) {
  return QString::fromLatin1(
      QCryptographicHash::hash(readFileBytes(path), QCryptographicHash::Sha256).toHex());
}

bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() &&
         a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

int countExact(const LogCapture& log, google::LogSeverity severity, const std::string& text) {
  int n = 0;
  for (const std::string& m : log.messages(severity)) n += m == text ? 1 : 0;
  return n;
}

}  // namespace

class WindowUploadsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<WindowFolders> folders_;
  std::unique_ptr<MainWindow> window_;
  QTemporaryDir files_;

  MainWindowProbe probe() { return MainWindowProbe(*window_); }

  QString picture(const QString& name, const QImage& image) {
    const QString path = files_.filePath(name);
    image.save(path);
    return path;
  }
  QString bodyFile(const QString& name, const QByteArray& bytes) {
    const QString path = files_.filePath(name);
    writeFileBytes(path, bytes);
    return path;
  }
  static QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  // A fake answering upload_image with these replies in turn, and service.ini pointing at it.
  std::unique_ptr<AccountFake> fakeWith(const QJsonArray& replies) {
    QJsonObject script;
    script.insert("POST /upload_image", replies);
    auto fake = std::make_unique<AccountFake>(QJsonDocument(script).toJson());
    if (fake->started()) fake->writeServiceIni();
    return fake;
  }
  static QJsonObject pictureReply(const QString& file, int delayMs = 0) {
    QJsonObject reply{{"status", 200}, {"body_file", file}};
    if (delayMs > 0) reply.insert("delay_ms", delayMs);
    return reply;
  }
  static void setWaits(int budget, int limit) {
    window_seams::Durations d;
    d.sideFaceTick = 50;
    d.uploadBudget = budget;
    d.requestLimit = limit;
    window_seams::setDurations(d);
  }
  void openFront(const QString& id, const QString& path) {
    engine_double::script().direction = 1;
    auto p = probe();
    p.setQrcodeID(id);
    p.openImage(path);
  }
  void waitForFrontTask() { probe().frontTasks().waitForFinished(); }

 private slots:
  void initTestCase() {
    QVERIFY(files_.isValid());
    start_test::removeProgramFiles();
    setMachineOnlineProbe([] { return true; });
    folders_ = std::make_unique<WindowFolders>();
    window_ = std::make_unique<MainWindow>();
  }
  void init() {
    engine_double::reset();
    probe().stopFrontUpload();
    QDir(folders_->downloadFolder()).removeRecursively();
    QDir().mkpath(folders_->downloadFolder());
    folders_->exits.clear();
    setWaits(20000, 60000);
    setMachineOnlineProbe([] { return true; });
  }
  void cleanupTestCase() {
    window_.reset();
    folders_.reset();
    window_seams::setDurations(window_seams::Durations());
    setMachineOnlineProbe(nullptr);
    start_test::removeProgramFiles();
  }

  // A 200 reply: the comparison picture, origin.png, origin.jpg gone, the button enabled
  // unless section 4 is shown (then enabled once another section is chosen); the request as
  // the service expects it, over TLS 1.2 with the browser's User-Agent.
  void frontReplyGivesTheComparison_data() {
    QTest::addColumn<bool>("section4");
    QTest::newRow("first section") << false;
    QTest::newRow("section 4 shown") << true;
  }
  void frontReplyGivesTheComparison() {
    QFETCH(bool, section4);
    const QImage comparison = gradient(64, 32, 40);
    // The reply waits for the test's gate: the window is seen waiting however slow it runs.
    const QString gate = files_.filePath(QStringLiteral("cmp.gate"));
    QFile::remove(gate);
    QJsonObject reply = pictureReply(bodyFile("cmp.png", pngBytes(comparison)));
    reply.insert("hold_until", gate);
    auto fake = fakeWith({reply});
    QVERIFY2(fake->started(), qPrintable(fake->errorText()));
    LogCapture log;
    auto p = probe();
    openFront("Q1", picture("front.png", gradient(120, 90)));
    const QString origin = folders_->download("origin.jpg");
    const QString sentDigest = sha256Of(origin);  // read while the reply is still held
    QVERIFY(!p.ui().Btn_compare2->isEnabled());
    if (section4) p.ui().tBSection_5->click();
    writeFileBytes(gate, QByteArray());

    QTRY_VERIFY_WITH_TIMEOUT(p.compareReady(), 20000);
    waitForFrontTask();
    QCoreApplication::processEvents();  // the queued enabling
    QCOMPARE(p.ui().Btn_compare2->isEnabled(), !section4);
    if (section4) {
      p.ui().tBSection->click();
      QVERIFY(p.ui().Btn_compare2->isEnabled());
    }
    QVERIFY(samePixels(QImage(folders_->download("timeCache.png")), comparison));
    QCOMPARE(QImage(folders_->download("origin.png")).size(), QSize(120, 90));
    QVERIFY(!QFile::exists(origin));
    // The reply's removal came first, so the task's own end finds nothing to remove.
    QCOMPARE(countExact(log, google::GLOG_ERROR, "remove front old failed!"), 1);
    QVERIFY(log.hasExact(google::GLOG_INFO, "QFutureWatcher start! "));

    const QList<QJsonObject> sent = fake->requests("upload_image");
    QCOMPARE(sent.size(), 1);
    const QJsonObject request = sent.first();
    QCOMPARE(request.value("method").toString(), QString("POST"));
    QCOMPARE(request.value("tls").toString(), QString("TLSv1.2"));
    QCOMPARE(request.value("user_agent").toString(), QString(serviceUserAgent));
    const QJsonArray parts = request.value("parts").toArray();
    QCOMPARE(parts.size(), 4);
    const QList<QPair<QString, QString>> texts{
        {"id", "Q1"}, {"direction", "front"}, {"header", "pc"}};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(parts.at(i).toObject().value("name").toString(), texts.at(i).first);
      QCOMPARE(parts.at(i).toObject().value("value").toString(), texts.at(i).second);
    }
    const QJsonObject image = parts.at(3).toObject();
    QCOMPARE(image.value("name").toString(), QString("image"));
    QCOMPARE(image.value("filename").toString(), QString("testfile.jpg"));
    QCOMPARE(image.value("sha256").toString(), sentDigest);
    QCOMPARE(image.value("headers").toArray().at(0).toString(), QString("Content-Type: image/png"));
  }

  // Failing attempts: 500 is tried again until the budget is used up; a hang ends with its one
  // attempt at the request limit; an untrusted certificate never gets a reply; an empty id
  // sends nothing; a 200 body that is no picture writes nothing.
  void failingFrontAttempts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("limit");
    QTest::newRow("500 until the budget") << "500" << 1200 << 5000;
    // The limit leaves a loaded machine time to deliver the upload before it ends it.
    QTest::newRow("hang: one attempt") << "hang" << 200 << 5000;
    QTest::newRow("untrusted certificate") << "untrusted" << 400 << 5000;
    QTest::newRow("no id") << "noid" << 5000 << 5000;
    QTest::newRow("200 without a picture") << "nopicture" << 400 << 5000;
    // 1 GiB: refused once 32 MB have arrived, not buffered whole.
    QTest::newRow("1 GiB body, announced") << "stream" << 400 << 5000;
  }
  void failingFrontAttempts() {
    QFETCH(QString, kind);
    QFETCH(int, budget);
    QFETCH(int, limit);
    setWaits(budget, limit);
    QJsonObject reply{{"status", 500}, {"json", QJsonObject{{"code", "busy"}}}};
    if (kind == "hang") reply = QJsonObject{{"hang", true}};
    if (kind == "nopicture") reply = pictureReply(bodyFile("text.png", "not a picture"));
    if (kind == "stream")
      reply = QJsonObject{
          {"status", 200}, {"stream_bytes", double(qint64(1) << 30)}, {"announce", true}};
    auto fake = fakeWith({reply});
    QVERIFY2(fake->started(), qPrintable(fake->errorText()));
    std::unique_ptr<pelmar::test::FakeServer> untrusted;
    if (kind == "untrusted") {
      untrusted = std::make_unique<pelmar::test::FakeServer>(
          "account_fake.py", QStringList{"--tls-dir", files_.filePath("bad"), "--untrusted"});
      QVERIFY2(untrusted->started(), qPrintable(untrusted->errorText()));
      start_test::writeFile(
          start_test::appDir() + "/service.ini",
          ("[service]\nbase_url=" + untrusted->baseUrl("https") + "/\n").toUtf8());
    }
    LogCapture log;
    const QString front = picture("front.png", gradient(80, 60));
    QElapsedTimer clock;
    const pelmar::test::HeapPeak heap;
    clock.start();
    openFront(kind == "noid" ? QString() : QStringLiteral("Q2"), front);
    waitForFrontTask();
    const qint64 took = clock.elapsed();
    const long long peak = heap.peakBytes();
    auto p = probe();

    QVERIFY(!p.compareReady());
    QVERIFY(!p.ui().Btn_compare2->isEnabled());
    QVERIFY(!QFile::exists(folders_->download("timeCache.png")));
    QVERIFY(!QFile::exists(folders_->download("origin.png")));
    // The task's end removes origin.jpg in every case.
    QVERIFY(!QFile::exists(folders_->download("origin.jpg")));
    const int requests = fake->requests("upload_image").size();
    const int attempts = countExact(log, google::GLOG_INFO, "post FacePic already! ");
    if (kind == "noid") {
      QCOMPARE(countExact(log, google::GLOG_INFO, "getFrontFacePic return by no qrcodeID! "), 1);
      QCOMPARE(attempts, 0);
      QCOMPARE(requests, 0);
    } else if (kind == "500") {
      QVERIFY2(attempts >= 2, qPrintable(QString::number(attempts)));
      QCOMPARE(requests, attempts);
      QCOMPARE(countExact(log, google::GLOG_ERROR, "getFrontFacePic [500] failed!"), attempts);
      QVERIFY(took >= budget);
    } else if (kind == "hang") {
      QCOMPARE(attempts, 1);
      QCOMPARE(requests, 1);
      QCOMPARE(countExact(log, google::GLOG_ERROR, "getFrontFacePic [0] failed!"), 1);
      // Ended by the limit (or the transfer time-out of the same length, a coarse timer).
      QVERIFY(took >= limit * 9 / 10);
    } else if (kind == "untrusted") {
      QVERIFY(attempts >= 1);
      QCOMPARE(countExact(log, google::GLOG_ERROR, "getFrontFacePic [0] failed!"), attempts);
    } else if (kind == "stream") {
      std::printf("%s: %lld ms, %d attempts, peak %.1f MB (%s)\n", QTest::currentDataTag(),
                  static_cast<long long>(took), attempts, double(peak) / 1e6,
                  pelmar::test::HeapPeak::method());
      QVERIFY(attempts >= 1);
      QCOMPARE(countExact(log, google::GLOG_ERROR,
                          "getFrontFacePic reply refused: reply body over the limit"),
               attempts);
      QVERIFY2(peak < (64LL << 20), qPrintable(QString::number(peak)));
    } else {
      QVERIFY(attempts >= 1);
      QVERIFY(log.contains(google::GLOG_ERROR, "getFrontFacePic reply refused: "));
    }
    if (untrusted) fake->writeServiceIni();
  }

  // An origin.jpg that cannot be opened is said so and sent all the same, as an empty part.
  void anUnreadableOriginIsSentEmpty() {
    auto fake = fakeWith({pictureReply(bodyFile("c.png", pngBytes(gradient(30, 20))))});
    QVERIFY(fake->started());
    LogCapture log;
    auto p = probe();
    p.setQrcodeID("Q8");
    const QString missing = folders_->download("origin.jpg");
    p.startFrontUpload(missing);
    waitForFrontTask();
    QVERIFY(log.hasExact(google::GLOG_INFO,
                         "open origin.jpg to [" + missing.toStdString() + "] failed! "));
    const QJsonArray parts = fake->requests("upload_image").value(0).value("parts").toArray();
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.at(3).toObject().value("filename").toString(), QString("testfile.jpg"));
    QCOMPARE(parts.at(3).toObject().value("size").toInt(), 0);
    QVERIFY(p.compareReady());
    QVERIFY(!QFile::exists(folders_->download("origin.png")));
  }

  // The picture-transfer id reply: 200 takes the id out of the code, 201 tells the user (the
  // form's stackedWidget has no page 1 to show), anything else is only logged.
  void theIdReplyHandler() {
    QJsonObject script{
        {"getQrcode",
         QJsonArray{QJsonObject{{"status", 200}, {"json", QJsonObject{{"code", "u?id=ABC123=x"}}}},
                    QJsonObject{{"status", 201}, {"json", QJsonObject{{"code", "refused"}}}},
                    QJsonObject{{"status", 500}}}}};
    AccountFake fake(QJsonDocument(script).toJson());
    QVERIFY(fake.started());
    auto p = probe();
    p.setQrcodeID("old");
    p.ui().stackedWidget->setCurrentIndex(0);
    LogCapture log;
    ScriptedDialogs dialogs(&ScriptedDialogs::acceptWarningsRejectStart);
    const auto ask = [&] {
      QNetworkReply* reply = postServiceForm(p.network(), fake.baseUrl(), "getQrcode", {});
      connect(reply, &QNetworkReply::finished, &p.window(), &MainWindow::getQRIdFinished);
      QSignalSpy done(reply, &QObject::destroyed);
      QVERIFY(done.wait(20000));
    };
    ask();
    QVERIFY(log.hasExact(google::GLOG_ERROR, "get UserId succeed!"));
    QCOMPARE(p.qrcodeID(), QString("ABC123"));
    ask();
    QVERIFY(log.hasExact(google::GLOG_ERROR, "getqrcode[ refused ]failed!"));
    QCOMPARE(dialogs.classes(), QStringList{"QMessageBox"});
    QVERIFY(dialogs.seen.first().contains("网路链接失败，请检查网络"));
    ask();
    QVERIFY(log.hasExact(google::GLOG_ERROR, "get UserId other failed!"));
    QCOMPARE(dialogs.seen.size(), 1);
    QCOMPARE(p.qrcodeID(), QString("ABC123"));
    p.ui().stackedWidget->setCurrentIndex(0);
  }

  // Offline, or no configured service: no task, nothing sent.
  void noTaskWithoutTheNetwork_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("configured");
    QTest::newRow("offline") << false << true;
    QTest::newRow("no service.ini") << true << false;
  }
  void noTaskWithoutTheNetwork() {
    QFETCH(bool, online);
    QFETCH(bool, configured);
    auto fake = fakeWith({QJsonObject{{"status", 500}}});
    QVERIFY(fake->started());
    if (!configured) QFile::remove(start_test::appDir() + "/service.ini");
    setMachineOnlineProbe([online] { return online; });
    openFront("Q3", picture("front.png", gradient(80, 60)));
    auto p = probe();
    QVERIFY(p.frontTasks().futures().isEmpty());
    QVERIFY(QFile::exists(folders_->download("origin.jpg")));
    QVERIFY(!p.ui().Btn_compare2->isEnabled());
    QTest::qWait(300);
    QVERIFY(fake->requests("upload_image").isEmpty());
  }

  // A second picture while the first one's upload waits: the first task is stopped and joined,
  // the second runs to its reply, and only the second picture's comparison is stored.
  void aSecondLoadEndsTheFirstTask() {
    const QImage first = gradient(70, 40, 10);
    const QImage second = gradient(70, 40, 200);
    auto fake = fakeWith({pictureReply(bodyFile("a.png", pngBytes(first)), 5000),
                          pictureReply(bodyFile("b.png", pngBytes(second)))});
    QVERIFY(fake->started());
    LogCapture log;
    auto p = probe();
    openFront("Q4", picture("one.png", gradient(100, 80)));
    QTRY_COMPARE_WITH_TIMEOUT(fake->requests("upload_image").size(), 1, 10000);
    openFront("Q4", picture("two.png", gradient(90, 60)));
    // The first task ended before the second picture was set up: its wait abandoned.
    QCOMPARE(countExact(log, google::GLOG_ERROR, "getFrontFacePic [0] failed!"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(p.compareReady(), 20000);
    waitForFrontTask();
    QCoreApplication::processEvents();
    QVERIFY(p.ui().Btn_compare2->isEnabled());
    QVERIFY(samePixels(QImage(folders_->download("timeCache.png")), second));
    QCOMPARE(QImage(folders_->download("origin.png")).size(), QSize(90, 60));
    QCOMPARE(fake->requests("upload_image").size(), 2);
  }

  // A reply of an earlier picture's task writes nothing and sets nothing.
  void aStaleReplyChangesNothing() {
    auto p = probe();
    const QString origin = folders_->download("origin.jpg");
    QVERIFY(gradient(40, 30).save(origin));
    p.compareReadyFlag() = false;
    const int current = p.uploadGeneration();
    p.storeFrontReply(origin, gradient(20, 10), current - 1);
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(folders_->download("timeCache.png")));
    QVERIFY(!QFile::exists(folders_->download("origin.png")));
    QVERIFY(QFile::exists(origin));
    QVERIFY(!p.compareReady());
    // The same reply for the current picture is stored.
    p.storeFrontReply(origin, gradient(20, 10), current);
    QVERIFY(QFile::exists(folders_->download("timeCache.png")));
    QVERIFY(!QFile::exists(origin));
    QVERIFY(p.compareReady());
  }

  // The side reply: saved under the fixed name whatever the service calls it, set up as the
  // profile and moved to timeCache.png; the busy display ends at the next tick.
  void sideReplySetsUpTheProfile() {
    const QImage reply = gradient(240, 90, 77);
    QJsonObject answer = pictureReply(bodyFile("side.png", pngBytes(reply)));
    answer.insert("headers", QJsonObject{{"Content-Disposition", "attachment; filename=../x.png"}});
    auto fake = fakeWith({answer});
    QVERIFY(fake->started());
    engine_double::script().direction = 2;
    auto p = probe();
    p.setQrcodeID("Q5");
    p.openImage(picture("profile.png", gradient(120, 90)));
    QVERIFY(p.progressDialog()->isVisible());
    QVERIFY(p.overlay()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(p.faceDirection(), 2, 20000);
    QVERIFY(samePixels(QImage(folders_->download("timeCache.png")), reply));
    QVERIFY(!QFile::exists(folders_->download("sideReply.png")));
    QVERIFY(!QFile::exists(folders_->root() + "/x.png"));
    QCOMPARE(QSize(p.originMat().cols, p.originMat().rows), QSize(120, 90));
    QVERIFY(p.ui().Btn_compare2->isEnabled());
    QTRY_VERIFY(!p.progressDialog()->isVisible());
    QVERIFY(!p.overlay()->isVisible());
    QVERIFY(!p.sideFaceTimer()->isActive());

    const QJsonArray parts = fake->requests("upload_image").value(0).value("parts").toArray();
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.at(1).toObject().value("value").toString(), QString("side"));
    QCOMPARE(parts.at(3).toObject().value("filename").toString(), QString("testfile.png"));
  }

  // Every other side outcome: its log line, the busy display gone, WarnDialog 5, then the
  // start screen with both history maps emptied and the canvas white.
  void sideFailuresReturnToTheStartScreen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("logged");
    QTest::newRow("201 with code 0") << "201"
                                     << "getSideFacePic [0] failed!";
    QTest::newRow("201 without JSON") << "201text"
                                      << "getSideFacePic [] failed!";
    QTest::newRow("stall") << "hang"
                           << "getSideFacePic [] failed!";
    QTest::newRow("photo half of another size") << "size"
                                                << "getSideFacePic [] failed!";
    QTest::newRow("20000x20000 header") << "huge"
                                        << "getSideFacePic [] failed!";
    QTest::newRow("40 MB body") << "40MB"
                                << "getSideFacePic [] failed!";
    QTest::newRow("1 GiB body, announced") << "stream"
                                           << "getSideFacePic [] failed!";
    QTest::newRow("no id") << "noid"
                           << "";
  }
  void sideFailuresReturnToTheStartScreen() {
    QFETCH(QString, kind);
    QFETCH(QString, logged);
    // Only the stall waits for the request limit; every other reply ends the request itself
    // (a long body by its size), and a short limit would cut it off on a loaded machine.
    setWaits(20000, kind == "hang" ? 1500 : 20000);
    QJsonObject reply;
    if (kind == "201") reply = {{"status", 201}, {"json", QJsonObject{{"code", "0"}}}};
    if (kind == "201text") reply = pictureReply(bodyFile("t.txt", "busy"));
    if (kind == "201text") reply.insert("status", 201);
    if (kind == "hang") reply = {{"hang", true}};
    if (kind == "size") reply = pictureReply(bodyFile("s.png", pngBytes(gradient(242, 90))));
    if (kind == "huge") reply = pictureReply(bodyFile("h.png", pngHeaderOnly(20000, 20000)));
    if (kind == "40MB") {
      QByteArray big = pngBytes(gradient(240, 90));
      big.append(QByteArray(40 * 1024 * 1024, '\0'));
      reply = pictureReply(bodyFile("big.png", big));
    }
    if (kind == "stream")
      reply = QJsonObject{
          {"status", 200}, {"stream_bytes", double(qint64(1) << 30)}, {"announce", true}};
    auto fake = fakeWith({reply});
    QVERIFY(fake->started());
    engine_double::script().direction = 2;
    auto p = probe();
    p.history().insert(0, HistoryEntry{cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), {}});
    p.history().insert(1, HistoryEntry{cv::Mat(4, 4, CV_8UC3, cv::Scalar(4, 5, 6)), {}});
    p.historyMasks().insert(0, cv::Mat(4, 4, CV_8UC1, cv::Scalar(1)));
    p.setQrcodeID(kind == "noid" ? QString() : QStringLiteral("Q6"));
    LogCapture log;
    window_->showMaximized();
    bool minimisedWithTheStartScreen = false;
    ScriptedDialogs dialogs([&](QDialog* d) {
      // The busy spinner is the window's own, not a question: left to the window.
      if (qobject_cast<ProcessBarDialog*>(d) != nullptr) return -1;
      // The start screen's minimise button takes the window along.
      if (auto* start = qobject_cast<PSDialog*>(d)) {
        emit start->sigWindowMiniSize();
        minimisedWithTheStartScreen = window_->isMinimized();
      }
      return ScriptedDialogs::acceptWarningsRejectStart(d);
    });
    const QString profile = picture("profile.png", gradient(120, 90));
    QElapsedTimer clock;
    const pelmar::test::HeapPeak heap;
    clock.start();
    p.openImage(profile);
    QTRY_COMPARE_WITH_TIMEOUT(folders_->exits, std::vector<int>{0}, 20000);
    if (kind == "stream" || kind == "40MB") {
      // Refused while it arrived: within a short while and little memory.
      const long long peak = heap.peakBytes();
      std::printf("%s: %lld ms, peak %.1f MB (%s)\n", QTest::currentDataTag(),
                  static_cast<long long>(clock.elapsed()), double(peak) / 1e6,
                  pelmar::test::HeapPeak::method());
      QVERIFY(log.hasExact(google::GLOG_ERROR, "side reply refused: reply body over the limit"));
      QVERIFY2(peak < (64LL << 20), qPrintable(QString::number(peak)));
    }
    QVERIFY(minimisedWithTheStartScreen);
    window_->showMaximized();

    QStringList seen = dialogs.seen.filter(QRegularExpression("^(WarnDialog|PSDialog)"));
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen.at(0).startsWith("WarnDialog") && seen.at(0).contains("侧脸功能需联网使用"),
             qPrintable(seen.join(" / ")));
    QVERIFY(seen.at(1).startsWith("PSDialog"));
    if (!logged.isEmpty()) QVERIFY(log.hasExact(google::GLOG_ERROR, logged.toStdString()));
    if (kind == "huge") QVERIFY(log.contains(google::GLOG_ERROR, "20000x20000 is over the limit"));
    QCOMPARE(fake->requests("upload_image").size(), kind == "noid" ? 0 : 1);
    QVERIFY(!p.progressDialog()->isVisible());
    QVERIFY(!p.overlay()->isVisible());
    QVERIFY(!p.sideFaceTimer()->isActive());
    QVERIFY(p.history().isEmpty());
    QVERIFY(p.historyMasks().isEmpty());
    QCOMPARE(p.ui().wCanvas->workImage().pixel(5, 5), qRgb(255, 255, 255));
    QVERIFY(!QFile::exists(folders_->download("sideReply.png")));
    QVERIFY(!QFile::exists(folders_->download("timeCache.png")));
  }

  // Last, as it ends the window: the teardown during a hanging upload stops the task's wait
  // at once (well before the request limit) and joins it.
  void teardownJoinsARunningUpload() {
    setWaits(60000, 60000);
    auto fake = fakeWith({QJsonObject{{"hang", true}}});
    QVERIFY(fake->started());
    LogCapture log;
    openFront("Q7", picture("front.png", gradient(80, 60)));
    QTRY_COMPARE_WITH_TIMEOUT(fake->requests("upload_image").size(), 1, 10000);
    const QList<QFuture<void>> tasks = probe().frontTasks().futures();
    QCOMPARE(tasks.size(), 1);
    QVERIFY(!tasks.first().isFinished());
    QElapsedTimer clock;
    clock.start();
    window_.reset();
    QVERIFY(clock.elapsed() < 60000);
    QVERIFY(tasks.first().isFinished());
    QCOMPARE(countExact(log, google::GLOG_ERROR, "getFrontFacePic [0] failed!"), 1);
    QCOMPARE(countExact(log, google::GLOG_INFO, "post FacePic already! "), 1);
  }
};

QTEST_MAIN(WindowUploadsTest)
#include "WindowUploadsTest.moc"

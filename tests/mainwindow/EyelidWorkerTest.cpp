// The double-eyelid worker against the fake eyelid service: every scripted reply of upload,
// polls and DELETE, the job's budget, the headers and form it sends, and the order and number
// of its signals. The waits are shortened (budget 3 s, polls 100 ms apart).
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include "EyelidServiceFixture.h"
#include "HeapPeak.h"
#include "LogCapture.h"
#include "PngChunkFile.h"
#include "ServiceRequest.h"
#include "WindowSeams.h"
#include "doubleEyeLidThread.h"

using namespace eyelid_test;

namespace {

constexpr int kBudgetMs = 3000;

QByteArray sha256Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// What one job did, as the GUI thread saw it.
struct Job {
  QStringList signalsSeen;  // "pic", "true" / "false", "finished", in arrival order
  bool deleteLoggedAtOutcome = false;
  qint64 outcomeMs = -1;
  qint64 finishedMs = -1;
  qint64 finishedNs = -1;   // the same moment, to the nanosecond
  qint64 abandonedMs = -1;  // when the window left the worker's event loops, if it did
};

}  // namespace

class EyelidWorkerTest : public QObject {
  Q_OBJECT

  QTemporaryDir tmp_;
  QString app_;
  QString work_;
  int caseNo_ = 0;
  pelmar::test::LogCapture logs_;

  QString caseDir() { return tmp_.filePath(QStringLiteral("case%1").arg(++caseNo_)); }

  // Runs one job to its end, or, once `abandonWhen` holds (polled), leaves its event loops as
  // the window does (QThread::exit(0)); `mode` 0 is the direct upload.
  Job runJob(const std::function<bool()>& abandonWhen = {}, int mode = 1) {
    Job job;
    logs_.clear();
    auto* worker = new doubleEyeLidThread(work_ + "/DeyeUseBefore.png");
    worker->setMode(mode);
    QElapsedTimer clock;
    QObject context;
    connect(worker, &doubleEyeLidThread::SigPic, &context,
            [&job](QImage) { job.signalsSeen << "pic"; });
    connect(worker, &doubleEyeLidThread::SigGetPicSucceed, &context, [&job, &clock](bool ok) {
      job.signalsSeen << (ok ? "true" : "false");
      job.outcomeMs = clock.elapsed();
    });
    // In the worker thread, at the moment of the outcome: has the DELETE's reply been logged?
    connect(
        worker, &doubleEyeLidThread::SigGetPicSucceed, worker,
        [this, &job](bool) {
          job.deleteLoggedAtOutcome = logs_.contains(google::GLOG_ERROR, "doubleEyeLid delete");
        },
        Qt::DirectConnection);
    // Queued to this thread, as the window receives them (a QSignalSpy would record in the
    // worker's thread).
    QEventLoop finished;
    connect(worker, &doubleEyeLidThread::SigFinished, &context, [&job, &clock, &finished] {
      job.signalsSeen << "finished";
      job.finishedNs = clock.nsecsElapsed();
      job.finishedMs = clock.elapsed();
      finished.quit();
    });
    QTimer::singleShot(kBudgetMs + 15000, &finished, &QEventLoop::quit);
    clock.start();
    worker->start();
    if (abandonWhen) {
      QElapsedTimer waited;
      waited.start();
      while (!abandonWhen() && waited.elapsed() < 20000) QTest::qWait(10);
      job.abandonedMs = clock.elapsed();
      worker->exit(0);
    }
    if (job.finishedMs < 0) finished.exec();
    worker->wait();
    QCoreApplication::processEvents();
    delete worker;
    return job;
  }

  bool logged(const char* text) const { return logs_.hasExact(google::GLOG_ERROR, text); }

 private slots:
  void initTestCase() {
    // No plugins: the network bearer plugins start a D-Bus thread of Qt's own that has nothing
    // to do with the job (and whose uninstrumented code ThreadSanitizer cannot follow).
    QCoreApplication::setLibraryPaths({});
    QVERIFY(tmp_.isValid());
    QDir root(tmp_.path());
    root.mkpath("bin");
    root.mkpath("downloadPicture");
    app_ = root.filePath("bin");
    work_ = root.filePath("downloadPicture");
    const QString app = app_;
    window_seams::setFolders([app] { return window_seams::Folders{app, app}; });
    EyelidTimings t;
    t.budgetMs = kBudgetMs;
    t.pollIntervalMs = 100;
    t.pictureToDeleteMs = 200;
    doubleEyeLidThread::setTimings(t);
    QVERIFY(QImage(64, 32, QImage::Format_RGB32).save(work_ + "/DeyeUseBefore.png"));
    QImage mask(64, 32, QImage::Format_Grayscale8);
    mask.fill(0);
    QVERIFY(mask.save(work_ + "/mask.png"));
  }

  void cleanupTestCase() {
    window_seams::setFolders(nullptr);
    doubleEyeLidThread::setTimings(EyelidTimings());
  }

  void twoPollsInProgressThenThePicture() {
    const QString json = R"({"x":10,"y":8,"w":20,"h":16,"eyelids_type":1})";
    const QString dir = caseDir();
    QDir().mkpath(dir);
    const QString picture = dir + "/result.png";
    QVERIFY(writeBytes(picture, resultPng(40, 24, json)));
    Service service(
        dir, app_,
        QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", "T-77"}})}},
                    {kPollKey, QJsonArray{status(400, {{"status", 0}}),
                                          status(400, {{"status", 0}}), fileReply(200, picture)}},
                    {kDeleteKey, QJsonArray{fileReply(200, picture, 600)}}});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    QFile::remove(work_ + "/DeyeUse.png");

    const Job job = runJob();
    QCOMPARE(job.signalsSeen, QStringList({"pic", "true", "finished"}));
    QVERIFY2(!job.deleteLoggedAtOutcome, "the outcome waits for the DELETE's reply");
    QVERIFY(job.finishedMs - job.outcomeMs >= 400);
    QVERIFY(logged("doubleEyeLid post succeed!"));
    QVERIFY(logged("doubleEyeLid get 任务已创建!"));
    QVERIFY(logged("doubleEyeLid get succeed!"));
    QVERIFY(logged("doubleEyeLid delete succeed!"));

    // DeyeUse.png holds the picture and its job data in a text chunk.
    const QImage stored(work_ + "/DeyeUse.png");
    QCOMPARE(stored.size(), QSize(40, 24));
    const QString path = work_ + "/DeyeUse.png";
    PngChunkFile chunks(reinterpret_cast<const char16_t*>(path.utf16()),
                        reinterpret_cast<const char16_t*>(path.utf16()));
    QString text;
    for (int i = 0; i < chunks.chunkCount(); ++i) {
      PngChunk* c = chunks.chunk(i);
      const QByteArray type(c->type());
      if (type != "tEXt" && type != "zTXt" && type != "iTXt") continue;
      if (c->decodeTextChunk() && c->text() != nullptr)
        text += QString::fromUtf16(c->text(), c->textLength());
    }
    QCOMPARE(text, json);

    const QList<QJsonObject> log = service.log();
    QCOMPARE(log.size(), 5);
    QCOMPARE(log[0].value("method").toString(), QString("POST"));
    QCOMPARE(log[0].value("path").toString(),
             QString("/api/eyelids/upload_single_eyelid_img?use_se_force=true"));
    for (int i = 1; i <= 3; ++i) {
      QCOMPARE(log[i].value("method").toString(), QString("GET"));
      QCOMPARE(log[i].value("path").toString(), QString("/api/eyelids/task/T-77"));
    }
    QCOMPARE(log[4].value("method").toString(), QString("DELETE"));
    QCOMPARE(log[4].value("path").toString(), QString("/api/eyelids/task/T-77"));
    for (const QJsonObject& r : log) {
      QCOMPARE(r.value("headers").toObject().value("Token").toString(), QString("tok-123"));
      // Our own User-Agent is the account requests' only; Qt's stack adds its default itself.
      QVERIFY(r.value("user_agent").toString() != QString(serviceUserAgent));
      const QStringList ours = r.value("headers").toObject().keys();
      for (const QString& h : ours)
        QVERIFY2(QStringList({"Host", "Token", "Content-Type", "Content-Length", "Connection",
                              "Accept-Encoding", "Accept-Language", "User-Agent", "MIME-Version"})
                     .contains(h),
                 qPrintable(h));
    }

    const QJsonArray parts = log[0].value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    const struct {
      const char* name;
      const char* file;
      QString source;
    } expected[] = {{"img_file", "DeyeUseBefore.png", work_ + "/DeyeUseBefore.png"},
                    {"mask_file", "mask.png", work_ + "/mask.png"}};
    for (int i = 0; i < 2; ++i) {
      const QJsonObject p = parts[i].toObject();
      QCOMPARE(p.value("name").toString(), QString(expected[i].name));
      QCOMPARE(p.value("filename").toString(), QString(expected[i].file));
      QCOMPARE(p.value("sha256").toString().toLatin1(), sha256Of(expected[i].source));
      QStringList headers;
      for (const QJsonValue& h : p.value("headers").toArray()) headers << h.toString();
      QVERIFY2(headers.contains("content-type: image/png", Qt::CaseInsensitive),
               qPrintable(headers.join(" | ")));
      QVERIFY2(headers.contains(QStringLiteral("content-disposition: form-data; name=\"%1\";"
                                               "filename=\"%2\"")
                                    .arg(expected[i].name, expected[i].file),
                                Qt::CaseInsensitive),
               qPrintable(headers.join(" | ")));
    }
  }

  // Replies that end the job, one fake each.
  void endingReplies_data() {
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<bool>("outcome");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("gets");
    QTest::addColumn<int>("deletes");
    QTest::addColumn<int>("minMs");  // the job cannot end before this
    QTest::addColumn<int>("maxMs");  // nor long after this

    const QJsonObject created{{kUploadKey, QJsonArray{status(200, {{"id", "A1"}})}}};
    auto with = [&created](const char* key, const QJsonArray& replies) {
      QJsonObject s = created;
      s.insert(key, replies);
      return s;
    };
    QTest::newRow("DELETE 404 still succeeds")
        << with(kPollKey, {QJsonValue(QStringLiteral("picture"))}) << true
        << "doubleEyeLid delete 404 failed!  warn id" << 1 << 1 << 0 << 3000;
    QTest::newRow("status 4") << with(kPollKey, {status(400, {{"status", 4}})}) << false
                              << "doubleEyeLid get 无法识别眼皮!" << 1 << 0 << 0 << 2000;
    QTest::newRow("status 2") << with(kPollKey, {status(400, {{"status", 2}})}) << false
                              << "doubleEyeLid get 任务失败!" << 1 << 0 << 0 << 2000;
    QTest::newRow("status 9") << with(kPollKey, {status(400, {{"status", 9}})}) << false
                              << "doubleEyeLid get other failed!" << 1 << 0 << 0 << 2000;
    // Numbers no status can be: beyond int, or below 0; a fraction reads 0 (polling goes on).
    QTest::newRow("status 1e300") << with(kPollKey, {status(400, {{"status", 1e300}})}) << false
                                  << "doubleEyeLid get other failed!" << 1 << 0 << 0 << 2000;
    QTest::newRow("status -1e300") << with(kPollKey, {status(400, {{"status", -1e300}})}) << false
                                   << "doubleEyeLid get other failed!" << 1 << 0 << 0 << 2000;
    QTest::newRow("status 4294967298")
        << with(kPollKey, {status(400, {{"status", 4294967298.0}})}) << false
        << "doubleEyeLid get other failed!" << 1 << 0 << 0 << 2000;
    QTest::newRow("status 2.5") << with(kPollKey, {status(400, {{"status", 2.5}})}) << false
                                << "doubleEyeLid budget run out!" << -1 << 0 << kBudgetMs
                                << kBudgetMs + 1500;
    QTest::newRow("not JSON") << with(kPollKey, {QJsonValue(QStringLiteral("text"))}) << false
                              << "doubleEyeLid get other failed!" << 1 << 0 << 0 << 2000;
    QTest::newRow("429") << with(kPollKey, {status(429)}) << false
                         << "doubleEyeLid get 请求次数过多!" << 1 << 0 << 0 << 2000;
    QTest::newRow("poll 500") << with(kPollKey, {status(500)}) << false
                              << "doubleEyeLid get other failed!" << 1 << 0 << 0 << 2000;
    QTest::newRow("upload 422") << QJsonObject{{kUploadKey, QJsonArray{status(422)}}} << false
                                << "doubleEyeLid post 422 failed!" << 0 << 0 << 0 << 2000;
    QTest::newRow("upload 400") << QJsonObject{{kUploadKey, QJsonArray{status(400)}}} << false
                                << "doubleEyeLid post 400 failed!" << 0 << 0 << 0 << 2000;
    QTest::newRow("id as a number")
        << QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", 77}})}}} << false
        << "doubleEyeLid budget run out!" << 0 << 0 << kBudgetMs << kBudgetMs + 1500;
    QTest::newRow("status 0 forever")
        << with(kPollKey, {status(400, {{"status", 0}})}) << false << "doubleEyeLid budget run out!"
        << -1 << 0 << kBudgetMs << kBudgetMs + 1500;
    QTest::newRow("a poll that hangs")
        << with(kPollKey, {hang()}) << false << "doubleEyeLid budget run out!" << 1 << 0
        << kBudgetMs << kBudgetMs + 1500;
    QTest::newRow("no answer to the upload")
        << QJsonObject{{kUploadKey, QJsonArray{hang()}}} << false
        << "doubleEyeLid post other failed!" << 0 << 0 << kBudgetMs << kBudgetMs + 1500;
    // The budget runs out while the DELETE waits: the job has already succeeded.
    QTest::newRow("budget ends during the DELETE")
        << with(kDeleteKey, {QJsonValue(QStringLiteral("slow"))}) << true
        << "doubleEyeLid delete succeed!" << 1 << 1 << kBudgetMs << kBudgetMs + 3000;
  }

  void endingReplies() { endingRepliesFor(1); }

  // The direct upload: its reply is the result picture or the job's end.
  void directUploadReplies_data() {
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<bool>("outcome");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("gets");
    QTest::addColumn<int>("deletes");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    auto direct = [](const QJsonValue& reply) {
      return QJsonObject{{kDirectKey, QJsonArray{reply}}};
    };
    auto code = [direct](const QJsonValue& c) { return direct(status(400, {{"code", c}})); };
    // The picture, then the shortened second before the stop.
    QTest::newRow("200 picture") << direct(QStringLiteral("picture")) << true
                                 << "doubleEyeLid get succeed!" << 0 << 0 << 200 << 2000;
    QTest::newRow("200 not a picture: the budget ends it")
        << direct(QStringLiteral("not a picture")) << false << "doubleEyeLid get succeed!" << 0 << 0
        << kBudgetMs << kBudgetMs + 1500;
    QTest::newRow("code 0: the budget ends it")
        << code(0) << false << "doubleEyeLid postDouble succeed!" << 0 << 0 << kBudgetMs
        << kBudgetMs + 1500;
    QTest::newRow("code 1: the budget ends it")
        << code(1) << false << "doubleEyeLid postDouble 无法识别脸部!" << 0 << 0 << kBudgetMs
        << kBudgetMs + 1500;
    QTest::newRow("code 2.5 reads 0") << code(2.5) << false << "doubleEyeLid postDouble succeed!"
                                      << 0 << 0 << kBudgetMs << kBudgetMs + 1500;
    QTest::newRow("code 2") << code(2) << false << "doubleEyeLid postDouble 任务失败!" << 0 << 0
                            << 0 << 2000;
    QTest::newRow("code 3") << code(3) << false << "doubleEyeLid postDouble 无法识别眼皮!" << 0 << 0
                            << 0 << 2000;
    QTest::newRow("code 4") << code(4) << false << "doubleEyeLid postDouble 数据有误!" << 0 << 0
                            << 0 << 2000;
    QTest::newRow("code 5") << code(5) << false << "doubleEyeLid postDouble 超时!" << 0 << 0 << 0
                            << 2000;
    QTest::newRow("code 6") << code(6) << false << "doubleEyeLid postDouble other failed!" << 0 << 0
                            << 0 << 2000;
    QTest::newRow("no code") << direct(status(400)) << false
                             << "doubleEyeLid postDouble other failed!" << 0 << 0 << 0 << 2000;
    QTest::newRow("400 not JSON") << direct(QStringLiteral("text")) << false
                                  << "doubleEyeLid postDouble other failed!" << 0 << 0 << 0 << 2000;
    QTest::newRow("429") << direct(status(429)) << false << "doubleEyeLid postDouble 请求次数过多!"
                         << 0 << 0 << 0 << 2000;
    QTest::newRow("500") << direct(status(500)) << false << "doubleEyeLid postDouble other failed!"
                         << 0 << 0 << 0 << 2000;
  }
  void directUploadReplies() { endingRepliesFor(0); }

  // The budget is kept to the nanosecond on the job's own clock. A clock whose first reading
  // lies 0.999 ms past a whole millisecond and whose later readings are whole milliseconds is the
  // worst case for whole-millisecond stamps, which gave up almost a millisecond early. The floor
  // is taken on that same clock: from the job's first reading to the reading its outcome came on.
  void theBudgetIsNeverCutShort() {
    struct Clock {
      QElapsedTimer real;
      std::atomic<qint64> first{-1};
      std::atomic<qint64> last{-1};
      std::atomic<qint64> atOutcome{-1};
    };
    const EyelidTimings saved = doubleEyeLidThread::timings();
    const QString dir = caseDir();
    Service service(dir, app_, QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", 77}})}}});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    for (int run = 0; run < 3; ++run) {
      auto clock = std::make_shared<Clock>();
      clock->real.start();
      EyelidTimings t = saved;
      // Long enough for the upload to be answered on a loaded machine, so that the budget ends
      // the job while it polls (an upload cut off by the budget's request limit ends on a timer,
      // not on a clock reading).
      t.budgetMs = kBudgetMs;
      t.pollIntervalMs = 7;
      t.clockNs = [clock] {
        const qint64 wholeMs = clock->real.nsecsElapsed() / 1000000;
        const qint64 now = clock->first < 0 ? wholeMs * 1000000 + 999000 : (wholeMs + 1) * 1000000;
        if (clock->first < 0) clock->first = now;
        clock->last = now;
        return now;
      };
      doubleEyeLidThread::setTimings(t);
      doubleEyeLidThread worker(work_ + "/DeyeUseBefore.png");
      doubleEyeLidThread::setTimings(saved);
      QVERIFY(clock->first < 0);
      connect(
          &worker, &doubleEyeLidThread::SigGetPicSucceed, &worker,
          [clock](bool) { clock->atOutcome = clock->last.load(); }, Qt::DirectConnection);
      logs_.clear();
      worker.start();
      QVERIFY(worker.wait(10000));
      QVERIFY2(logged("doubleEyeLid budget run out!"),
               qPrintable(QString::fromStdString(logs_.messages(google::GLOG_ERROR).empty()
                                                     ? std::string()
                                                     : logs_.messages(google::GLOG_ERROR).back())));
      QVERIFY(clock->atOutcome >= 0);
      const qint64 took = clock->atOutcome - clock->first;
      QVERIFY2(took >= qint64(t.budgetMs) * 1000000,
               qPrintable(QString::number(took / 1000.0, 'f', 1) + " us"));
    }
  }

 private:
  void endingRepliesFor(int mode) {
    QFETCH(QJsonObject, script);
    QFETCH(bool, outcome);
    QFETCH(QString, logLine);
    QFETCH(int, gets);
    QFETCH(int, deletes);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    const QString dir = caseDir();
    QDir().mkpath(dir);
    // Placeholders of the table: "picture" is a result picture, "text" a body that is no JSON,
    // "slow" a DELETE answered after the budget.
    const QString picture = dir + "/result.png";
    const QString text = dir + "/text.txt";
    const QString json = R"({"x":1,"y":2,"w":3,"h":4,"eyelids_type":1})";
    QVERIFY(writeBytes(picture, resultPng(16, 16, json)));
    QVERIFY(writeBytes(text, "not json at all"));
    for (const QString& key : script.keys()) {
      QJsonArray replies = script.value(key).toArray();
      for (int i = 0; i < replies.size(); ++i) {
        const QString placeholder = replies[i].toString();
        if (placeholder == "picture") replies[i] = fileReply(200, picture);
        if (placeholder == "text") replies[i] = fileReply(400, text);
        if (placeholder == "slow") replies[i] = fileReply(200, text, kBudgetMs + 500);
        if (placeholder == "not a picture") replies[i] = fileReply(200, text);
      }
      script.insert(key, replies);
    }
    if (!script.contains(kPollKey)) script.insert(kPollKey, QJsonArray{fileReply(200, picture)});
    if (!script.contains(kDeleteKey)) script.insert(kDeleteKey, QJsonArray{status(404)});
    Service service(dir, app_, script);
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    QFile::remove(work_ + "/DeyeUse.png");

    const Job job = runJob({}, mode);
    QCOMPARE(job.signalsSeen.count("true") + job.signalsSeen.count("false"), 1);
    QCOMPARE(job.signalsSeen.last(), QString("finished"));
    QCOMPARE(job.signalsSeen.contains("true"), outcome);
    QCOMPARE(job.signalsSeen.contains("pic"), outcome);
    QVERIFY2(logged(qPrintable(logLine)), qPrintable(logLine));
    QVERIFY2(job.finishedMs >= minMs && job.finishedMs <= maxMs,
             qPrintable(QString::number(job.finishedMs)));
    const QList<QJsonObject> log = service.log();
    if (gets >= 0) QCOMPARE(countRequests(log, "GET"), gets);
    if (gets < 0) QVERIFY(countRequests(log, "GET") >= 3);
    QCOMPARE(countRequests(log, "DELETE"), deletes);
    if (mode != 0) return;
    // One upload of the picture alone.
    QCOMPARE(countRequests(log, "POST"), 1);
    QCOMPARE(log[0].value("path").toString(), QString("/api/eyelids/upload_double_eyelid_img"));
    QCOMPARE(log[0].value("headers").toObject().value("Token").toString(), QString("tok-123"));
    const QJsonArray parts = log[0].value("parts").toArray();
    QCOMPARE(parts.size(), 1);
    const QJsonObject part = parts[0].toObject();
    QCOMPARE(part.value("name").toString(), QString("file"));
    QCOMPARE(part.value("filename").toString(), QString("DeyeUseBefore.png"));
    QCOMPARE(part.value("sha256").toString().toLatin1(), sha256Of(work_ + "/DeyeUseBefore.png"));
    QStringList headers;
    for (const QJsonValue& h : part.value("headers").toArray()) headers << h.toString();
    QVERIFY2(headers.contains("content-type: image/png", Qt::CaseInsensitive),
             qPrintable(headers.join(" | ")));
    QVERIFY2(headers.contains("content-disposition: form-data; name=\"file\";"
                              "filename=\"DeyeUseBefore.png\"",
                              Qt::CaseInsensitive),
             qPrintable(headers.join(" | ")));
    // The result picture is stored with its job data, before the success is reported.
    if (outcome) {
      QCOMPARE(QImage(work_ + "/DeyeUse.png").size(), QSize(16, 16));
      QVERIFY(job.finishedMs - job.outcomeMs >= 150);
    } else {
      QVERIFY(!QFile::exists(work_ + "/DeyeUse.png"));
    }
  }

 private slots:
  // Replies of 1 GiB, with and without an announced length, to each request kind: each is
  // aborted once 32 MB have passed and ends as an over-long body does (its status only), so the
  // job holds little memory and ends long before a 1 GiB transfer could.
  void longRepliesAreAbortedWhileTheyArrive_data() {
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<bool>("outcome");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("maxMs");
    const qint64 gib = qint64(1) << 30;
    const QJsonObject announced{{"status", 200}, {"stream_bytes", double(gib)}, {"announce", true}};
    const QJsonObject unannounced{
        {"status", 200}, {"stream_bytes", double(gib)}, {"announce", false}};
    const QJsonObject created{{kUploadKey, QJsonArray{status(200, {{"id", "S1"}})}}};
    auto with = [&created](const char* key, const QJsonArray& replies) {
      QJsonObject s = created;
      s.insert(key, replies);
      return s;
    };
    // The picture is not stored; the next poll's refusal ends the job.
    QTest::newRow("poll, announced") << with(kPollKey, {announced, status(400, {{"status", 2}})})
                                     << false << "doubleEyeLid get 任务失败!" << 10000;
    QTest::newRow("poll, unannounced")
        << with(kPollKey, {unannounced, status(400, {{"status", 2}})}) << false
        << "doubleEyeLid get 任务失败!" << 10000;
    // A 400 poll whose body is dropped reads as no JSON.
    QTest::newRow("poll 400, announced")
        << with(kPollKey, {QJsonObject{{"status", 400}, {"stream_bytes", double(gib)}}}) << false
        << "doubleEyeLid get other failed!" << 10000;
    // An upload without a readable id waits out the budget, as any such upload does.
    QTest::newRow("upload, unannounced")
        << QJsonObject{{kUploadKey, QJsonArray{unannounced}}} << false
        << "doubleEyeLid budget run out!" << kBudgetMs + 10000;
    // The DELETE's reply is only logged.
    QTest::newRow("delete, unannounced")
        << with(kDeleteKey, {unannounced}) << true << "doubleEyeLid delete succeed!" << 10000;
  }

  void longRepliesAreAbortedWhileTheyArrive() {
    QFETCH(QJsonObject, script);
    QFETCH(bool, outcome);
    QFETCH(QString, logLine);
    QFETCH(int, maxMs);
    const QString dir = caseDir();
    QDir().mkpath(dir);
    const QString picture = dir + "/result.png";
    QVERIFY(writeBytes(picture, resultPng(16, 16, "{}")));
    if (!script.contains(kPollKey)) script.insert(kPollKey, QJsonArray{fileReply(200, picture)});
    Service service(dir, app_, script);
    QVERIFY2(service.started(), qPrintable(service.errorText()));

    // On a loaded machine taking in and refusing the long body can last as long as the
    // budget: only the row about the budget lets the budget end the job.
    const EyelidTimings saved = doubleEyeLidThread::timings();
    if (logLine != "doubleEyeLid budget run out!") {
      EyelidTimings t = saved;
      t.budgetMs = 20000;
      doubleEyeLidThread::setTimings(t);
    }
    const pelmar::test::HeapPeak heap;
    const Job job = runJob();
    const long long peak = heap.peakBytes();
    doubleEyeLidThread::setTimings(saved);
    std::printf("%s: finished after %lld ms, peak %.1f MB (%s)\n", QTest::currentDataTag(),
                static_cast<long long>(job.finishedMs), double(peak) / 1e6,
                pelmar::test::HeapPeak::method());
    QCOMPARE(job.signalsSeen.count("true") + job.signalsSeen.count("false"), 1);
    QCOMPARE(job.signalsSeen.contains("true"), outcome);
    QVERIFY2(logged(qPrintable(logLine)), qPrintable(logLine));
    // The long body itself was refused, not waited out (the DELETE's body is never read).
    if (!QString(QTest::currentDataTag()).startsWith("delete"))
      QVERIFY(logs_.contains(google::GLOG_ERROR, "doubleEyeLid reply body over"));
    QVERIFY2(job.finishedMs <= maxMs, qPrintable(QString::number(job.finishedMs)));
    QVERIFY2(peak < (64LL << 20), qPrintable(QString::number(peak)));
  }

  void withoutDeyeLidIniNothingIsSent() {
    const QString dir = caseDir();
    Service service(dir, app_, QJsonObject{}, false);
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const Job job = runJob();
    QCOMPARE(job.signalsSeen, QStringList({"false", "finished"}));
    QVERIFY(logged("There isn't DeyeLid.ini !"));
    QVERIFY(job.finishedMs < 1000);
    QVERIFY(service.log().isEmpty());
  }

  void anUntrustedCertificateIsRefused() {
    const QString dir = caseDir();
    Service service(dir, app_, QJsonObject{}, true, true);
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const Job job = runJob();
    QCOMPARE(job.signalsSeen, QStringList({"false", "finished"}));
    QVERIFY(logged("doubleEyeLid post other failed!"));
    QCOMPARE(countRequests(service.log(), "GET"), 0);
  }

  // The window gave up waiting: the hanging upload returns at once, as does every later wait.
  void leavingTheEventLoopsEndsTheJobAtOnce() {
    const QString dir = caseDir();
    Service service(dir, app_, QJsonObject{{kUploadKey, QJsonArray{hang()}}});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const Job job = runJob([&service] { return countRequests(service.log(), "POST") == 1; });
    QCOMPARE(job.signalsSeen, QStringList({"false", "finished"}));
    QVERIFY(logged("doubleEyeLid post other failed!"));
    // At once: far inside the hanging upload's own 60 s.
    QVERIFY2(job.finishedMs - job.abandonedMs < 5000,
             qPrintable(QString::number(job.finishedMs - job.abandonedMs)));
  }

  // The same while polling an id: no further poll is sent.
  void leavingTheEventLoopsWhilePolling() {
    const QString dir = caseDir();
    Service service(dir, app_,
                    QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", "B2"}})}},
                                {kPollKey, QJsonArray{hang()}}});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const Job job = runJob([&service] { return countRequests(service.log(), "GET") == 1; });
    QCOMPARE(job.signalsSeen, QStringList({"false", "finished"}));
    QVERIFY(logged("doubleEyeLid get other failed!"));
    QVERIFY2(job.finishedMs - job.abandonedMs < 5000,
             qPrintable(QString::number(job.finishedMs - job.abandonedMs)));
    QCOMPARE(countRequests(service.log(), "GET"), 1);
  }

  // The window's teardown while the DELETE is in flight: the worker ends at once, not after the
  // DELETE's own 60 s.
  void teardownAbortsTheDelete() {
    const QString dir = caseDir();
    QDir().mkpath(dir);
    const QString picture = dir + "/result.png";
    QVERIFY(writeBytes(picture, resultPng(16, 16, "{}")));
    Service service(dir, app_,
                    QJsonObject{{kUploadKey, QJsonArray{status(200, {{"id", "C3"}})}},
                                {kPollKey, QJsonArray{fileReply(200, picture)}},
                                {kDeleteKey, QJsonArray{hang()}}});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    EyelidTimings t = doubleEyeLidThread::timings();
    const EyelidTimings saved = t;
    t.requestMs = 60000;
    doubleEyeLidThread::setTimings(t);
    auto* worker = new doubleEyeLidThread(work_ + "/DeyeUseBefore.png");
    doubleEyeLidThread::setTimings(saved);
    QObject context;
    bool succeeded = false;
    connect(worker, &doubleEyeLidThread::SigGetPicSucceed, &context,
            [&succeeded](bool ok) { succeeded = ok; });
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(succeeded, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(countRequests(service.log(), "DELETE"), 1, 5000);
    QVERIFY(worker->isRunning());
    QElapsedTimer clock;
    clock.start();
    delete worker;
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
  }

 private:
  static bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }
};

QTEST_GUILESS_MAIN(EyelidWorkerTest)
#include "EyelidWorkerTest.moc"

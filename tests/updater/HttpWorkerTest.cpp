// The HTTP worker against a local fake HTTP server.
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "FakeServer.h"
#include "QHttpInterfacer.h"
#include "RefusingPort.h"

using pelmar::test::FakeServer;

// The cases share one server and one folder, but a case that sends something makes its own worker,
// so a late report cannot reach the spy of another case.
class HttpWorkerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeServer> server_;
  // The cases write under different names here (dl_300000.bin, dl_200000.bin, second.bin,
  // twice.bin), so the order they run in does not matter.
  QTemporaryDir dir_;

  // Needs server_, so it may be called from initTestCase() onwards. The type is a tag that comes
  // back in the report; the cases use it to tell answers apart.
  HttpInfo request(const QString& path, int type = 12) {
    HttpInfo hi;
    hi.url = server_->baseUrl() + path;
    hi.type = type;
    hi.knownHeaders.insert(QNetworkRequest::ContentTypeHeader, "text/plain");
    return hi;
  }

  // Sends hi through a queued call, as the window does, and waits for the one report.
  static QList<HttpInfo> send(QHttpInterfacer& worker, QList<HttpInfo> requests, bool download,
                              int waitMs = 20000) {
    // Connected before the first call is queued, so that an early report is counted too.
    QSignalSpy spy(&worker, &QHttpInterfacer::sgn_http_post_received);
    for (const HttpInfo& hi : requests) {
      // The lambda copies hi because it runs after this loop has moved on; a reference could
      // dangle by then.
      QMetaObject::invokeMethod(
          &worker,
          [&worker, hi, download] { download ? worker.download_file(hi) : worker.post(hi); },
          Qt::QueuedConnection);
    }
    QList<HttpInfo> out;
    QElapsedTimer t;
    // wait() returns at the next report or after 200 ms, and the count is then read again. When
    // waitMs runs out the list is simply shorter, which the callers notice by its size.
    t.start();
    while (spy.count() < requests.size() && t.elapsed() < waitMs) spy.wait(200);
    // Kept in order of arrival, not of sending; secondQueuedRequestReportsFirst() depends on that.
    for (const QList<QVariant>& args : spy) out.append(args.at(0).value<HttpInfo>());
    return out;
  }

 private slots:
  void initTestCase() {
    // The reports travel as QVariant, so the type is registered before the first spy exists.
    registerHttpInfoMetaType();
    server_ = std::make_unique<FakeServer>("http_fake.py");
    // A failure in initTestCase() makes Qt Test skip the other cases, so a server that did not
    // start gives one clear error.
    QVERIFY2(server_->started(), qPrintable(server_->errorText()));
    QVERIFY(dir_.isValid());
  }

  void copyKeepsEveryField() {
    HttpInfo a;
    a.url = "u";
    a.path = "p";
    a.knownHeaders.insert(1, "x");
    a.rawHeaders.insert("Token", "t");
    a.type = 13;
    a.files = QStringList{"f"};
    a.doneFiles = QStringList{"d"};
    a.progressTotal = 7;
    a.body = "b";
    a.response = "r";
    a.httpStatus = 404;
    a.networkError = 203;
    a.errorString = "e";
    const HttpInfo b(a);
    HttpInfo c;
    // Assigning to an existing object runs operator=, while b above runs the copy constructor; a
    // field forgotten in one of the two shows up in the loop.
    c = a;
    for (const HttpInfo* h : std::initializer_list<const HttpInfo*>{&b, &c}) {
      QCOMPARE(h->url, a.url);
      QCOMPARE(h->path, a.path);
      QCOMPARE(h->knownHeaders, a.knownHeaders);
      QCOMPARE(h->rawHeaders, a.rawHeaders);
      QCOMPARE(h->type, 13);
      QCOMPARE(h->files, a.files);
      QCOMPARE(h->doneFiles, a.doneFiles);
      QCOMPARE(h->progressTotal, 7);
      QCOMPARE(h->body, a.body);
      QCOMPARE(h->response, a.response);
      QCOMPARE(h->httpStatus, 404);
      QCOMPARE(h->networkError, 203);
      QCOMPARE(h->errorString, a.errorString);
      QVERIFY(h->parent() == nullptr);
    }
  }

  void postEchoesBodyAndKeepsType() {
    QHttpInterfacer worker;
    // 13 differs from the helper's default of 12, so the type in the report must come from this
    // request.
    HttpInfo hi = request("/echo", 13);
    hi.body = QByteArray("\x08\x02", 2);
    const QList<HttpInfo> got = send(worker, {hi}, false);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].type, 13);
    QCOMPARE(got[0].httpStatus, 200);
    QCOMPARE(got[0].networkError, 0);
    QCOMPARE(got[0].response, hi.body);
  }

  void urlAndPathJoinWithoutSeparator() {
    QHttpInterfacer worker;
    HttpInfo hi = request("/stat");
    // "/stat" and "us/404" give "/status/404"; an added slash would ask for "/stat/us/404".
    hi.path = "us/404";
    const QList<HttpInfo> got = send(worker, {hi}, false);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].httpStatus, 404);
  }

  void notFoundGivesErrorStatusAndOneSignal() {
    QHttpInterfacer worker;
    // This spy outlives the one inside send(), so a second report during the 300 ms below raises
    // its count to 2.
    QSignalSpy spy(&worker, &QHttpInterfacer::sgn_http_post_received);
    const QList<HttpInfo> got = send(worker, {request("/status/404")}, false);
    QCOMPARE(got.size(), 1);
    QVERIFY(got[0].networkError != 0);
    QCOMPARE(got[0].networkError, int(QNetworkReply::ContentNotFoundError));
    QCOMPARE(got[0].httpStatus, 404);
    QVERIFY(got[0].response.isEmpty());
    QTest::qWait(300);
    QCOMPARE(spy.count(), 1);
  }

  // No HTTP answer arrives, so the status stays 0 beside a set networkError; a 404 sets both.
  void refusedConnectionHasNoStatus() {
    const pelmar::test::RefusingPort refusing;
    const quint16 port = refusing.port();
    QVERIFY(port != 0);
    QHttpInterfacer worker;
    HttpInfo hi;
    hi.url = QString("http://127.0.0.1:%1/echo").arg(port);
    const QList<HttpInfo> got = send(worker, {hi}, false);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].networkError, int(QNetworkReply::ConnectionRefusedError));
    QCOMPARE(got[0].httpStatus, 0);
  }

  void downloadStreamsIntoFile_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("size");
    QTest::newRow("with length") << "/sized/300000" << 300000;
    // Without a length Qt still reports the finished body with its real size, which is what
    // completes the count.
    QTest::newRow("without length") << "/stream/200000" << 200000;
  }
  void downloadStreamsIntoFile() {
    QFETCH(QString, route);
    QFETCH(int, size);
    QHttpInterfacer worker;
    QSignalSpy progress(&worker, &QHttpInterfacer::sgn_transfer_progress);
    HttpInfo hi = request(route, 10);
    // The size in the name keeps the two rows from writing to the same file.
    const QString target = dir_.filePath(QString("dl_%1.bin").arg(size));
    const QString second = dir_.filePath("second.bin");
    hi.files = QStringList{target, second};
    const QList<HttpInfo> got = send(worker, {hi}, true);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].networkError, 0);
    QCOMPARE(got[0].doneFiles, QStringList{target});
    QVERIFY(got[0].currentFile.isEmpty());
    QCOMPARE(got[0].files, QStringList{second});  // one target per call
    QCOMPARE(got[0].progressTotal, size);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    QCOMPARE(data.size(), size);
    // The expected pattern is i % 251, so the byte at 4999 is 230. Its period does not divide the
    // usual power-of-two block sizes, so a shifted or repeated block is noticed. The cast is
    // needed because values above 127 are negative in a signed char.
    for (int i = 0; i < size; i += 4999) QCOMPARE(static_cast<unsigned char>(data[i]), i % 251);
    QVERIFY(progress.count() >= 1);
    const QList<QVariant> last = progress.last();
    QCOMPARE(last.at(0).toLongLong(), qlonglong(size));
    QCOMPARE(last.at(1).toLongLong(), qlonglong(size));
  }

  // Qt may report a finished body twice, as the last data comes and again as the reply ends
  // (seen on a busy machine): it is still one completed download. The second report is made
  // from inside the first, where the reply is still the sender.
  void aCompletionReportedTwiceCountsOnce() {
    QHttpInterfacer worker;
    QObject context;  // not the worker, whose sender stays the reply
    bool again = true;
    // A direct connection runs the lambda inside the emission, on the emitting thread. Queued, it
    // would run after the slot had returned, when the reply is no longer the sender.
    connect(
        &worker, &QHttpInterfacer::sgn_transfer_progress, &context,
        [&](qint64 received, qint64 total) {
          if (!again || received == 0 || received != total) return;
          // Cleared before the nested call, which emits the signal again; otherwise the lambda
          // would call itself without end.
          again = false;
          worker.onDownloadProgress(received, total);
        },
        Qt::DirectConnection);
    QSignalSpy progress(&worker, &QHttpInterfacer::sgn_transfer_progress);
    HttpInfo hi = request("/sized/1000", 10);
    hi.files = QStringList{dir_.filePath("twice.bin")};
    const QList<HttpInfo> got = send(worker, {hi}, true);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].networkError, 0);
    QVERIFY(!again);  // the completion was reported once more
    QVERIFY(progress.count() >= 2);
    // Adding the total at both reports would give 2000.
    QCOMPARE(got[0].progressTotal, 1000);
  }

  void downloadIntoUnwritablePathFails() {
    QHttpInterfacer worker;
    HttpInfo hi = request("/sized/1000", 10);
    // The folders in between do not exist, so opening the file fails although the server could
    // deliver it.
    hi.files = QStringList{dir_.filePath("no/such/folder/x.bin")};
    const QList<HttpInfo> got = send(worker, {hi}, true);
    QCOMPARE(got.size(), 1);
    QVERIFY(got[0].networkError != 0);
    QVERIFY(got[0].doneFiles.isEmpty());
    QVERIFY(got[0].errorString.contains("cannot write"));
  }

  // Even a call that cannot begin must report once; without a report send() would wait its full 20
  // seconds and return an empty list.
  void downloadWithoutTargetFails() {
    QHttpInterfacer worker;
    const QList<HttpInfo> got = send(worker, {request("/sized/10", 10)}, true);
    QCOMPARE(got.size(), 1);
    QVERIFY(got[0].networkError != 0);
  }

  void secondQueuedRequestReportsFirst() {
    QHttpInterfacer worker;
    // Slow enough that the second reply comes first on a loaded machine too.
    HttpInfo slow = request("/slow/5000", 12);
    // Type 13 marks the fast request and 12 the slow one; 13 arriving first shows that the second
    // does not wait for the first.
    HttpInfo fast = request("/echo", 13);
    const QList<HttpInfo> got = send(worker, {slow, fast}, false);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].type, 13);
    QCOMPARE(got[1].type, 12);
    QCOMPARE(got[1].response, QByteArray("slow"));
  }

  void hungServerEndsAtTheTimeout() {
    QHttpInterfacer worker;
    // Well below the 15 seconds send() waits, so the report has to come from the worker's own
    // limit.
    worker.setRequestTimeout(800);
    const QList<HttpInfo> got = send(worker, {request("/hang")}, false, 15000);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].networkError, int(QNetworkReply::OperationCanceledError));
    QCOMPARE(got[0].httpStatus, 0);
  }

  void destroyingDuringRequestWaitsForThread() {
    // A QPointer turns null when its object is deleted, so it can be checked after the worker is
    // gone.
    QPointer<QThread> thread;
    {
      auto worker = std::make_unique<QHttpInterfacer>();
      thread = worker->thread();
      QMetaObject::invokeMethod(
          worker.get(), [w = worker.get(), hi = request("/hang")] { w->post(hi); },
          Qt::QueuedConnection);
      // Gives the queued post() time to start; otherwise the worker could be destroyed before a
      // request is open.
      QTest::qWait(300);
    }  // the destructor aborts the waiting request and joins the thread
    QVERIFY(thread.isNull());
  }
};

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(HttpWorkerTest)
#include "HttpWorkerTest.moc"

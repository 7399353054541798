// The version-service client against the local fake HTTP server: the requests, the handlers
// of the three reply kinds, the launch timer, and that start-up sends nothing.
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "FakeServer.h"
#include "InstallTree.h"
#include "LogCapture.h"
#include "NetworkIdentity.h"
#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/VersionInfo.h"
#include "version.pb.h"

using pelmar::test::FakeServer;
using pelmar::test::LogCapture;

namespace {

// The hex text can stand in a URL path; a message with no field set serializes to nothing and
// gives an empty string.
QByteArray hexOf(const google::protobuf::MessageLite& m) {
  return QByteArray::fromStdString(m.SerializeAsString()).toHex();
}

// For "1.4.002" the package path becomes "pkg/1.4.002.zip". With errCode 0 the base part is not
// touched at all, so the reply carries no base field.
QByteArray lastVersionReply(const std::string& version, int errCode = 0) {
  protogo::GetVerResponse r;
  r.mutable_data()->set_version(version);
  r.mutable_data()->set_path("pkg/" + version + ".zip");
  if (errCode) r.mutable_base()->set_err_code(errCode);
  if (errCode) r.mutable_base()->set_err_msg("refused");
  return hexOf(r);
}

}  // namespace

// Each test that needs a window builds a fresh one with startWindow, calls it directly and then
// waits for the reply to pass through its handlers. Results are read from outside: exit codes in
// endings_, the starts that the fake program records in record_, the window's visibility, the
// captured log and versioninfo.ini. The server and its request log are shared by all tests, so
// counts of requests depend on the order of the slots and on who deletes the log.
class VersionServiceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeServer> server_;
  // Written by the fake server, one line per request; read back by requests().
  QString log_;
  // Declared before window_, so that on destruction the window goes before the folder it works in.
  std::unique_ptr<QTemporaryDir> dir_;
  QString appDir_;
  QString record_;
  // Exit codes handed to the endProcess seam, in order; an empty list means the updater has not
  // tried to end.
  QList<int> endings_;
  std::unique_ptr<Update_Pelmar> window_;

  // An installation of 1.4.001 without a storage account whose version service answers every
  // request at `serviceUrl`. Start-up finds nothing to start, so the window stays (error page);
  // the program is put in place afterwards.
  void startWindow(const QString& serviceUrl) {
    // The old window must go before its folder is deleted and before the seams it runs with are
    // changed.
    window_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Symbolic links are resolved because the path is later compared as text with the one the
    // started program recorded.
    appDir_ = QDir(dir_->path()).canonicalPath() + "/Update1.4.001";
    record_ = dir_->path() + "/started.txt";
    QVERIFY(QDir().mkpath(appDir_));
    pelmar::test::writeUpdateConfig(appDir_, "1.4.001", serviceUrl);
    endings_.clear();
    UpdaterSeams& seams = updaterSeams();
    seams.appDir = appDir_;
    // Recording the code instead of exiting lets the test process live on. The lambda holds
    // `this`, so cleanupTestCase has to take it out again.
    seams.endProcess = [this](int code) { endings_ << code; };
    // Short enough for the time-out test to wait for the launch timer to run out.
    seams.launchTimeoutMs = 300;
    window_ = std::make_unique<Update_Pelmar>(qApp, UpdateParam{{}, {}, {"quorvx://3"}});
    QVERIFY(endings_.isEmpty());
    // Hidden here so that a visible window later can only mean that the reply handling showed it.
    window_->hide();
    QVERIFY(pelmar::test::writeFakeProgram(appDir_ + "/1.4.001/PelMar", record_));
  }

  // The updater appends its own endpoint, so a request goes to
  // .../canned/<hex>/management/getlastver; an empty hex leaves that path segment empty.
  QString canned(const QByteArray& hex) const { return server_->baseUrl() + "/canned/" + hex; }

  // Builds a new reader per call, so the value is looked up after the action under test and not
  // kept from before it.
  QString value(const QString& key) const {
    return pelmar::VersionInfoFile(appDir_ + "/versioninfo.ini", "PelMar").value(key);
  }

  // A missing log counts as no requests, because tests delete the file and the next request brings
  // it back.
  QStringList requests() const {
    if (!QFile::exists(log_)) return {};
    return pelmar::test::fileText(log_).split('\n', Qt::SkipEmptyParts);
  }

 private slots:
  void initTestCase() {
    // Must come before the first window, whose requests travel through queued signals.
    registerHttpInfoMetaType();
    // The process id keeps the logs of test runs going on at the same time apart.
    log_ = QDir::tempPath() +
           QString("/version_service_%1.log").arg(QCoreApplication::applicationPid());
    QFile::remove(log_);
    server_ = std::make_unique<FakeServer>("http_fake.py", QStringList{"--log", log_});
    QVERIFY2(server_->started(), qPrintable(server_->errorText()));
  }

  // Qt Test runs the slots in the order of declaration. This one does not clear the log, so it has
  // to stay ahead of the tests that send requests.
  void startUpSendsNothing() {
    startWindow(server_->baseUrl() + "/echo");
    // Gives a delayed request time to arrive before the log is found empty.
    QTest::qWait(500);
    QVERIFY2(requests().isEmpty(), qPrintable(requests().join(" | ")));
  }

  // Checks the requests as signals first and as arrivals at the server afterwards. The three calls
  // emit at once, so the spy needs no waiting, while the server's log does.
  void requestBodiesAreTheSerializedMessages() {
    startWindow(server_->baseUrl() + "/status/500");
    QSignalSpy posts(window_.get(), &Update_Pelmar::httpPostSignal);
    window_->getLastVersion(false);
    window_->getLastVersion(true);
    window_->versionNotify("1.4.002", false);
    QCOMPARE(posts.count(), 3);
    const HttpInfo a = posts.at(0).at(0).value<HttpInfo>();
    // Type 12 marks the version query and 13 the version report; the type comes back with the
    // reply and tells the two apart.
    QCOMPARE(a.type, 12);
    QCOMPARE(a.url, server_->baseUrl() + "/status/500/management/getlastver");
    QCOMPARE(a.body.toHex(), QByteArray("0802"));
    QCOMPARE(a.knownHeaders.value(QNetworkRequest::ContentTypeHeader), QString("text/plain"));
    // The flag adds two bytes to the body of the first call; false is the default value and is
    // left out.
    QCOMPARE(posts.at(1).at(0).value<HttpInfo>().body.toHex(), QByteArray("08021001"));
    const HttpInfo n = posts.at(2).at(0).value<HttpInfo>();
    QCOMPARE(n.type, 13);
    QCOMPARE(n.url, server_->baseUrl() + "/status/500/management/vernotify");
    protogo::VerNotifyRequest notify;
    QVERIFY(notify.ParseFromArray(n.body.constData(), n.body.size()));
    // The machine text joins the first IPv4 address and the first hardware address, each with a
    // leading "&".
    QCOMPARE(QString::fromStdString(notify.machine()),
             "&" + window_->getIpv4List().first() + "&" + window_->getMacList().first());
    QCOMPARE(notify.pkg_type(), 2);
    QCOMPARE(notify.version(), std::string("1.4.002"));
    QCOMPARE(notify.res(), std::string("0"));
    // The count includes earlier tests, which holds because startUpSendsNothing left the log
    // empty. Three requests fail but only two endings follow: a failed report ends nothing.
    QTRY_COMPARE(requests().size(), 3);
    // Both failed asks start the current version.
    QTRY_COMPARE(endings_, (QList<int>{0, 0}));
  }

  void lastVersionRepliesTable_data() {
    QTest::addColumn<QString>("url");  // "" : canned reply in `reply`
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("bin");
    QTest::addColumn<QString>("recorded");    // last_failed_version before the reply
    QTest::addColumn<int>("startsExpected");  // 0 none (window shown), 1 child, 2 detached
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("requestsExpected");
    QTest::newRow("network error") << "/status/404" << QByteArray() << true << "1.4.001" << 1
                                   << "get last version error! errcode:" << 1;
    // The bytes never complete a protobuf tag, so parsing itself fails, unlike the empty body
    // below.
    QTest::newRow("does not parse")
        << "" << QByteArray("ffffff") << true << "1.4.001" << 1 << "reply does not parse" << 1;
    QTest::newRow("service error") << "" << lastVersionReply("1.4.002", 5) << true << "1.4.001" << 1
                                   << "get last version error! base().errcode:5" << 1;
    // Zero bytes are a valid protobuf message with default values: parsing succeeds, the version
    // is "" and the format check rejects it.
    QTest::newRow("empty body is a format error")
        << "" << QByteArray() << true << "1.4.001" << 2 << "format of last version error!" << 1;
    QTest::newRow("two fields") << "" << lastVersionReply("1.2") << true << "1.4.001" << 2
                                << "format of last version error!" << 1;
    // Versions name folders: ".." would pass three fields and point outside the installation.
    QTest::newRow("version '..' with no installed version")
        << "" << lastVersionReply("..") << true << "" << 2 << "format of last version error!" << 1;
    QTest::newRow("version with a separator") << "" << lastVersionReply("1.4./x") << true << "" << 2
                                              << "format of last version error!" << 1;
    // A version carries no release marker, neither one nor two of them.
    for (const char* named : {"1.4.003i", "1.4.003r", "1.4.003ir", "1.4.003ri"}) {
      QTest::newRow(qPrintable(QString("version with markers %1").arg(named)))
          << "" << lastVersionReply(named) << true << "1.4.001" << 2
          << "format of last version error!" << 1;
    }
    QTest::newRow("newer shows the window")
        << "" << lastVersionReply("1.4.002") << true << "1.4.001" << 0
        << "get last version successful.path: pkg/1.4.002.zip-version: 1.4.002" << 1;
    // Compared as text, the strings first differ at the third character, and '1' sorts before '9'.
    QTest::newRow("text order: 1.10.0 is not newer than 1.9.0")
        << "" << lastVersionReply("1.10.0") << true << "1.9.0" << 2
        << "there is no new version need to download." << 1;
    // With `bin` false and the same first two fields as the recorded version, a second request
    // follows, hence two requests.
    QTest::newRow("same series asks for the package once more")
        << "" << lastVersionReply("1.2.3") << false << "1.2.3" << 2 << "get_last_versionzipFile"
        << 2;
    // The first two fields are joined without a dot: "1" + "12" and "11" + "2" both give "112", so
    // the two count as one series.
    QTest::newRow("joined series 112 both ways") << "" << lastVersionReply("1.12.0") << false
                                                 << "11.2.0" << 2 << "get_last_versionzipFile" << 2;
    // Here the joined fields are "13" and "14", so no second request is made.
    QTest::newRow("other series starts the current version")
        << "" << lastVersionReply("1.3.0") << false << "1.4.001" << 2
        << "there is no new version need to download." << 1;
  }

  void lastVersionRepliesTable() {
    QFETCH(QString, url);
    QFETCH(QByteArray, reply);
    QFETCH(bool, bin);
    QFETCH(QString, recorded);
    QFETCH(int, startsExpected);
    QFETCH(QString, logLine);
    QFETCH(int, requestsExpected);
    startWindow(url.isEmpty() ? canned(reply) : server_->baseUrl() + url);
    // Written before the ask, since the version in the reply is compared with this entry.
    pelmar::VersionInfoFile(appDir_ + "/versioninfo.ini", "PelMar")
        .setValue("last_failed_version", recorded);
    // Drops the requests of earlier rows, so that requestsExpected counts this row alone.
    QFile::remove(log_);
    LogCapture capture;
    window_->getLastVersion(bin);
    // Only 0 is told apart here; rows with 1 and 2 go through the same checks.
    if (startsExpected == 0) {
      QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 10000);
      // Leaves time for an ending that would wrongly follow the shown window.
      QTest::qWait(200);
      QVERIFY(endings_.isEmpty());
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(!endings_.isEmpty(), 10000);
      QCOMPARE(endings_, QList<int>{0});
      // Exactly one start: the installed version's program, run in the installation folder with
      // the original argument.
      QCOMPARE(pelmar::test::recordedStarts(record_),
               (QStringList{"path=" + appDir_ + "/1.4.001/PelMar", "cwd=" + appDir_,
                            "arg=quorvx://3", "end"}));
    }
    // The rows do not name a severity, so either level will do.
    QVERIFY2(capture.contains(google::GLOG_INFO, logLine.toStdString()) ||
                 capture.contains(google::GLOG_ERROR, logLine.toStdString()),
             qPrintable(logLine));
    QCOMPARE(requests().size(), requestsExpected);
  }

  // Neither an accepted nor a refused report may end the updater or show its window; the log line
  // is the only visible effect.
  void versionReportsAreOnlyLogged() {
    protogo::VerNotifyResponse ok;
    protogo::VerNotifyResponse refused;
    refused.mutable_base()->set_err_code(7);
    for (const auto& [hex, line] :
         {std::pair<QByteArray, std::string>{hexOf(ok), "VERSION_NOTIFY successful !"},
          {hexOf(refused), "VERSION_NOTIFY error! base().errcode:7"}}) {
      startWindow(canned(hex));
      LogCapture capture;
      window_->versionNotify("1.4.002", true);
      QTRY_VERIFY(capture.contains(google::GLOG_INFO, line) ||
                  capture.contains(google::GLOG_ERROR, line));
      // The log line may come before an ending, so the checks wait a little longer.
      QTest::qWait(100);
      QVERIFY(endings_.isEmpty());
      QVERIFY(!window_->isVisible());
    }
  }

  // A newer version found by the service, downloaded by the worker and started; when the
  // launch timer runs out it is recorded as failed and the current version is started again.
  void aStartedNewVersionThatTimesOutIsRecordedAsFailed() {
    startWindow(canned(lastVersionReply("1.4.002")));
    window_->getLastVersion(true);
    QTRY_VERIFY(window_->isVisible());
    QCOMPARE(window_->latestVersion(), QString("1.4.002"));
    // Stands in for the download: the package is put where the updater looks for it, and the
    // finished reply is made by hand below.
    pelmar::test::writeReleasePackage(appDir_ + "/1.4.002.zip", "1.4.002", record_);
    window_->setDownloadKind(1);
    LogCapture capture;
    HttpInfo done;
    // Type 10 marks a finished download; networkError stays 0, which means success.
    done.type = 10;
    window_->OnPostReceived(done);
    QVERIFY(!window_->isVisible());
    QVERIFY(capture.contains(google::GLOG_INFO, "launched new server.exe."));
    QVERIFY(QFileInfo(appDir_ + "/1.4.002/PelMar").isExecutable());
    // Nothing has ended yet, so the ending awaited next comes from the launch timer.
    QVERIFY(endings_.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!endings_.isEmpty(), 10000);
    QVERIFY(capture.contains(google::GLOG_ERROR, "new version[1.4.002]update failed!"));
    QCOMPARE(value("last_failed_version"), QString("1.4.002"));
  }

  void downloadResults_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("networkError");
    QTest::addColumn<bool>("withPackage");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("reported");  // a version report with res "0" was sent
    // The package is there, yet the network error alone must stop the update.
    QTest::newRow("network error") << 1 << 203 << true << "download pkg file! errcode:203" << false;
    QTest::newRow("package missing")
        << 1 << 0 << false << "unzip downloadPelMarpacket failed!" << false;
    // The archive unpacks but holds no PelMar, so the failure comes at the launch, and this is the
    // one row that sends a report.
    QTest::newRow("package without its program")
        << 1 << 0 << true << "launch newPelMarfailed." << true;
    QTest::newRow("unknown download kind") << 7 << 0 << true << "unknown error." << false;
  }

  void downloadResults() {
    QFETCH(int, kind);
    QFETCH(int, networkError);
    QFETCH(bool, withPackage);
    QFETCH(QString, logLine);
    QFETCH(bool, reported);
    startWindow(canned(lastVersionReply("1.4.002")));
    // The download handler needs a known latest version, so the query has to finish first.
    window_->getLastVersion(true);
    QTRY_VERIFY(window_->isVisible());
    if (withPackage) {
      pelmar::test::ZipBuilder zip;  // 1.4.002/ without its program
      zip.dir("1.4.002/").file("1.4.002/readme.md", "x");
      QVERIFY(zip.write(appDir_ + "/1.4.002.zip"));
    }
    window_->setDownloadKind(kind);
    // Created after the version query, so it counts only what the download handler sends.
    QSignalSpy posts(window_.get(), &Update_Pelmar::httpPostSignal);
    LogCapture capture;
    HttpInfo done;
    done.type = 10;
    done.networkError = networkError;
    done.errorString = "failed";
    window_->OnPostReceived(done);
    QVERIFY(!window_->isVisible());
    QVERIFY2(capture.contains(google::GLOG_ERROR, logLine.toStdString()) ||
                 capture.contains(google::GLOG_INFO, logLine.toStdString()),
             qPrintable(logLine));
    // An unknown kind hides the window but ends nothing; the other rows end with 0.
    QCOMPARE(endings_, kind == 7 ? QList<int>{} : QList<int>{0});
    QCOMPARE(posts.count(), reported ? 1 : 0);
    if (reported) QCOMPARE(value("last_failed_version"), QString("1.4.002"));
  }

  void addressListsKeepTheirFallbacks() {
    QCOMPARE(ipv4ListFrom({QHostAddress("127.0.0.1"), QHostAddress("::1"), QHostAddress("0.0.0.0"),
                           QHostAddress("10.0.0.5"), QHostAddress("192.0.2.7")}),
             (QStringList{"10.0.0.5", "192.0.2.7"}));
    // The result looks like the first input but is the fallback: both addresses were filtered out.
    QCOMPARE(ipv4ListFrom({QHostAddress("127.0.0.1"), QHostAddress("fe80::1")}),
             QStringList{"127.0.0.1"});
    // Dropped are lo as loopback, vmnet8 by its name and eth1 for being down; tun0 is up and stays
    // with its empty address.
    QCOMPARE(macListFrom({{"lo", "00:00:00:00:00:00", true, true},
                          {"vmware network adapter vmnet8", "00:50:56:C0:00:08", true, false},
                          {"eth1", "00:11:22:33:44:66", false, false},
                          {"eth0", "00:11:22:33:44:55", true, false},
                          {"tun0", "", true, false}}),
             (QStringList{"00:11:22:33:44:55", ""}));
    QCOMPARE(macListFrom({{"lo", "", true, true}}), QStringList{"00:00:00:00:00:00"});
  }

  void cleanupTestCase() {
    // The window goes first, while the seams it may still call are in place; then the lambda
    // holding `this` is dropped.
    window_.reset();
    updaterSeams() = UpdaterSeams{};
    QFile::remove(log_);
  }
};

// QTEST_MAIN creates the application object that startWindow passes on as qApp.
QTEST_MAIN(VersionServiceTest)
#include "VersionServiceTest.moc"

// The account service's request form and reply reading against a local HTTPS fake.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "FakeServer.h"
#include "ServiceConfig.h"
#include "ServiceRequest.h"

using pelmar::test::FakeServer;

// Posts multipart forms over HTTPS to a scripted fake server and checks both ends: the request as
// the server logged it and the reply as readServiceReply returns it. initTestCase starts the one
// server that most tests share and adds its CA to the process-wide TLS defaults, so it has to run
// before the first request. A test posts, waits for the reply to finish and then looks at the last
// log entry. The log grows from test to test, so that entry belongs to a test only right after its
// own request. The tests of id splitting and of service.ini need no server.
class ServiceRequestTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Declared after dir_, so it is destroyed first: the server goes before the folder that holds
  // its script, log and TLS files.
  std::unique_ptr<FakeServer> server_;
  QString log_;

  // Reads the whole log again at each call, one JSON object per line. A log that cannot be opened
  // gives an empty list, on which last() must not be called.
  QList<QJsonObject> logEntries() const {
    QList<QJsonObject> out;
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.trimmed().isEmpty()) out.append(QJsonDocument::fromJson(line).object());
    return out;
  }

  // Posts and waits for the reply to finish.
  static ServiceReply postAndWait(const QString& base, const QString& path,
                                  const QList<ServiceField>& fields, int timeoutMs = 20000) {
    // The manager lives only as long as this call, so the reply is read into a value before
    // returning.
    QNetworkAccessManager manager;
    QNetworkReply* reply = postServiceForm(&manager, base, path, fields, timeoutMs);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished would emit no further signal, and the wait would run its
    // full length. The extra 10 seconds let the request's own timeout strike first: with 700 ms
    // the wait allows 10,700 ms.
    if (!reply->isFinished()) finished.wait(timeoutMs + 10000);
    ServiceReply out = readServiceReply(reply);
    reply->deleteLater();
    return out;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    log_ = dir_.filePath("requests.jsonl");
    const QString script = dir_.filePath("script.json");
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    // Each endpoint gets the answer one test needs: a code with two "=" signs, a code that is a
    // number, a refusal with status 201, and a request left hanging.
    s.write(
        "{\"getQrcode\": [{\"status\": 200, \"json\": {\"code\": \"https://x/?id=ABC123=tail\"}}], "
        "\"login\": [{\"status\": 200, \"json\": {\"code\": 7, \"username\": \"小明\"}}], "
        "\"getSmsCode\": [{\"status\": 201, \"json\": {\"code\": \"手机号错误\"}}], \"register\": "
        "[{\"hang\": true}]}");
    // Closing flushes the script to disk before the server is given its path.
    s.close();
    server_ = std::make_unique<FakeServer>(
        "account_fake.py",
        QStringList{"--tls-dir", dir_.filePath("tls"), "--script", script, "--log", log_});
    QVERIFY2(server_->started(), qPrintable(server_->errorText()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The fake's CA is added to the existing ones and set as the default, so the managers that
    // later tests create accept its certificate.
    tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromPath(server_->value("CA")));
    QSslConfiguration::setDefaultConfiguration(tls);
  }

  void partsInTableOrderWithTheirHeaders() {
    const ServiceReply r = postAndWait(server_->baseUrl("https") + "/", "getQrcode",
                                       {{"id", "PELMAR123"}, {"mac", "00-11-22-33-44-55"}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.code, QString("https://x/?id=ABC123=tail"));
    // The id is the piece between the first and the second "=", so "=tail" is dropped.
    QCOMPARE(qrcodeIdFromCode(r.code), QString("ABC123"));
    const QJsonObject last = logEntries().last();
    QCOMPARE(last.value("path").toString(), QString("/getQrcode"));
    QCOMPARE(last.value("user_agent").toString(), QString(serviceUserAgent));
    QVERIFY(last.value("content_type").toString().startsWith("multipart/form-data; boundary="));
    const QJsonArray parts = last.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    const char* names[] = {"id", "mac"};
    const char* values[] = {"PELMAR123", "00-11-22-33-44-55"};
    for (int i = 0; i < 2; ++i) {
      const QJsonObject p = parts.at(i).toObject();
      QCOMPARE(p.value("name").toString(), QString(names[i]));
      QCOMPARE(p.value("value").toString(), QString(values[i]));
      // Exactly two headers, the type before the disposition; both the count and the order are
      // part of the check.
      const QJsonArray headers = p.value("headers").toArray();
      QCOMPARE(headers.size(), 2);
      QCOMPARE(headers.at(0).toString(), QString("Content-Type: text/plain"));
      QCOMPARE(headers.at(1).toString(),
               QString("Content-Disposition: form-data; name=\"%1\"").arg(names[i]));
    }
  }

  // A file goes as the last part, after the text fields, with its own type and file name; a
  // file that cannot be read sends nothing.
  void aFileTravelsAsTheLastPart() {
    const QString picture = dir_.filePath("side.png");
    QFile f(picture);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    QNetworkAccessManager manager;
    const QString base = server_->baseUrl("https") + "/";
    // The missing file shows up as a null reply, so a caller has to test the pointer before using
    // it.
    QCOMPARE(postServiceForm(
                 &manager, base, "upload_image", {{"id", "Q1"}},
                 ServiceFile{"image", "testfile.png", "image/png", dir_.filePath("missing.png")}),
             static_cast<QNetworkReply*>(nullptr));
    QNetworkReply* reply =
        postServiceForm(&manager, base, "upload_image", {{"id", "Q1"}, {"direction", "side"}},
                        ServiceFile{"image", "testfile.png", "image/png", picture});
    QVERIFY(reply != nullptr);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) QVERIFY(finished.wait(30000));
    reply->deleteLater();
    const QJsonObject last = logEntries().last();
    QCOMPARE(last.value("path").toString(), QString("/upload_image"));
    const QJsonArray parts = last.value("parts").toArray();
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(1).toObject().value("value").toString(), QString("side"));
    const QJsonObject file = parts.at(2).toObject();
    QCOMPARE(file.value("name").toString(), QString("image"));
    QCOMPARE(file.value("filename").toString(), QString("testfile.png"));
    // The ten bytes "0123456789" written above; the content is not looked at as a picture.
    QCOMPARE(file.value("size").toInt(), 10);
    const QJsonArray headers = file.value("headers").toArray();
    QCOMPARE(headers.at(0).toString(), QString("Content-Type: image/png"));
    // Compared character for character: no space before filename, and a semicolon at the end,
    // unlike the text parts.
    QCOMPARE(headers.at(1).toString(),
             QString("Content-Disposition: form-data; name=\"image\";filename=\"testfile.png\";"));
  }

  void chineseNameTravelsAsUtf8AndNumberCodeReadsEmpty() {
    const ServiceReply r = postAndWait(server_->baseUrl("https") + "/", "login",
                                       {{"id", "q"},
                                        {"user_name", "小明"},
                                        {"user_passwd", ""},
                                        {"login_type", "passWord"},
                                        {"mac", ""}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.code, QString());  // a number, not a string
    QCOMPARE(r.username, QString("小明"));
    const QJsonArray parts = logEntries().last().value("parts").toArray();
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts.at(1).toObject().value("value").toString(), QString("小明"));
    QCOMPARE(parts.at(1).toObject().value("size").toInt(), 6);  // two 3-byte UTF-8 characters
    QCOMPARE(parts.at(2).toObject().value("size").toInt(), 0);  // empty value, part still sent
  }

  // The code field has two uses: with status 200 it carries the result, with 201 the reason for
  // the refusal.
  void refusalCarriesTheReason() {
    const ServiceReply r =
        postAndWait(server_->baseUrl("https") + "/", "getSmsCode", {{"id", "q"}});
    QCOMPARE(r.status, 201);
    QCOMPARE(r.code, QString("手机号错误"));
  }

  // Base and path are joined as they are, so "/api" and "message" give "/apimessage". This is why
  // the other tests add "/" to the base themselves.
  void baseWithoutSlashRunsTogether() {
    postAndWait(server_->baseUrl("https") + "/api", "message", {{"id", "x"}});
    QCOMPARE(logEntries().last().value("path").toString(), QString("/apimessage"));
  }

  // Status 0 stands for a request that ended without an HTTP answer, here cut off after 700 ms.
  void serverThatNeverAnswersEndsAtTheTimeout() {
    const ServiceReply r =
        postAndWait(server_->baseUrl("https") + "/", "register", {{"id", "q"}}, 700);
    QCOMPARE(r.status, 0);
  }

  // This second server has its own TLS folder, and its CA is not added to the defaults, so the
  // connection fails before any reply: status 0 and an empty body.
  void untrustedCertificateFails() {
    FakeServer untrusted("account_fake.py",
                         QStringList{"--tls-dir", dir_.filePath("bad"), "--untrusted"});
    QVERIFY2(untrusted.started(), qPrintable(untrusted.errorText()));
    const ServiceReply r =
        postAndWait(untrusted.baseUrl("https") + "/", "getQrcode", {{"id", "x"}});
    QCOMPARE(r.status, 0);
    QVERIFY(r.body.isEmpty());
  }

  // The second piece between "=" signs is the id, whether or not another "=" follows; text without
  // "=" gives an empty id, not the whole text.
  void qrcodeIdSplitting_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("id");
    QTest::newRow("one =") << "url?id=XYZ"
                           << "XYZ";
    QTest::newRow("two =") << "a=b=c"
                           << "b";
    QTest::newRow("none") << "abc"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
  }
  void qrcodeIdSplitting() {
    QFETCH(QString, code);
    QFETCH(QString, id);
    QCOMPARE(qrcodeIdFromCode(code), id);
  }

  void configurationFromServiceIni() {
    QFile ini(dir_.filePath("service.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[service]\nbase_url=https://svc.example/\nclient_access_code=ABCDEFGHI\n"
        "online_test_host=probe.example\ndevice_route_target=203.0.113.1\n");
    ini.close();
    const ServiceConfig c = readServiceConfig(dir_.path());
    QCOMPARE(c.baseUrl, QString("https://svc.example/"));
    QCOMPARE(c.clientAccessCode, QString("ABCDEFGHI"));
    QCOMPARE(c.onlineTestHost, QString("probe.example"));
    QCOMPARE(c.deviceRouteTarget, QString("203.0.113.1"));
    // A folder without service.ini is no error: the settings come back empty.
    const ServiceConfig none = readServiceConfig(dir_.filePath("nowhere"));
    QVERIFY(none.baseUrl.isEmpty() && none.clientAccessCode.isEmpty());
  }
};

// No widgets are used, so a core application is enough; it supplies the event loop that the
// network replies need.
QTEST_GUILESS_MAIN(ServiceRequestTest)
#include "ServiceRequestTest.moc"

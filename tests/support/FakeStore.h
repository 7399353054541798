#pragma once
// A local fake of the object-storage service for tests (tests/fakes/fake_store.py), started
// and stopped by this object, with its own throw-away certificate authority.
//
//   pelmar::test::FakeStore store;                 // http and https on 127.0.0.1
//   ASSERT_TRUE(store.running()) << store.failure().toStdString();
//   store.putObject("PELMAR/testEnvironment/1.4.001r/1.4.001.zip", bytes);
//   store.trustCertificate();                      // its CA joins the default SSL configuration
//   pelmar::ObjectStoreClient client(store.config());          // https endpoint, key pair, bucket
//   store.writeStorageIni(updaterDir + "/storage.ini");         // for a program under test
//   store.setObjectBehaviour(key, pelmar::test::FakeStore::cutAfter(1000));
//   for (const auto& r : store.requests()) ...     // the request log
//
// The constructor also makes sure a QCoreApplication exists (the client needs one). Each store
// has its own CA, so a store whose certificate was never trusted shows a refused peer. Plain
// http is for programs under test that cannot be handed a CA; the client accepts it only on
// loopback. Needs python3 and openssl on the PATH.
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include "pelmar/StorageConfig.h"

namespace pelmar::test {

// Creates the process's QCoreApplication when there is none yet (kept until exit).
void ensureCoreApplication();

struct FakeRequest {
  QString scheme;  // "http" or "https"
  QString method;
  QString target;  // path and query as sent
  QMap<QString, QString> headers;
  int status = 0;
  QString code;  // error code of the reply, empty on success
  QString requestId;
};

class FakeStore {
 public:
  struct Options {
    bool https = true;
    QString bucket = QStringLiteral("software-update-bucket");
    QString accessKeyId = QStringLiteral("LTAI-test-key");
    QString accessKeySecret;  // empty: a random secret per store
    int defaultMaxKeys = 100;
  };

  FakeStore();
  explicit FakeStore(Options options);
  ~FakeStore();
  FakeStore(const FakeStore&) = delete;
  FakeStore& operator=(const FakeStore&) = delete;

  bool running() const { return httpPort_ > 0; }
  QString failure() const { return failure_; }  // why it is not running

  // The folder tree served as the bucket; object keys are paths below it.
  QString root() const;
  bool putObject(const QString& key, const QByteArray& data) const;
  bool putFile(const QString& key, const QString& sourcePath) const;
  bool removeObject(const QString& key) const;

  QString httpEndpoint() const;   // "http://127.0.0.1:<port>"
  QString httpsEndpoint() const;  // "https://127.0.0.1:<port>", empty without https
  const Options& options() const { return options_; }
  // Endpoint (https when available), bucket and key pair of this store.
  StorageConfig config(bool https = true) const;
  bool writeStorageIni(const QString& path, bool https = true) const;

  QString caCertificatePath() const;
  // Adds this store's CA to QSslConfiguration::defaultConfiguration() of the process.
  bool trustCertificate() const;

  // Reply behaviours (see fake_store.py): per object key, and per listing prefix ("*": any).
  static QJsonObject slow(int chunkBytes, int delayMs);
  static QJsonObject cutAfter(qint64 bytes);
  static QJsonObject stallAfter(qint64 bytes, int seconds = 30);
  static QJsonObject noLength();
  static QJsonObject errorReply(int status, const QString& code, const QString& message);
  static QJsonObject repeatMarker();
  static QJsonObject keyPages();  // pages by keys: a common prefix may come on two pages
  // A listing that shows these common prefixes too (names no folder of root() can have).
  static QJsonObject extraPrefixes(const QStringList& prefixes);
  bool setObjectBehaviour(const QString& key, const QJsonObject& behaviour);
  bool setListingBehaviour(const QString& prefix, const QJsonObject& behaviour);
  bool clearBehaviours();  // also back to NextMarkerAlways paging and the default id header

  // How truncated listings name the next page: NextMarker always, or exactly as S3 (only when
  // a delimiter is given; a client listing without one goes on from the page's last key).
  enum class Paging { NextMarkerAlways, S3 };
  bool setPaging(Paging paging);
  // The header that carries each reply's request id: "x-oss-request-id" (the default), or
  // "x-amz-request-id" as S3-compatible servers send it.
  bool setRequestIdHeader(const QString& name);

  QVector<FakeRequest> requests() const;
  QByteArray requestLogText() const;
  bool clearRequestLog() const;

 private:
  bool makeCertificates();
  bool writeControl() const;

  Options options_;
  QTemporaryDir dir_;
  QProcess process_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  QString failure_;
  QJsonObject objectBehaviours_;
  QJsonObject listingBehaviours_;
  Paging paging_ = Paging::NextMarkerAlways;
  QString requestIdHeader_ = QStringLiteral("x-oss-request-id");
};

}  // namespace pelmar::test

/*
 * Sets up a throw-away object store in a temporary folder and runs it as a Python child process.
 * The constructor makes the certificates, writes the behaviour file and the configuration, starts
 * the child and reads its ports; a failure at any step leaves the ports at 0 and a reason in
 * failure_. From then on the two sides talk through files: objects lie below the bucket folder,
 * behaviours go out in control.json and requests come back in requests.log. Closing the child's
 * standard input ends it.
 */
#include "FakeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUuid>

#include <cstdlib>

namespace pelmar::test {
namespace {

// Limits each single wait, not the whole start: every openssl run and every wait for output gets
// its own 20 seconds.
constexpr int kStartTimeoutMs = 20000;

// PELMAR_SOURCE_DIR, when set and not empty, overrides the folder compiled in. The function stays
// in the unnamed namespace because FakeServer.h declares a fakesDir() in pelmar::test; including
// that header here would make the calls ambiguous.
QString fakesDir() {
  const char* env = std::getenv("PELMAR_SOURCE_DIR");
  if (env && *env) return QString::fromLocal8Bit(env) + QStringLiteral("/tests/fakes");
  return QStringLiteral(PELMAR_FAKES_DIR);
}

// Succeeds only on a normal exit with code 0 in time. Both output channels are merged so that the
// tool's own message ends up in the failure text.
bool runTool(const QString& program, const QStringList& args, const QString& workDir,
             QString* failure) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(kStartTimeoutMs) || p.exitStatus() != QProcess::NormalExit ||
      p.exitCode() != 0) {
    *failure = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()) +
               p.errorString();
    return false;
  }
  return true;
}

// Creates missing parent folders first, since object keys contain slashes. QSaveFile writes to a
// temporary file and renames it on commit, so a reader sees the old content or the new one, never
// half of it.
bool writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(data);
  return f.commit();
}

}  // namespace

// An application that already exists is kept. QCoreApplication holds on to argc and argv by
// reference, so they are static, and the object is never deleted.
void ensureCoreApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "pelmar_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

FakeStore::FakeStore() : FakeStore(Options()) {}

FakeStore::FakeStore(Options options) : options_(std::move(options)) {
  ensureCoreApplication();
  // The random secret is 32 hex digits plus "Zq", so 34 characters, and differs from store to
  // store.
  if (options_.accessKeySecret.isEmpty())
    options_.accessKeySecret = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("Zq");
  if (!dir_.isValid()) {
    failure_ = QStringLiteral("no temporary folder");
    return;
  }
  QDir(dir_.path()).mkpath(QStringLiteral("bucket"));
  if (options_.https && !makeCertificates()) return;
  // Written before the child starts, so the file named in the configuration already exists.
  if (!writeControl()) {
    failure_ = QStringLiteral("cannot write the behaviour file");
    return;
  }

  QJsonObject cfg{{"root", root()},
                  {"bucket", options_.bucket},
                  {"access_key_id", options_.accessKeyId},
                  {"access_key_secret", options_.accessKeySecret},
                  {"default_max_keys", options_.defaultMaxKeys},
                  {"log", dir_.filePath(QStringLiteral("requests.log"))},
                  {"control", dir_.filePath(QStringLiteral("control.json"))}};
  if (options_.https) {
    cfg.insert("https", QJsonObject{{"cert", dir_.filePath(QStringLiteral("server.pem"))},
                                    {"key", dir_.filePath(QStringLiteral("server.key"))}});
  }
  const QString cfgPath = dir_.filePath(QStringLiteral("fake_store.json"));
  QFile::remove(cfgPath);
  // The configuration holds the secret key, so only the owner may read or write it.
  if (!writeFile(cfgPath, QJsonDocument(cfg).toJson()) ||
      !QFile::setPermissions(cfgPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    failure_ = QStringLiteral("cannot write the store configuration");
    return;
  }

  process_.setProcessChannelMode(QProcess::SeparateChannels);
  // To a file, so that a chatty fake can never block on a full pipe.
  const QString errPath = dir_.filePath(QStringLiteral("fake_store.stderr"));
  process_.setStandardErrorFile(errPath);
  process_.start(QStringLiteral("python3"),
                 {fakesDir() + QStringLiteral("/fake_store.py"), cfgPath});
  if (!process_.waitForStarted(kStartTimeoutMs)) {
    failure_ = QStringLiteral("python3 does not start: ") + process_.errorString();
    return;
  }
  QByteArray line;
  // Output may come in pieces, so they are joined until a line end arrives. The loop also ends
  // when a wait times out or the child exits.
  while (!line.contains('\n') && process_.waitForReadyRead(kStartTimeoutMs))
    line += process_.readAllStandardOutput();
  // Anything but the ready line counts as a failed start. The child is stopped first, then its
  // error file is read to explain why.
  if (!line.startsWith("READY ")) {
    process_.kill();
    process_.waitForFinished(kStartTimeoutMs);
    QFile err(errPath);
    err.open(QIODevice::ReadOnly);
    failure_ = QStringLiteral("the fake store did not start: ") + QString::fromUtf8(line) +
               QString::fromUtf8(err.readAll());
    return;
  }
  // Skips the six characters of "READY ", leaving a JSON object with the ports. A port that is not
  // in it becomes 0, which for https means there is no https endpoint.
  const QJsonObject ports = QJsonDocument::fromJson(line.mid(6).trimmed()).object();
  httpsPort_ = ports.value("https").toInt();
  httpPort_ = ports.value("http").toInt();
}

// Members are destroyed in reverse order, so dir_, declared before process_, is deleted only after
// the child has ended.
FakeStore::~FakeStore() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();  // the fake ends when its standard input closes
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

// Three openssl runs: a self-signed CA, a server key with its signing request, and the server
// certificate signed by that CA. The file names are relative because runTool() works in the
// store's folder. The certificates last two days.
bool FakeStore::makeCertificates() {
  const QString d = dir_.path();
  // Shared by both key-making runs. "-nodes" leaves the keys without a passphrase, so openssl has
  // nothing to prompt for.
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  if (!runTool(QStringLiteral("openssl"),
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                               "/CN=PelMar throw-away test CA", "-addext",
                               "basicConstraints=critical,CA:TRUE", "-addext",
                               "keyUsage=critical,keyCertSign,cRLSign"},
               d, &failure_))
    return false;
  if (!runTool(
          QStringLiteral("openssl"),
          QStringList{QStringLiteral("req")} + ec +
              QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
          d, &failure_))
    return false;
  if (!writeFile(d + QStringLiteral("/server.ext"),
                 "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                 "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")) {
    failure_ = QStringLiteral("cannot write the certificate extensions");
    return false;
  }
  return runTool(QStringLiteral("openssl"),
                 {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                  "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                 d, &failure_);
}

QString FakeStore::root() const { return dir_.filePath(QStringLiteral("bucket")); }

// The key becomes a path below the bucket folder: "a/b.zip" creates folder "a" if needed. An
// existing object is replaced.
bool FakeStore::putObject(const QString& key, const QByteArray& data) const {
  return writeFile(root() + QLatin1Char('/') + key, data);
}

// Reads the whole source file into memory before storing it.
bool FakeStore::putFile(const QString& key, const QString& sourcePath) const {
  QFile f(sourcePath);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return putObject(key, f.readAll());
}

// Returns false when there is no such object. Parent folders stay, even if they are now empty.
bool FakeStore::removeObject(const QString& key) const {
  return QFile::remove(root() + QLatin1Char('/') + key);
}

QString FakeStore::httpEndpoint() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(httpPort_);
}

QString FakeStore::httpsEndpoint() const {
  return httpsPort_ > 0 ? QStringLiteral("https://127.0.0.1:%1").arg(httpsPort_) : QString();
}

// Asking for https on a store that was built without it gives the http endpoint instead of an
// empty one.
StorageConfig FakeStore::config(bool https) const {
  StorageConfig c;
  c.endpoint = https && httpsPort_ > 0 ? httpsEndpoint() : httpEndpoint();
  c.bucket = options_.bucket;
  c.accessKeyId = options_.accessKeyId;
  c.accessKeySecret = options_.accessKeySecret;
  return c;
}

bool FakeStore::writeStorageIni(const QString& path, bool https) const {
  return writeStorageConfig(path, config(https));
}

QString FakeStore::caCertificatePath() const { return dir_.filePath(QStringLiteral("ca.pem")); }

// Returns false when there is no CA file, as with a store without https. The change affects the
// whole process and outlives this store; each call adds the certificate to the list again.
bool FakeStore::trustCertificate() const {
  const QList<QSslCertificate> ca = QSslCertificate::fromPath(caCertificatePath());
  if (ca.isEmpty()) return false;
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.setCaCertificates(c.caCertificates() + ca);
  QSslConfiguration::setDefaultConfiguration(c);
  return true;
}

// These helpers only build the JSON description. Nothing changes until it is handed to
// setObjectBehaviour() or setListingBehaviour().
QJsonObject FakeStore::slow(int chunkBytes, int delayMs) {
  return {{"mode", "slow"}, {"chunk", chunkBytes}, {"delay_ms", delayMs}};
}
QJsonObject FakeStore::cutAfter(qint64 bytes) {
  // JSON numbers are doubles, which hold byte counts exactly up to 2^53.
  return {{"mode", "cut"}, {"after", static_cast<double>(bytes)}};
}
QJsonObject FakeStore::stallAfter(qint64 bytes, int seconds) {
  return {{"mode", "stall"}, {"after", static_cast<double>(bytes)}, {"seconds", seconds}};
}
QJsonObject FakeStore::noLength() { return {{"mode", "no_length"}}; }
QJsonObject FakeStore::errorReply(int status, const QString& code, const QString& message) {
  return {{"mode", "error"}, {"status", status}, {"code", code}, {"message", message}};
}
QJsonObject FakeStore::repeatMarker() { return {{"mode", "repeat_marker"}}; }
QJsonObject FakeStore::keyPages() { return {{"mode", "key_pages"}}; }
// Has no "mode" entry, unlike the other descriptions.
QJsonObject FakeStore::extraPrefixes(const QStringList& prefixes) {
  return {{"extra_prefixes", QJsonArray::fromStringList(prefixes)}};
}

// Keeps one behaviour per key: a second call for the same key replaces the first. The result tells
// whether the file was written.
bool FakeStore::setObjectBehaviour(const QString& key, const QJsonObject& behaviour) {
  objectBehaviours_.insert(key, behaviour);
  return writeControl();
}

// Listings are kept apart from objects, so a prefix and an object key with the same text do not
// collide.
bool FakeStore::setListingBehaviour(const QString& prefix, const QJsonObject& behaviour) {
  listingBehaviours_.insert(prefix, behaviour);
  return writeControl();
}

// The two values set here must stay equal to the member defaults in the header, or a cleared store
// would differ from a new one.
bool FakeStore::clearBehaviours() {
  objectBehaviours_ = {};
  listingBehaviours_ = {};
  paging_ = Paging::NextMarkerAlways;
  requestIdHeader_ = QStringLiteral("x-oss-request-id");
  return writeControl();
}

bool FakeStore::setPaging(Paging paging) {
  paging_ = paging;
  return writeControl();
}

bool FakeStore::setRequestIdHeader(const QString& name) {
  requestIdHeader_ = name;
  return writeControl();
}

// Writes the complete state each time, so every setter has to change its member before calling
// this.
bool FakeStore::writeControl() const {
  const QJsonObject control{
      {"objects", objectBehaviours_},
      {"listings", listingBehaviours_},
      {"paging", paging_ == Paging::S3 ? QStringLiteral("s3") : QStringLiteral("next_marker")},
      {"request_id_header", requestIdHeader_}};
  return writeFile(dir_.filePath(QStringLiteral("control.json")), QJsonDocument(control).toJson());
}

// No log file yet gives the same empty result as an empty log.
QByteArray FakeStore::requestLogText() const {
  QFile f(dir_.filePath(QStringLiteral("requests.log")));
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

// The log holds one JSON object per line, in the order the entries were written. Fields missing
// from a line become empty strings or 0.
QVector<FakeRequest> FakeStore::requests() const {
  QVector<FakeRequest> out;
  for (const QByteArray& line : requestLogText().split('\n')) {
    // Splitting at line ends leaves an empty last piece after the final one.
    if (line.trimmed().isEmpty()) continue;
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    FakeRequest r;
    r.scheme = o.value("scheme").toString();
    r.method = o.value("method").toString();
    r.target = o.value("target").toString();
    const QJsonObject h = o.value("headers").toObject();
    for (auto it = h.begin(); it != h.end(); ++it)
      r.headers.insert(it.key(), it.value().toString());
    r.status = o.value("status").toInt();
    r.code = o.value("code").toString();
    r.requestId = o.value("request_id").toString();
    out.append(r);
  }
  return out;
}

// A log that does not exist counts as cleared.
bool FakeStore::clearRequestLog() const {
  const QString path = dir_.filePath(QStringLiteral("requests.log"));
  return !QFileInfo::exists(path) || QFile::remove(path);
}

}  // namespace pelmar::test

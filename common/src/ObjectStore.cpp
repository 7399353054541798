/*
 * Sends signed GET requests to an object store and turns the answers into listings, files or
 * errors. Listing and download both go through signedGet, which checks the settings, runs the
 * transfer on a thread of its own and blocks the caller until it ends. The two threads share one
 * Exchange: the transfer thread fills it, while the caller reports progress from it and judges the
 * outcome after joining. Full listings repeat the request page by page, and downloads to a file
 * replace it only once the transfer is complete.
 */
#include "pelmar/ObjectStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "pelmar/ListingPages.h"

namespace pelmar {
namespace {

// Upper limit for one listing page, because the whole page is held in memory before it is parsed.
constexpr qint64 kMaxListingBytes = 32 * 1024 * 1024;
constexpr int kTickMs = 25;

StoreError clientError(const char* code, const QString& message) {
  StoreError e;
  e.code = QLatin1String(code);
  e.message = message;
  return e;
}

// Where requests go: scheme, host and port, and whether the bucket is named in the path
// (IP addresses and localhost) or in the host name (the service's usual form).
struct Target {
  QByteArray origin;  // "https://host:port"
  bool pathStyle = false;
  QString problem;  // not empty when the endpoint cannot be used
};

// Apart from "localhost" only literal addresses can match. Any other host name gives a null
// address and so false; no name lookup takes place.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Endpoint host "store" and bucket "pkg" give the host "pkg.store", with https when no scheme is
// written. Only scheme, host and port are taken from the endpoint; a path or query in it is
// dropped.
Target resolveTarget(const StorageConfig& config) {
  Target t;
  QString endpoint = config.endpoint.trimmed();
  if (!endpoint.contains(QLatin1String("://"))) endpoint.prepend(QLatin1String("https://"));
  const QUrl url(endpoint, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const QString host = url.host();
  if (!url.isValid() || host.isEmpty()) {
    t.problem = QStringLiteral("the storage endpoint is not a valid address");
    return t;
  }
  // Plain http is accepted for this machine alone; a request to another host has to use TLS.
  if (scheme != QLatin1String("https") &&
      !(scheme == QLatin1String("http") && isLoopbackHost(host))) {
    t.problem = QStringLiteral("the storage endpoint must use https");
    return t;
  }
  // A "/" would add a segment to the signed resource "/bucket/key" and blur where the bucket ends.
  if (config.bucket.isEmpty() || config.bucket.contains(QLatin1Char('/'))) {
    t.problem = QStringLiteral("the bucket name is not valid");
    return t;
  }
  // A bucket name put in front of an IP address makes no usable host name, so the bucket moves
  // into the path there.
  t.pathStyle = !QHostAddress(host).isNull() ||
                host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
  QUrl origin;
  origin.setScheme(scheme);
  origin.setHost(t.pathStyle ? host : config.bucket + QLatin1Char('.') + host);
  // port() is -1 when the endpoint names none, and setting -1 leaves the port out again.
  origin.setPort(url.port());
  if (!origin.isValid()) {
    t.problem = QStringLiteral("the bucket name is not valid");
    return t;
  }
  t.origin = origin.toEncoded();
  return t;
}

// The C locale keeps day and month names English whatever the user's language, as the HTTP date
// format demands.
QByteArray httpDate() {
  return QLocale::c()
             .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
             .toLatin1() +
         " GMT";
}

// Shared between the calling thread and the transfer thread; fields below the mutex are
// guarded by it.
struct Exchange {
  QUrl url;
  QList<QPair<QByteArray, QByteArray>> headers;
  QIODevice* sink = nullptr;  // written by the transfer thread only while it runs
  // 0 means no limit. The limit applies to the body of a successful answer; error bodies have
  // their own below.
  qint64 maxBytes = 0;
  int idleTimeoutMs = 0;
  int maxErrorBodyBytes = 0;
  // Atomic because the transfer thread polls it without taking the mutex.
  std::atomic<bool> abortRequested{false};

  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  // Counts only bytes the sink has accepted, so an error body leaves it at 0.
  qint64 received = 0;
  qint64 total = 0;
  bool lengthKnown = false;
  int status = 0;
  QString reason;
  QByteArray requestIdHeader;
  QByteArray errorBody;
  QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
  QString networkErrorText;
  bool idleTimedOut = false;
  bool sinkFailed = false;
  bool tooLarge = false;
};

// The network objects are created inside run() so that they belong to this thread and are served
// by its event loop, while the calling thread just waits. The Exchange and its sink must outlive
// the thread.
class TransferThread : public QThread {
 public:
  explicit TransferThread(Exchange* exchange) : ex_(exchange) {}

 protected:
  void run() override {
    QNetworkAccessManager manager;
    QNetworkRequest request(ex_->url);
    for (const auto& [name, value] : ex_->headers) request.setRawHeader(name, value);
    // Redirects are not followed, since the signature was made for this one resource. A 3xx answer
    // then counts as a failure, because success needs a status from 200 to 299.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QElapsedTimer idle;
    idle.start();
    // Stays false until the headers show a 2xx status; it decides whether body bytes go to the
    // sink or into errorBody.
    bool success = false;

    auto drain = [&] {
      const QByteArray data = reply->readAll();
      if (data.isEmpty()) return;
      // Only body data restarts the idle clock, so the first bytes too must arrive within
      // idleTimeoutMs of the start.
      idle.restart();
      bool stop = false;
      {
        std::lock_guard<std::mutex> lock(ex_->mutex);
        if (!success) {
          const int room = ex_->maxErrorBodyBytes - ex_->errorBody.size();
          if (room > 0) ex_->errorBody.append(data.left(room));
        } else if (ex_->maxBytes > 0 && ex_->received + data.size() > ex_->maxBytes) {
          ex_->tooLarge = stop = true;
        } else if (ex_->sink->write(data) != data.size()) {
          ex_->sinkFailed = stop = true;
        } else {
          ex_->received += data.size();
          ex_->changed.notify_all();
        }
      }
      // Called after the lock is released: abort() emits signals before it returns, and handlers
      // connected here take the same mutex, which is not recursive.
      if (stop) reply->abort();
    };

    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
      std::lock_guard<std::mutex> lock(ex_->mutex);
      ex_->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      ex_->reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
      // The vendor's header, or the one S3-compatible servers send.
      ex_->requestIdHeader = reply->hasRawHeader("x-oss-request-id")
                                 ? reply->rawHeader("x-oss-request-id")
                                 : reply->rawHeader("x-amz-request-id");
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      ex_->lengthKnown = length.isValid();
      ex_->total = ex_->lengthKnown ? length.toLongLong() : 0;
      success = ex_->status >= 200 && ex_->status < 300;
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop otherwise wakes only for network events. The tick lets it notice an abort request
    // or a silent connection within about 25 ms.
    QTimer tick;
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
      if (ex_->abortRequested.load()) {
        reply->abort();
      } else if (idle.elapsed() > ex_->idleTimeoutMs) {
        {
          std::lock_guard<std::mutex> lock(ex_->mutex);
          ex_->idleTimedOut = true;
        }
        reply->abort();
      }
    });
    tick.start();
    // If the reply has already finished, its signal is gone and the loop would wait for a quit
    // that does not come.
    if (!reply->isFinished()) loop.exec();
    tick.stop();
    // Fetches bytes still buffered in the reply. After an error or abort the remainder is left
    // unread.
    if (reply->error() == QNetworkReply::NoError) drain();

    std::lock_guard<std::mutex> lock(ex_->mutex);
    ex_->networkError = reply->error();
    ex_->networkErrorText = reply->errorString();
    if (ex_->status == 0)
      ex_->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    // Set last and under the lock, so a caller that sees done also sees the final status and error
    // fields.
    ex_->done = true;
    ex_->changed.notify_all();
  }

 private:
  Exchange* ex_;
};

// The service's error document: <Error><Code/><Message/><RequestId/></Error>.
bool parseErrorDocument(const QByteArray& body, StoreError* error) {
  QXmlStreamReader xml(body);
  bool inError = false;
  bool any = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const QStringRef name = xml.name();
    if (name == QLatin1String("Error")) {
      inError = true;
    } else if (inError && name == QLatin1String("Code")) {
      error->code = xml.readElementText();
      any = true;
    } else if (inError && name == QLatin1String("Message")) {
      error->message = xml.readElementText();
    } else if (inError && name == QLatin1String("RequestId")) {
      error->requestId = xml.readElementText();
    }
  }
  // A code is required; a message alone is not enough. XML errors are not checked, so a document
  // cut off after its code by the error body limit still counts.
  return any && !error->code.isEmpty();
}

// On false, *result may already hold part of the listing. A "Prefix" outside "CommonPrefixes" is
// passed over, so a prefix repeated from the request does not become a folder.
bool parseListing(const QByteArray& body, ListObjectsResult* result) {
  QXmlStreamReader xml(body);
  bool sawRoot = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const QStringRef name = xml.name();
    if (name == QLatin1String("ListBucketResult")) {
      sawRoot = true;
    } else if (name == QLatin1String("IsTruncated")) {
      result->truncated = xml.readElementText().trimmed() == QLatin1String("true");
    } else if (name == QLatin1String("NextMarker")) {
      result->nextMarker = xml.readElementText();
    } else if (name == QLatin1String("Contents")) {
      ObjectSummary o;
      // Each child must be consumed whole, by reading its text or skipping it. Otherwise its end
      // tag would end this loop early and the remaining fields would be lost.
      while (xml.readNextStartElement()) {
        const QStringRef field = xml.name();
        if (field == QLatin1String("Key")) {
          o.key = xml.readElementText();
        } else if (field == QLatin1String("Size")) {
          o.size = xml.readElementText().trimmed().toLongLong();
        } else if (field == QLatin1String("LastModified")) {
          o.lastModified = xml.readElementText();
        } else if (field == QLatin1String("ETag")) {
          o.eTag = xml.readElementText().remove(QLatin1Char('"'));
        } else {
          xml.skipCurrentElement();
        }
      }
      result->objects.append(o);
    } else if (name == QLatin1String("CommonPrefixes")) {
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Prefix")) {
          result->commonPrefixes.append(xml.readElementText());
        } else {
          xml.skipCurrentElement();
        }
      }
    }
  }
  // A document that breaks off sets the XML error, and a well-formed one of another kind lacks the
  // root element; both are refused.
  return sawRoot && !xml.hasError();
}

}  // namespace

// No line break is put between the headers and the resource, so header lines have to bring their
// own. A download here signs "GET", two empty lines, the date and then "/bucket/key".
QByteArray stringToSign(const QByteArray& verb, const QByteArray& contentMd5,
                        const QByteArray& contentType, const QByteArray& date,
                        const QByteArray& canonicalOssHeaders, const QByteArray& resource) {
  return verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n' + canonicalOssHeaders +
         resource;
}

// HMAC-SHA1; Qt takes the message first and the key second. The 20 bytes of the hash become 28
// Base64 characters.
QByteArray requestSignature(const QByteArray& secret, const QByteArray& text) {
  return QMessageAuthenticationCode::hash(text, secret, QCryptographicHash::Sha1).toBase64();
}

QString describeStoreError(const StoreError& e) {
  return QStringLiteral(",code:") + e.code + QStringLiteral(",message:") + e.message +
         QStringLiteral(",requestId:") + e.requestId;
}

ObjectStoreClient::ObjectStoreClient(StorageConfig config, ClientOptions options)
    : config_(std::move(config)), options_(options) {}

namespace {

// One signed GET: `path` and `query` are already percent-encoded; `resource` is the raw
// canonical resource the signature covers.
StoreOutcome<qint64> signedGet(const StorageConfig& config, const ClientOptions& options,
                               const QByteArray& path, const QByteArray& query,
                               const QByteArray& resource, QIODevice* sink, qint64 maxBytes,
                               const TransferProgress& progress) {
  StoreOutcome<qint64> out;
  // Qt's network classes need an application object. This and the following checks return before a
  // thread is started or anything is sent.
  if (!QCoreApplication::instance()) {
    out.error = clientError(kErrConfiguration, QStringLiteral("no application object"));
    return out;
  }
  const Target target = resolveTarget(config);
  if (!target.problem.isEmpty()) {
    out.error = clientError(kErrConfiguration, target.problem);
    return out;
  }
  if (config.accessKeyId.isEmpty() || config.accessKeySecret.isEmpty()) {
    out.error = clientError(kErrConfiguration, QStringLiteral("the access key pair is missing"));
    return out;
  }

  Exchange ex;
  QByteArray encoded = target.origin + path;
  if (!query.isEmpty()) encoded += '?' + query;
  ex.url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  if (!ex.url.isValid()) {
    out.error = clientError(kErrConfiguration, QStringLiteral("the request address is not valid"));
    return out;
  }
  // Taken once and used for both the signature and the Date header; two calls could fall into
  // different seconds and the signature would not match.
  const QByteArray date = httpDate();
  const QByteArray signature = requestSignature(config.accessKeySecret.toUtf8(),
                                                stringToSign("GET", "", "", date, "", resource));
  // "identity" asks for the body uncompressed, so the bytes counted can be compared with the
  // announced length and the sink gets the object as stored.
  ex.headers = {{"Date", date},
                {"Authorization", "OSS " + config.accessKeyId.toUtf8() + ':' + signature},
                {"Accept-Encoding", "identity"},
                {"User-Agent", "PelMar-ObjectStore/1.0"}};
  ex.sink = sink;
  ex.maxBytes = maxBytes;
  ex.idleTimeoutMs = options.idleTimeoutMs;
  ex.maxErrorBodyBytes = options.maxErrorBodyBytes;

  TransferThread thread(&ex);
  QElapsedTimer clock;
  clock.start();
  thread.start();
  bool overallTimedOut = false;
  qint64 reported = 0;
  // -1 differs from every possible size, so an empty object still gets its one closing progress
  // call, with 0, 0, 0.
  qint64 reportedTotal = -1;
  {
    std::unique_lock<std::mutex> lock(ex.mutex);
    while (!ex.done) {
      // The wait ends after 100 ms at the latest, so the overall time limit is checked even when
      // no data arrives.
      ex.changed.wait_for(lock, std::chrono::milliseconds(100));
      if (progress && ex.received > reported) {
        const qint64 now = ex.received;
        const qint64 total = ex.total;
        // The values are copied and the lock released, so a slow callback does not hold up the
        // transfer. If 300 bytes were reported and 500 have arrived, the call gets 200, 500 and
        // the total.
        lock.unlock();
        progress(now - reported, now, total);
        reported = now;
        reportedTotal = total;
        lock.lock();
      }
      if (!overallTimedOut && clock.elapsed() > options.totalTimeoutMs) {
        // This only asks the thread to stop; the loop goes on until the thread reports done.
        overallTimedOut = true;
        ex.abortRequested = true;
      }
    }
  }
  // The thread still touches ex just after setting done, so it must be joined before ex goes out
  // of scope. From here on the fields are read without the lock.
  thread.wait();

  const bool success = ex.status >= 200 && ex.status < 300;
  StoreError& e = out.error;
  e.httpStatus = ex.status;
  e.requestId = QString::fromLatin1(ex.requestIdHeader);
  // Order matters: stopping a transfer from this side also leaves a network error and often a
  // short byte count, so the causes recorded here are tested before those consequences.
  if (ex.idleTimedOut || overallTimedOut) {
    e.code = QLatin1String(kErrTimeout);
    e.message =
        ex.idleTimedOut
            ? QStringLiteral("no data for %1 ms").arg(options.idleTimeoutMs)
            : QStringLiteral("the request took longer than %1 ms").arg(options.totalTimeoutMs);
  } else if (ex.sinkFailed) {
    e.code = QLatin1String(kErrLocalFile);
    e.message = QStringLiteral("cannot write the downloaded data: ") + sink->errorString();
  } else if (ex.tooLarge) {
    e.code = QLatin1String(kErrTooLarge);
    e.message = QStringLiteral("the object is larger than %1 bytes").arg(maxBytes);
  } else if (ex.status == 0) {
    // Status 0 means that no HTTP answer arrived, for instance after a failed name lookup or
    // connection.
    e.code = QLatin1String(kErrNetwork);
    e.message = ex.networkErrorText;
  } else if (!success) {
    StoreError parsed;
    if (parseErrorDocument(ex.errorBody, &parsed)) {
      e.code = parsed.code;
      e.message = parsed.message;
      if (!parsed.requestId.isEmpty()) e.requestId = parsed.requestId;
    } else {
      e.code = QStringLiteral("HttpError");
      e.message = QStringLiteral("HTTP %1 %2").arg(ex.status).arg(ex.reason);
    }
  } else if (ex.lengthKnown && ex.received != ex.total) {
    e.code = QLatin1String(kErrIncomplete);
    e.message = QStringLiteral("received %1 of %2 bytes").arg(ex.received).arg(ex.total);
  } else if (ex.networkError != QNetworkReply::NoError) {
    e.code = QLatin1String(kErrNetwork);
    e.message = ex.networkErrorText;
  } else {
    // The last call reports the whole object, also when its size was not announced.
    if (progress && (reported < ex.received || reportedTotal != ex.received))
      progress(ex.received - reported, ex.received, ex.received);
    out.ok = true;
    out.result = ex.received;
    // Clears the status and request id filled in above; a successful outcome carries an empty
    // error.
    out.error = StoreError();
  }
  return out;
}

QByteArray encodeKey(const QString& key) { return QUrl::toPercentEncoding(key, "/"); }

// Unlike encodeKey this encodes "/" as well: "a b/c" becomes "a%20b%2Fc" here and "a%20b/c" there.
QByteArray queryValue(const QString& value) { return QUrl::toPercentEncoding(value); }

}  // namespace

ListObjectsOutcome ObjectStoreClient::listObjects(const ListObjectsRequest& request) const {
  ListObjectsOutcome out;
  // A problem with the endpoint is not looked at here; signedGet resolves the target again and
  // reports it. Only the path style is needed at this point.
  const Target target = resolveTarget(config_);
  const QByteArray bucket = config_.bucket.toUtf8();
  const QByteArray path =
      target.pathStyle ? "/" + QUrl::toPercentEncoding(config_.bucket) + "/" : QByteArray("/");
  QByteArray query = "prefix=" + queryValue(request.prefix) +
                     "&delimiter=" + queryValue(request.delimiter) +
                     "&marker=" + queryValue(request.marker);
  // With 0 or less the parameter is left out and the service picks the page size.
  if (request.maxKeys > 0) query += "&max-keys=" + QByteArray::number(request.maxKeys);

  QBuffer body;
  body.open(QIODevice::WriteOnly);
  // The signed resource is "/bucket/" in both address styles, and prefix, delimiter and marker are
  // not part of it.
  const auto got =
      signedGet(config_, options_, path, query, "/" + bucket + "/", &body, kMaxListingBytes, {});
  if (!got.ok) {
    out.error = got.error;
    return out;
  }
  if (!parseListing(body.data(), &out.result)) {
    out.error = clientError(kErrInvalidResponse, QStringLiteral("the listing cannot be read"));
    return out;
  }
  out.ok = true;
  return out;
}

// Blocks until the last page has arrived. On failure ok stays false, but result holds the pages
// collected so far, and onPage has already seen them.
ListObjectsOutcome ObjectStoreClient::listAllObjects(const QString& prefix,
                                                     const QString& delimiter, int maxKeys,
                                                     const ListingPageVisitor& onPage) const {
  ListObjectsOutcome all;
  ListingPages pages;
  ListObjectsRequest request{prefix, delimiter, QString(), maxKeys};
  for (;;) {
    const ListObjectsOutcome page = listObjects(request);
    if (!page.ok) {
      all.result = pages.result();
      all.error = page.error;
      return all;
    }
    const ListObjectsResult added = pages.add(page.result);
    if (onPage) onPage(added);
    if (!page.result.truncated) break;
    // A service that repeats or moves back its marker would keep us listing forever.
    const QString next = nextPageMarker(page.result);
    // Each marker must be greater than the one before in byte order; the empty marker of the first
    // request is below any other.
    if (next.isEmpty() || !keyLess(request.marker, next)) {
      all.result = pages.result();
      all.error = clientError(kErrInvalidResponse, QStringLiteral("the listing does not advance"));
      return all;
    }
    // Reached only when more pages are to come: with a limit of 3, a listing that ends on page 3
    // succeeds, while a truncated third page is an error.
    if (pages.result().pages >= options_.maxListingPages) {
      all.result = pages.result();
      all.error =
          clientError(kErrInvalidResponse, QStringLiteral("the listing has too many pages"));
      return all;
    }
    request.marker = next;
  }
  all.ok = true;
  all.result = pages.result();
  return all;
}

// The sink must be open for writing. After a failure it may hold the beginning of the object, so
// the caller has to discard it.
GetObjectOutcome ObjectStoreClient::getObject(const QString& key, QIODevice* sink, qint64 maxBytes,
                                              const TransferProgress& progress) const {
  GetObjectOutcome out;
  if (key.isEmpty()) {
    out.error = clientError(kErrConfiguration, QStringLiteral("empty object key"));
    return out;
  }
  const Target target = resolveTarget(config_);
  const QByteArray bucket = config_.bucket.toUtf8();
  const QByteArray path =
      (target.pathStyle ? "/" + QUrl::toPercentEncoding(config_.bucket) + "/" : QByteArray("/")) +
      encodeKey(key);
  const auto got = signedGet(config_, options_, path, QByteArray(),
                             "/" + bucket + "/" + key.toUtf8(), sink, maxBytes, progress);
  out.ok = got.ok;
  out.error = got.error;
  out.result.bytes = got.result;
  return out;
}

GetObjectOutcome ObjectStoreClient::getObject(const QString& key, const QString& localFile,
                                              const TransferProgress& progress) const {
  GetObjectOutcome out;
  QSaveFile file(localFile);
  if (!file.open(QIODevice::WriteOnly)) {
    out.error = clientError(
        kErrLocalFile, QStringLiteral("cannot write ") + localFile + ": " + file.errorString());
    return out;
  }
  // The data goes to a temporary file, and localFile keeps its old content until commit(). The
  // limit of 0 lets the object have any size.
  out = getObject(key, &file, 0, progress);
  if (!out.ok) {
    file.cancelWriting();
    return out;
  }
  if (!file.commit()) {
    out.ok = false;
    out.error = clientError(
        kErrLocalFile, QStringLiteral("cannot write ") + localFile + ": " + file.errorString());
  }
  return out;
}

}  // namespace pelmar

#pragma once
// Client of the object-storage service that holds the update bucket (in place of the vendor's
// SDK). It speaks the service's REST protocol: header-signed requests ("OSS <id>:<signature>",
// HMAC-SHA1 over the canonical request), bucket listings as XML, objects as plain GETs.
//
// Calls block the calling thread until the reply is complete, as the callers expect; the
// transfer runs on a private thread, no events of the calling thread are processed meanwhile,
// and the progress callback runs on the calling thread. Every request has an idle time-out and
// an overall limit. HTTPS peers are verified; plain http is accepted only for loopback hosts.
// A QCoreApplication must exist. The key pair is never logged.
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "pelmar/StorageConfig.h"

namespace pelmar {

struct StoreError {
  QString code;  // the service's error code, or one of the client codes below
  QString message;
  QString requestId;   // empty when no reply arrived
  int httpStatus = 0;  // 0 when no reply arrived
};

// Client-side error codes (the service's own codes are passed through unchanged).
inline constexpr char kErrNetwork[] = "NetworkError";       // connection, TLS or transfer
inline constexpr char kErrTimeout[] = "RequestTimeout";     // idle or overall limit reached
inline constexpr char kErrIncomplete[] = "IncompleteBody";  // fewer bytes than announced
inline constexpr char kErrInvalidResponse[] = "InvalidResponse";
inline constexpr char kErrLocalFile[] = "LocalFileError";
inline constexpr char kErrConfiguration[] = "InvalidConfiguration";
inline constexpr char kErrTooLarge[] = "ObjectTooLarge";

struct ObjectSummary {
  QString key;
  qint64 size = 0;
  QString lastModified;  // as the service sends it (ISO 8601)
  QString eTag;
};

struct ListObjectsRequest {
  QString prefix;
  QString delimiter;
  QString marker;
  int maxKeys = 0;  // 0 leaves the page size to the service
};

struct ListObjectsResult {
  QVector<ObjectSummary> objects;
  QStringList commonPrefixes;  // full keys ending in the delimiter, in the service's order
  QString nextMarker;
  bool truncated = false;
  int pages = 1;  // pages read (listAllObjects)
};

template <typename T>
struct StoreOutcome {
  bool ok = false;
  T result{};
  StoreError error;
};

struct GetObjectResult {
  qint64 bytes = 0;  // bytes of the object written
};

using ListObjectsOutcome = StoreOutcome<ListObjectsResult>;
// Sees one page's contribution to a listing (its objects and its new common prefixes).
using ListingPageVisitor = std::function<void(const ListObjectsResult& page)>;
using GetObjectOutcome = StoreOutcome<GetObjectResult>;

// increment: bytes since the last call; transferred: bytes so far; total: the object's size
// as announced by the service, 0 while it is unknown. Calls are monotonic, and the last call
// of a successful download has transferred == total.
using TransferProgress = std::function<void(qint64 increment, qint64 transferred, qint64 total)>;

struct ClientOptions {
  int idleTimeoutMs = 30000;      // no byte for this long ends the request
  int totalTimeoutMs = 3600000;   // no request runs longer than this
  int maxErrorBodyBytes = 65536;  // error replies are read up to this size
  int maxListingPages = 10000;    // listAllObjects gives up after this many pages
};

class ObjectStoreClient {
 public:
  explicit ObjectStoreClient(StorageConfig config, ClientOptions options = {});

  const QString& bucket() const { return config_.bucket; }

  // One page of the bucket listing.
  ListObjectsOutcome listObjects(const ListObjectsRequest& request) const;

  // Every page, while the service reports truncation, each from the marker the page before
  // gives (see nextPageMarker); objects and common prefixes in the service's order, each
  // common prefix once. `onPage`, when set, sees what each page adds as it arrives. Fails when
  // a page fails or the marker stops advancing.
  ListObjectsOutcome listAllObjects(const QString& prefix, const QString& delimiter,
                                    int maxKeys = 0, const ListingPageVisitor& onPage = {}) const;

  // Downloads `key` into `localFile`. The file is replaced only when the whole object has
  // arrived; on failure an earlier file of that name is left as it was.
  GetObjectOutcome getObject(const QString& key, const QString& localFile,
                             const TransferProgress& progress = {}) const;

  // Downloads `key` into the open device `sink`; at most `maxBytes` (0: no limit).
  GetObjectOutcome getObject(const QString& key, QIODevice* sink, qint64 maxBytes = 0,
                             const TransferProgress& progress = {}) const;

 private:
  StorageConfig config_;
  ClientOptions options_;
};

// The text one failure is reported with: ",code:<c>,message:<m>,requestId:<id>".
QString describeStoreError(const StoreError& error);

// The string the service signs for a request (exposed for tests): VERB, Content-MD5,
// Content-Type, Date, then the canonical x-oss- headers and the resource.
QByteArray stringToSign(const QByteArray& verb, const QByteArray& contentMd5,
                        const QByteArray& contentType, const QByteArray& date,
                        const QByteArray& canonicalOssHeaders, const QByteArray& resource);

// base64(HMAC-SHA1(secret, stringToSign)).
QByteArray requestSignature(const QByteArray& secret, const QByteArray& stringToSign);

}  // namespace pelmar

#include "ServicePicture.h"

#include <glog/logging.h>
#include <zlib.h>

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>
#include <QNetworkReply>
#include <QVariant>
#include <algorithm>
#include <cstring>

namespace {

const char kCappedBodyProperty[] = "pelmarCappedBody";

// Watches a capped reply's body as it arrives. Nothing reads the body before the reply has
// finished, so what the reply holds is what has arrived, and the reply is refused as soon as
// that passes the cap. (No read buffer limit: with one, Qt's network thread holds the rest
// back in buffers of its own, out of sight of this check, while the socket goes on reading.)
class CappedBody : public QObject {
 public:
  CappedBody(QNetworkReply* reply, qint64 cap) : QObject(reply), reply_(reply), cap_(cap) {}

  void check() {
    if (reply_->bytesAvailable() > cap_) refuse();
  }

  void refuse() {
    if (over_) return;
    over_ = true;
    reply_->abort();
  }

  bool over() const { return over_; }
  qint64 cap() const { return cap_; }

 private:
  QNetworkReply* reply_;
  qint64 cap_;
  bool over_ = false;
};

CappedBody* cappedBodyOf(const QObject* reply) {
  if (reply == nullptr) return nullptr;
  return static_cast<CappedBody*>(qvariant_cast<QObject*>(reply->property(kCappedBodyProperty)));
}

}  // namespace

void capReplyBody(QNetworkReply* reply, qint64 cap) {
  if (reply == nullptr || cappedBodyOf(reply) != nullptr) return;
  auto* body = new CappedBody(reply, cap);
  reply->setProperty(kCappedBodyProperty, QVariant::fromValue<QObject*>(body));
  QObject::connect(reply, &QNetworkReply::metaDataChanged, body, [reply, body] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > body->cap()) body->refuse();
  });
  // Checked on every piece that arrives (the progress signal is throttled).
  QObject::connect(reply, &QIODevice::readyRead, body, [body] { body->check(); });
}

bool replyOverCap(const QNetworkReply* reply) {
  const CappedBody* body = cappedBodyOf(reply);
  return body != nullptr && body->over();
}

bool readCappedBody(QIODevice* reply, QByteArray* body) {
  body->clear();
  if (reply == nullptr) return false;
  const CappedBody* capped = cappedBodyOf(reply);
  if (capped != nullptr && capped->over()) return false;
  const qint64 cap = capped != nullptr ? capped->cap() : kMaxServiceBodyBytes;
  // One byte over the cap tells "too large" apart from "exactly the cap".
  *body = reply->read(cap + 1);
  if (body->size() > cap) {
    body->clear();
    return false;
  }
  return true;
}

namespace {

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

uint32_t readBE32(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

bool isTextChunk(const char* type) {
  return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
         std::memcmp(type, "iTXt", 4) == 0;
}

// Bytes a zlib stream inflates to, counted without keeping them and only up to limit + 1.
qint64 inflatedSize(const char* data, qint64 n, qint64 limit) {
  z_stream stream{};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(n);
  if (inflateInit(&stream) != Z_OK) return 0;
  Bytef scratch[16 * 1024];
  int result = Z_OK;
  while (result == Z_OK && qint64(stream.total_out) <= limit) {
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    result = inflate(&stream, Z_NO_FLUSH);
  }
  const qint64 total = qint64(stream.total_out);
  inflateEnd(&stream);
  return std::min(total, limit + 1);
}

// The text bytes a text chunk's data holds, inflated when compressed (up to limit + 1).
qint64 textSize(const char* type, const char* data, qint64 n, qint64 limit) {
  const char* end = data + n;
  const char* p = static_cast<const char*>(std::memchr(data, 0, size_t(n)));
  if (p == nullptr) return n;
  ++p;  // after the keyword
  bool compressed = false;
  if (std::memcmp(type, "zTXt", 4) == 0) {
    if (end - p < 1) return 0;
    compressed = true;
    ++p;
  } else if (std::memcmp(type, "iTXt", 4) == 0) {
    if (end - p < 2) return 0;
    compressed = p[0] != 0;
    p += 2;
    for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
      const char* z = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
      if (z == nullptr) return 0;
      p = z + 1;
    }
  }
  return compressed ? inflatedSize(p, end - p, limit) : qint64(end - p);
}

}  // namespace

QByteArray boundServiceText(const QByteArray& body, ServiceText text, QString* note) {
  if (note != nullptr) note->clear();
  if (!body.startsWith(QByteArray(kPngSignature, 8))) return body;
  QByteArray out;
  out.reserve(body.size());
  out.append(body.constData(), 8);
  const char* data = body.constData();
  const qint64 size = body.size();
  qint64 at = 8;
  qint64 textLeft = text == ServiceText::Bounded ? kMaxServiceTextBytes : 0;
  int chunksLeft = text == ServiceText::Bounded ? kMaxServiceTextChunks : 0;
  bool dropping = text == ServiceText::Drop;
  while (size - at >= 12) {
    const qint64 n = readBE32(data + at);
    const qint64 whole = n + 12;
    if (whole > size - at) break;  // damaged: the rest goes as it is, the decoder refuses it
    const char* type = data + at + 4;
    bool keep = true;
    if (isTextChunk(type)) {
      keep = false;
      if (!dropping) {
        const qint64 limit = std::min(kMaxServiceTextChunkBytes, textLeft);
        const qint64 bytes = textSize(type, data + at + 8, n, limit);
        if (chunksLeft > 0 && bytes <= limit) {
          keep = true;
          textLeft -= bytes;
          --chunksLeft;
        } else if (bytes > kMaxServiceTextChunkBytes) {
          // Too long for any reader: this one alone is dropped, its inflating paid from the
          // budget so that the work on one body stays bounded.
          textLeft -= limit;
          if (note != nullptr && note->isEmpty())
            *note = QStringLiteral("a text of more than %1 bytes").arg(kMaxServiceTextChunkBytes);
        } else {
          dropping = true;
          if (note != nullptr)
            *note = chunksLeft > 0
                        ? QStringLiteral("more than %1 bytes of text").arg(kMaxServiceTextBytes)
                        : QStringLiteral("more than %1 text chunks").arg(kMaxServiceTextChunks);
        }
      }
    }
    if (keep) out.append(data + at, int(whole));
    at += whole;
  }
  out.append(data + at, int(size - at));
  return out;
}

namespace {
QImage refuse(QString* error, const QString& reason) {
  if (error != nullptr) *error = reason;
  return QImage();
}
}  // namespace

QImage decodeServicePicture(const QByteArray& body, QString* error, ServiceText text) {
  if (body.size() > kMaxServiceBodyBytes)
    return refuse(error,
                  QStringLiteral("picture body of %1 bytes is over the limit").arg(body.size()));
  // The decoder keeps every text chunk it meets, inflated: it only meets those kept here.
  QString note;
  QBuffer buffer;
  buffer.setData(boundServiceText(body, text, &note));
  if (!note.isEmpty() && text == ServiceText::Bounded)
    LOG(ERROR) << "service picture: text dropped beyond " << note.toStdString();
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (!size.isValid()) return refuse(error, QStringLiteral("no readable picture"));
  if (size.width() > kMaxServicePictureSide || size.height() > kMaxServicePictureSide)
    return refuse(
        error,
        QStringLiteral("picture of %1x%2 is over the limit").arg(size.width()).arg(size.height()));
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return refuse(error,
                  QStringLiteral("picture could not be decoded: %1").arg(reader.errorString()));
  if (image.size() != size)
    return refuse(error, QStringLiteral("picture size differs from its header"));
  if (error != nullptr) error->clear();
  return image.convertToFormat(QImage::Format_RGB32);
}

#pragma once
// Pictures that arrive from the web service are outside input: their size is capped before
// anything is decoded, and every decoded picture leaves here in one pixel format.
#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;
class QNetworkReply;

// A reply body larger than this is refused whole.
constexpr qint64 kMaxServiceBodyBytes = 32 * 1024 * 1024;
// Neither side of a received picture may exceed this; read from the header, before decoding.
constexpr int kMaxServicePictureSide = 8000;
// The text chunks a received PNG may bring along when its text is kept: all their text
// together, each one's text, and how many of them.
constexpr qint64 kMaxServiceTextBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxServiceTextChunkBytes = 1024 * 1024;
constexpr int kMaxServiceTextChunks = 256;

// Bounds a reply's body while it arrives: the reply is aborted as soon as its announced
// length or the bytes received pass `cap`.
// Call it right after sending, on a reply whose body is read only once it has finished; an
// aborted reply then ends with an error, as a failed transfer does, and replyOverCap tells the
// two apart.
void capReplyBody(QNetworkReply* reply, qint64 cap = kMaxServiceBodyBytes);
bool replyOverCap(const QNetworkReply* reply);

// Reads what the reply holds, at most kMaxServiceBodyBytes (for a capped reply: what it
// collected, at most its cap); false (body cleared) when it holds more.
bool readCappedBody(QIODevice* reply, QByteArray* body);

// What a picture body keeps of its text chunks.
enum class ServiceText {
  Drop,     // none: nothing reads them
  Bounded,  // those within the text caps above, in file order; the rest are dropped
};

// A PNG body with its text chunks dropped or bounded (other bodies come back as they are).
// *note (when given) says why text was dropped beyond the caps, empty when none was.
QByteArray boundServiceText(const QByteArray& body, ServiceText text, QString* note = nullptr);

// The body as a picture in QImage::Format_RGB32, or a null image with the reason in *error:
// too large a body, no readable picture, or a header size beyond kMaxServicePictureSide. Its
// text entries are those `text` keeps.
QImage decodeServicePicture(const QByteArray& body, QString* error = nullptr,
                            ServiceText text = ServiceText::Drop);

/*
 * Reads a chunked PNG-style file into a list of records and decodes their text on request. The
 * constructor checks size and signature, then calls readChunk until it reports the end; each
 * record keeps its raw bytes and a pointer back to the file object. decodeTextChunk later turns a
 * text record into UTF-16, drawing on a text budget that all records of the file share, so the
 * file object must still exist then. Problems go to pngMessage, which hands them to an installed
 * sink or to the log.
 */
#include "PngChunkFile.h"

#include <glog/logging.h>
#include <zlib.h>

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The position of the matching row plus one becomes m_kind; 0 means no match.
const uint8_t kSignatures[3][8] = {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
                                   {0x8A, 0x4D, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
                                   {0x8B, 0x4A, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}};

struct ChunkTypeId {
  const char* type;
  int id;
};

// Searched in this order; only IHDR, zTXt and iTXt change what the reader does.
const ChunkTypeId kChunkTypes[] = {
    {"IHDR", 1},   {"IEND", 2},   {"IDAT", 3},   {"PLTE", 4},   {"bKGD", 5},   {"cHRM", 6},
    {"gAMA", 7},   {"hIST", 8},   {"pHYs", 9},   {"sBIT", 10},  {"tEXt", 11},  {"tIME", 12},
    {"tRNS", 13},  {"zTXt", 14},  {"sRGB", 15},  {"iCCP", 16},  {"iTXt", 17},  {"sPLT", 18},
    {"oFFs", 501}, {"pCAL", 502}, {"sCAL", 503}, {"gIFg", 504}, {"gIFx", 505}, {"gIFt", 506},
    {"fRAc", 507}, {"sTER", 19},  {"dSIG", 20},  {"eXIf", 21},  {"acTL", 300}, {"fcTL", 301},
    {"fdAT", 302}, {"CgBI", 310}, {"vpAg", 311}, {"iDOT", 312}, {"MHDR", 200}, {"MEND", 218},
    {"LOOP", 201}, {"ENDL", 202}, {"DEFI", 203}, {"JHDR", 204}, {"BASI", 205}, {"CLON", 206},
    {"DHDR", 207}, {"PAST", 208}, {"DISC", 209}, {"BACK", 210}, {"FRAM", 211}, {"MOVE", 212},
    {"CLIP", 213}, {"SHOW", 214}, {"TERM", 215}, {"SAVE", 216}, {"SEEK", 217}, {"eXPI", 230},
    {"fPRI", 231}, {"nEED", 232}, {"pHYg", 233}, {"JDAT", 234}, {"JSEP", 235}, {"PROM", 236},
    {"IPNG", 237}, {"PPLT", 238}, {"IJNG", 239}, {"DROP", 240}, {"DBYK", 241}, {"ORDR", 242},
};

// These ids must stay equal to the ones in kChunkTypes, since readChunk and the text decoder
// branch on them.
constexpr int kIhdr = 1;
constexpr int kText = 11;
constexpr int kZtxt = 14;
constexpr int kItxt = 17;
constexpr int kFirstRoom = 200;
constexpr int kMessageUnits = 2047;
constexpr size_t kScratchBytes = 16 * 1024;

// Case matters in the comparison. An unknown type gets 0 and its chunk is still kept.
int chunkTypeId(const char* type) {
  for (const ChunkTypeId& t : kChunkTypes) {
    if (std::strcmp(t.type, type) == 0) return t.id;
  }
  return 0;
}

bool isLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A function-local static is built on first use, so messages work even during the start-up of
// other static objects.
QMutex& sinkMutex() {
  static QMutex m;
  return m;
}

// Hold sinkMutex() while touching the returned reference.
PngMessageSink& sinkStore() {
  static PngMessageSink s;
  return s;
}

const char* messageTitle(int kind) {
  switch (kind) {
    case 2:
      return "Warning";
    case 3:
      return "Notice";
    default:
      return "Error";
  }
}

// Index of the first zero byte at or after `from`, `n` when there is none.
size_t zeroAt(const uint8_t* data, size_t from, size_t n) {
  // A `from` beyond `n` also yields `n`, with no byte read.
  for (size_t i = from; i < n; ++i) {
    if (data[i] == 0) return i;
  }
  return n;
}

bool toUtf16(const uint8_t* bytes, size_t count, bool utf8, char16_t** out, int* length) {
  return utf8 ? utf8ToUtf16(bytes, count, out, length) : latin1ToUtf16(bytes, count, out, length);
}

// zlib's own text for a result, which zlib leaves unset for some codes.
QString zlibMessage(const z_stream& stream, int result) {
  return QString::fromLatin1(stream.msg != nullptr ? stream.msg : zError(result));
}

// Inflates a whole zlib stream in two passes: the first counts (and stops past `limit`), the
// second fills one buffer of that size. Null on failure, with its message unless the limit was
// passed: then *over is set and the caller says which cap it was. *work is what the first pass
// inflated.
uint8_t* inflateText(const uint8_t* input, size_t count, size_t limit, size_t* outCount, bool* over,
                     size_t* work) {
  *over = false;
  *work = 0;
  // Zeroed allocator fields make zlib use its default malloc and free.
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(count);
  if (inflateInit(&stream) != Z_OK) {
    pngMessage(0, QStringLiteral("inflate error: %1").arg(zlibMessage(stream, Z_STREAM_ERROR)));
    return nullptr;
  }
  uint8_t scratch[kScratchBytes];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    // Each round overwrites the same scratch, because this pass only needs total_out.
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    result = inflate(&stream, Z_NO_FLUSH);
    *work = stream.total_out;
    // A truncated stream ends here too: once inflate can make no progress it returns Z_BUF_ERROR,
    // so the loop can't spin.
    if (result != Z_OK && result != Z_STREAM_END) {
      pngMessage(0, QStringLiteral("inflate error: %1").arg(zlibMessage(stream, result)));
      inflateEnd(&stream);
      return nullptr;
    }
    // Checked after each round, so the total can pass the limit by at most one scratch buffer, 16
    // KiB, before the loop stops.
    if (stream.total_out > limit) {
      *over = true;
      inflateEnd(&stream);
      return nullptr;
    }
  }
  const size_t total = stream.total_out;
  inflateEnd(&stream);

  // The spare bytes also keep the request above zero for an empty text, so a null result can only
  // mean that memory ran out.
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(total + 50));
  if (buffer == nullptr) {
    pngMessage(0, QStringLiteral("can’t alloc memory for uncompress"));
    return nullptr;
  }
  z_stream second{};
  second.next_in = const_cast<Bytef*>(input);
  second.avail_in = static_cast<uInt>(count);
  second.next_out = buffer;
  second.avail_out = static_cast<uInt>(total + 50);
  // Z_FINISH must reach the stream's end in this single call, which works because the first pass
  // measured the room.
  const bool ok = inflateInit(&second) == Z_OK && inflate(&second, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&second);
  if (!ok) {
    pngMessage(0, QStringLiteral("decompression error"));
    std::free(buffer);
    return nullptr;
  }
  *outCount = second.total_out;
  return buffer;
}

}  // namespace

// ---- Messages ---------------------------------------------------------------------------------

void setPngMessageSink(PngMessageSink sink) {
  QMutexLocker lock(&sinkMutex());
  sinkStore() = std::move(sink);
}

void pngMessage(int kind, const QString& text) {
  // The cap is in UTF-16 units and covers the text alone, not the title.
  const QString cut = text.left(kMessageUnits);
  const QString title = QString::fromLatin1(messageTitle(kind));
  // The sink is copied under the lock and called outside it, so a sink may itself send a message
  // or install another sink without deadlock.
  PngMessageSink sink;
  {
    QMutexLocker lock(&sinkMutex());
    sink = sinkStore();
  }
  if (sink) {
    sink(kind, title, cut);
    return;
  }
  const QByteArray line = (title + ": " + cut).toUtf8();
  if (kind == 2) {
    LOG(WARNING) << "PngChunkFile " << line.constData();
  } else if (kind == 3) {
    LOG(INFO) << "PngChunkFile " << line.constData();
  } else {
    LOG(ERROR) << "PngChunkFile " << line.constData();
  }
}

// ---- Supporting functions ---------------------------------------------------------------------

bool latin1ToUtf16(const uint8_t* bytes, size_t count, char16_t** out, int* length) {
  *out = nullptr;
  *length = 0;
  // One extra unit holds the closing zero, so empty input still yields an allocated empty string.
  // The caller frees the buffer with free().
  char16_t* buffer = static_cast<char16_t*>(std::malloc((count + 1) * sizeof(char16_t)));
  if (buffer == nullptr) return false;
  // Latin-1 byte values equal their Unicode code points, so widening is the whole conversion.
  for (size_t i = 0; i < count; ++i) buffer[i] = bytes[i];
  buffer[count] = 0;
  *out = buffer;
  *length = static_cast<int>(count);
  return true;
}

// Lenient decoder: malformed or unfinished sequences are dropped and don't fail the call; false
// means only that memory ran out. `pending` counts the continuation bytes still expected and
// `value` gathers their bits. E2 82 AC gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364,
// which is U+20AC.
bool utf8ToUtf16(const uint8_t* bytes, size_t count, char16_t** out, int* length) {
  *out = nullptr;
  *length = 0;
  // One unit for each byte that can end in one unit, two for a four-byte lead, and spare room.
  size_t units = 5;
  // This count must cover everything the second loop writes. Continuation bytes add nothing, since
  // their output is already counted at the lead byte.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x80 || (b >= 0xC0 && b <= 0xEF)) {
      units += 1;
    } else if (b >= 0xF0 && b <= 0xF7) {
      units += 2;
    }
  }
  char16_t* buffer = static_cast<char16_t*>(std::malloc(units * sizeof(char16_t)));
  if (buffer == nullptr) return false;
  size_t n = 0;
  int pending = 0;
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      buffer[n++] = b;
      // An ASCII byte ends an unfinished sequence, whose bits are discarded.
      pending = 0;
    } else if (b >= 0xC0 || pending == 0) {
      // A new lead byte in the middle of a sequence likewise abandons the old one and starts
      // afresh.
      if (b >= 0xC0 && b <= 0xDF) {
        value = b & 0x1F;
        pending = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        value = b & 0x0F;
        pending = 2;
      } else if (b >= 0xF0 && b <= 0xF7) {
        value = b & 0x07;
        pending = 3;
      } else {
        pending = 0;  // a stray continuation byte or 0xF8..0xFF
      }
    } else {
      value = value * 64 + (b & 0x3F);
      if (--pending == 0) {
        // Surrogate values are not characters of their own, so a replacement character stands in
        // for them.
        if (value >= 0xD800 && value <= 0xDFFF) {
          buffer[n++] = 0xFFFD;
        } else if (value > 0xFFFF) {
          // U+1F600 less 0x10000 is 0xF600; its upper bits, 0x3D, give 0xD83D, and the low ten
          // bits, 0x200, give 0xDE00 in the next unit. The low half needs no subtraction because
          // 0x10000 has no bits there.
          buffer[n++] = static_cast<char16_t>(0xD800 | (((value - 0x10000) >> 10) & 0x3FF));
          buffer[n++] = static_cast<char16_t>(0xDC00 | (value & 0x3FF));
        } else {
          buffer[n++] = static_cast<char16_t>(value);
        }
      }
    }
  }
  buffer[n] = 0;
  *out = buffer;
  *length = static_cast<int>(n);
  return true;
}

// Works on the raw register: the caller starts with 0xFFFFFFFF and inverts the result at the end.
// Without an inversion in here, calls can be chained over separate pieces, as readChunk does with
// type and data.
uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count) {
  // Built once, on the first call; the language makes that initialisation thread-safe.
  static const auto table = [] {
    struct Table {
      uint32_t v[256];
    } t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[n] = c;
    }
    return t;
  }();
  for (size_t i = 0; i < count; ++i) crc = table.v[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Most significant byte first: 00 00 01 02 gives 258. Needs four readable bytes.
uint32_t readUInt32BE(const uint8_t* b) {
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// ---- PngChunk ---------------------------------------------------------------------------------

PngChunk::~PngChunk() {
  // free() ignores null, so a record abandoned halfway through reading or decoding can be deleted
  // as well.
  std::free(m_data);
  std::free(m_text);
  std::free(m_keyword);
  std::free(m_language);
  std::free(m_translatedKeyword);
}

// Splits the chunk into keyword, optional fields and text, with `q` as the offset of the next
// unread byte. The flag is set before any work, so decoding is tried once; a repeat call returns
// true whatever the first one found, and m_text tells whether there is text.
bool PngChunk::decodeTextChunk() {
  if (m_textDecoded) return true;
  m_textDecoded = 1;
  m_text = nullptr;
  m_textLength = 0;
  // Past the file's text budget nothing more is decoded (and nothing inflated).
  if (m_file == nullptr || m_file->m_textStopped) return false;
  const size_t n = m_length;
  const size_t k = zeroAt(m_data, 0, n);
  // An empty chunk stops here with k = 0, before m_data is read.
  if (k < 1 || k > 79) return false;
  int keywordLength = 0;
  if (!latin1ToUtf16(m_data, k, &m_keyword, &keywordLength)) return false;
  size_t q = k + 1;
  bool utf8 = false;
  int method = 0;
  if (m_typeId == kZtxt) {
    if (q + 1 > n) return false;
    method = m_data[q];
    q += 1;
    m_compressed = 1;
  } else if (m_typeId == kItxt) {
    // The least that can follow the keyword is a compression flag, a method byte and the two zeros
    // ending the language and the translated keyword.
    if (q + 4 > n) return false;
    if (m_data[q] != 0) m_compressed = 1;
    method = m_data[q + 1];
    q += 2;
    const size_t languageEnd = zeroAt(m_data, q, n);
    int unused = 0;
    if (!latin1ToUtf16(m_data + q, languageEnd - q, &m_language, &unused)) return false;
    q = languageEnd + 1;
    // If the language had no closing zero, languageEnd is n and q is n + 1, which fails here
    // before the next field is touched.
    if (q + 1 > n) return false;
    const size_t translatedEnd = zeroAt(m_data, q, n);
    if (!utf8ToUtf16(m_data + q, translatedEnd - q, &m_translatedKeyword, &unused)) return false;
    q = translatedEnd + 1;
    utf8 = true;
  }
  // Equality is allowed and means empty text; n + 1 means that the last field never had its
  // closing zero.
  if (q > n) return false;
  return decodeText(q, utf8, method);
}

// Expects q <= m_length, which decodeTextChunk has checked, so n - q can't wrap around.
bool PngChunk::decodeText(size_t q, bool utf8, int method) {
  const size_t n = m_length;
  if (m_compressed) {
    // Method 0, zlib's deflate, is the only one handled.
    if (method != 0) return false;
    // The tighter of the two caps: this text's own and what is left of the file's.
    const size_t left = m_file->textLeft();
    const size_t limit = std::min(PngChunkFile::kMaxTextBytes, left);
    size_t count = 0;
    bool over = false;
    size_t work = 0;
    uint8_t* inflated = inflateText(m_data + q, n - q, limit, &count, &over, &work);
    // Being over with a limit below the per-text cap means the file's remainder was the tighter
    // one, so text reading stops for the whole file. Otherwise only this text is refused, further
    // down. inflateText returned null, so nothing has to be freed.
    if (over && limit < PngChunkFile::kMaxTextBytes) {
      m_file->stopText(QStringLiteral("more than %1 bytes of text in the file")
                           .arg(PngChunkFile::kMaxFileTextBytes));
      return false;
    }
    // Inflating costs what it made, also when the text is refused: the file's text work stays
    // within its budget.
    m_file->takeText(std::min(work, limit));
    if (over) {
      // An inflate bomb: the text would exceed what any job data needs.
      pngMessage(
          0,
          QStringLiteral("inflate error: %1")
              .arg(QStringLiteral("text larger than %1 bytes").arg(PngChunkFile::kMaxTextBytes)));
    }
    // A stream that does not inflate leaves the record without text; the keyword still stands.
    if (inflated == nullptr) return true;
    // If the conversion runs out of memory, m_text stays null and the record looks like one whose
    // stream didn't inflate.
    toUtf16(inflated, count, utf8, &m_text, &m_textLength);
    std::free(inflated);
    return true;
  }
  // Uncompressed text is charged by its stored bytes, before conversion to UTF-16.
  if (!m_file->takeText(n - q)) return false;
  if (!toUtf16(m_data + q, n - q, utf8, &m_text, &m_textLength)) {
    if (!utf8) {
      pngMessage(1, QStringLiteral("can’t alloc memory"));
      return false;
    }
  }
  return true;
}

// ---- PngChunkFile -----------------------------------------------------------------------------

class PngChunkFile::Reader {
 public:
  explicit Reader(const QString& path) : file_(path) {}
  bool open() { return file_.open(QIODevice::ReadOnly); }
  qint64 size() const { return file_.size(); }
  // Bytes read into `into` (at most `count`); -1 when the read fails.
  qint64 read(uint8_t* into, qint64 count) {
    return file_.read(reinterpret_cast<char*>(into), count);
  }

 private:
  // Closed by its destructor, so the constructor's early returns need no clean-up.
  QFile file_;
};

// Loads the whole file at once. An early return leaves m_loaded unset, whereas damage found later
// in the chunks only ends the loop and still counts as loaded.
PngChunkFile::PngChunkFile(const char16_t* path, const char16_t* name) {
  m_capacity = kFirstRoom;
  m_chunks = static_cast<PngChunk**>(std::calloc(m_capacity, sizeof(PngChunk*)));
  // With capacity 0 the first growChunks call tries the allocation again, as realloc on null acts
  // like malloc.
  if (m_chunks == nullptr) m_capacity = 0;
  static const char16_t kUntitled[] = u"untitled";
  std::memcpy(m_name, kUntitled, sizeof kUntitled);
  if (name != nullptr) {
    size_t i = 0;
    // Longer names are cut to 259 units, leaving the 260th for the closing zero.
    for (; i < 259 && name[i] != 0; ++i) m_name[i] = name[i];
    m_name[i] = 0;
  }
  // Stands until an IHDR with at least 13 data bytes supplies the real value.
  m_colorType = 255;

  const QString filePath = path != nullptr ? QString::fromUtf16(path) : QString();
  Reader file(filePath);
  if (!file.open()) {
    pngMessage(0, QStringLiteral("Can’t open file (%1)").arg(filePath));
    return;
  }
  if (file.size() > kMaxFileBytes) {
    m_kind = 0;
    pngMessage(0, QStringLiteral("File too large (%1 bytes, at most %2)")
                      .arg(file.size())
                      .arg(kMaxFileBytes));
    return;
  }
  // The size check above has to keep kMaxFileBytes within 32 bits, or this cast would lose part of
  // the size.
  m_fileSize = static_cast<uint32_t>(file.size());
  if (file.read(m_signature, 8) != 8) {
    m_kind = 0;
    pngMessage(0, QStringLiteral("Unrecognized file format\n\nThis is not a valid PNG file."));
    return;
  }
  m_kind = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::memcmp(m_signature, kSignatures[i], 8) == 0) m_kind = i + 1;
  }
  if (m_kind == 0) {
    pngMessage(0, QStringLiteral("Unrecognized file format\n\nThis is not a valid PNG file."));
    return;
  }
  // The first chunk follows the 8 signature bytes. `p` tracks where the current chunk starts, for
  // bounds and messages; the reads themselves are sequential.
  qint64 p = 8;
  while (readChunk(file, p)) {
  }
  m_loaded = 1;
}

PngChunkFile::~PngChunkFile() {
  // The records must go first, because they are reached through the array freed next.
  clearChunks();
  std::free(m_chunks);
}

bool PngChunkFile::takeText(size_t bytes) {
  if (m_textStopped) return false;
  // m_textUsed never exceeds the cap, so the subtraction can't wrap; adding first could overflow.
  // A request for exactly the remainder is granted, and a refused one is not charged.
  if (bytes > kMaxFileTextBytes - m_textUsed) {
    stopText(QStringLiteral("more than %1 bytes of text in the file").arg(kMaxFileTextBytes));
    return false;
  }
  m_textUsed += bytes;
  return true;
}

void PngChunkFile::stopText(const QString& why) {
  // Never reset here, so later records of this file decode no text.
  m_textStopped = true;
  textNotice(why);
}

void PngChunkFile::textNotice(const QString& why) {
  // One notice per file, whether the chunk cap or the byte budget was hit first.
  if (m_textNoticed) return;
  m_textNoticed = true;
  pngMessage(2, QStringLiteral("Text reading stopped: %1; the text read so far is kept.").arg(why));
}

PngChunk* PngChunkFile::chunk(int i) const { return i >= 0 && i < m_count ? m_chunks[i] : nullptr; }

// Keeps the array and its capacity; only the records are deleted.
void PngChunkFile::clearChunks() {
  for (int i = 0; i < m_count; ++i) delete m_chunks[i];
  m_count = 0;
}

bool PngChunkFile::growChunks() {
  if (m_count < m_capacity) return true;
  // Room goes 200, 400, 800 and so on, computed in 64 bits so that doubling can't overflow before
  // the cap is checked.
  const qint64 room = m_capacity < kFirstRoom ? kFirstRoom : qint64(m_capacity) * 2;
  if (room > kMaxRoom) {
    // The list's cap: what was read so far stays.
    LOG(ERROR) << "PngChunkFile: more than " << m_count << " chunks; reading stops there";
    return false;
  }
  auto* grown = static_cast<PngChunk**>(std::realloc(m_chunks, size_t(room) * sizeof(PngChunk*)));
  if (grown == nullptr) {
    pngMessage(1, QStringLiteral("can’t alloc memory for chunks array"));
    // After a failed realloc the old array is still valid and still owned by m_chunks, so its
    // records can be deleted and the destructor can free it.
    clearChunks();
    return false;
  }
  m_chunks = grown;
  m_capacity = static_cast<int>(room);
  return true;
}

// Reads one chunk at `p` and returns whether to go on. Until the record is stored in m_chunks this
// function owns it, so each exit before that has to delete it.
bool PngChunkFile::readChunk(Reader& file, qint64& p) {
  uint8_t head[8];
  const qint64 got = file.read(head, 8);
  // No bytes at a chunk boundary is the normal end of the file, so it passes without a message.
  if (got <= 0) return false;
  if (got < 8) {
    pngMessage(2, QStringLiteral("Garbage found at end of file"));
    return false;
  }
  auto* record = new PngChunk();
  record->m_length = readUInt32BE(head);
  std::memcpy(record->m_type, head + 4, 4);
  record->m_type[4] = 0;
  record->m_file = this;
  // Four ASCII letters are required; anything else is taken as the end of the usable data.
  for (int i = 4; i < 8; ++i) {
    if (!isLetter(head[i])) {
      pngMessage(2, QStringLiteral("Invalid chunk type found at file position %1. This may "
                                   "indicate garbage at the end of the file.")
                        .arg(p));
      delete record;
      return false;
    }
  }
  for (int i = 0; i < 4; ++i) record->m_typeName[i] = static_cast<char16_t>(head[4 + i]);
  record->m_typeName[4] = 0;

  // A chunk takes 12 bytes besides its data: length, type and CRC, four each. With p = 8 and n =
  // 13 the file must hold at least 33 bytes.
  const qint64 n = record->m_length;
  // 64-bit and against the bytes really left: a length from the file never sizes a buffer
  // beyond the file.
  if (n > 0 && p + 12 + n > qint64(m_fileSize)) {
    pngMessage(2, QStringLiteral("Bogus chunk length found. This may indicate garbage at the end "
                                 "of the file."));
    delete record;
    return false;
  }
  if (n > 0) {
    record->m_data = static_cast<uint8_t*>(std::malloc(size_t(n)));
    if (record->m_data == nullptr) {
      pngMessage(1, QStringLiteral("Can’t allocate memory for chunk"));
      delete record;
      return false;
    }
  }
  uint8_t stored[4];
  if ((n > 0 && file.read(record->m_data, n) != n) || file.read(stored, 4) != 4) {
    pngMessage(2, QStringLiteral("Garbage found at end of file"));
    delete record;
    return false;
  }
  // The stored CRC is read but not compared: a wrong one is no error.
  uint32_t crc = crc32Update(0xFFFFFFFFu, head + 4, 4);
  // The CRC covers type and data but not the length field.
  if (n > 0) crc = crc32Update(crc, record->m_data, size_t(n));
  // m_crc holds the computed value, not the one stored in the file.
  record->m_crc = crc ^ 0xFFFFFFFFu;

  record->m_typeId = chunkTypeId(record->m_type);
  if (record->m_typeId == kText || record->m_typeId == kZtxt || record->m_typeId == kItxt) {
    // Text chunks past the file's cap are passed over; the other chunks are still read.
    if (m_textChunks >= kMaxTextChunks) {
      textNotice(QStringLiteral("more than %1 text chunks").arg(kMaxTextChunks));
      delete record;
      // The chunk's bytes are already consumed, so `p` must move past them here too, or the next
      // bounds check would use a stale position.
      p += n + 12;
      return true;
    }
    ++m_textChunks;
  }
  if (!growChunks()) {
    delete record;
    return false;
  }
  // From here the list owns the record, and clearChunks deletes it.
  m_chunks[m_count++] = record;
  // The length test keeps the fixed offsets inside m_data; a shorter IHDR is kept as a record but
  // sets no dimensions.
  if (record->m_typeId == kIhdr && n >= 13) {
    m_width = readUInt32BE(record->m_data);
    m_height = readUInt32BE(record->m_data + 4);
    m_bitDepth = record->m_data[8];
    m_colorType = record->m_data[9];
  }
  p += n + 12;
  return true;
}

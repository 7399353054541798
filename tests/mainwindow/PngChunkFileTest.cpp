// The PNG text-chunk reader on small files written here: the chunk structure, the three text
// chunk kinds, the UTF-8 rules, and hostile files that must end in an error without reading or
// allocating beyond the caps (the test runs with an allocation ceiling, see png_chunks.cmake).
#include "PngChunkFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "HeapPeak.h"

namespace {

using pelmar::test::HeapPeak;

// One call of the message sink. The kinds checked here are 0 (title Error), 2 (Warning) and 3
// (Notice).
struct Message {
  int kind;
  QString title;
  QString text;
};

// Most significant byte first, as PNG stores numbers; each char() keeps the low 8 bits, so 500
// becomes 00 00 01 F4.
QByteArray be32(uint32_t v) {
  QByteArray b(4, 0);
  b[0] = char(v >> 24);
  b[1] = char(v >> 16);
  b[2] = char(v >> 8);
  b[3] = char(v);
  return b;
}

uint32_t zlibCrc(const QByteArray& typeAndData) {
  return uint32_t(crc32(crc32(0, nullptr, 0),
                        reinterpret_cast<const Bytef*>(typeAndData.constData()),
                        uInt(typeAndData.size())));
}

// One chunk with its length, type, data and (unless told otherwise) correct CRC.
QByteArray chunk(const char* type, const QByteArray& data, bool goodCrc = true) {
  // Takes exactly four characters of type, so a type must have at least that many.
  const QByteArray body = QByteArray(type, 4) + data;
  return be32(uint32_t(data.size())) + body + be32(goodCrc ? zlibCrc(body) : 0x12345678u);
}

// Makes a complete zlib stream, the form that zTXt and compressed iTXt carry. compress replaces
// the upper bound in size with the real length, and the buffer is cut to it.
QByteArray deflated(const QByteArray& text) {
  uLongf size = compressBound(uLong(text.size()));
  QByteArray out(int(size), 0);
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size()));
  out.resize(int(size));
  return out;
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

QByteArray ihdr(uint32_t w, uint32_t h) {
  // 13 bytes of data: width, height, then depth 8, colour type 2 and three zeros. The explicit 5
  // keeps the zero bytes, at which a plain C string would end.
  return chunk("IHDR", be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5));
}

// There is no IDAT, since these tests look at chunks and not at pixels. With one chunk in the
// middle the file has three records, and that chunk has index 1.
QByteArray png(const QByteArray& middle) {
  return kPngSignature + ihdr(3, 2) + middle + chunk("IEND", QByteArray());
}

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(char(v));
  return b;
}

// A null pointer becomes an empty string, so comparisons through this helper can't tell the two
// apart; tests that care check the pointer itself.
std::u16string u16(const char16_t* s) { return s == nullptr ? std::u16string() : s; }

// Collects the reader's messages in messages_ and keeps one reader alive in file_. A test writes
// bytes to a file, reads it through read() and then looks at the records and the messages.
class PngChunkFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setPngMessageSink([this](int kind, const QString& title, const QString& text) {
      messages_.push_back({kind, title, text});
    });
  }
  // The sink's lambda holds a pointer to this fixture, so it must be gone before the fixture is
  // destroyed.
  void TearDown() override { setPngMessageSink({}); }

  QString write(const QByteArray& content, const QString& name = QStringLiteral("f.png")) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile closes when it goes out of scope, so the content is written out by the time the
    // caller opens the path.
    f.write(content);
    return path;
  }

  // Reads the file; the reader object lives until the next read.
  PngChunkFile& read(const QString& path) {
    // messages_ therefore holds only what this read and the decoding after it report, which lets
    // tests expect an exact count even after several reads.
    messages_.clear();
    // The new reader is built before the old one is deleted, so both exist for a moment.
    file_.reset(new PngChunkFile(reinterpret_cast<const char16_t*>(path.utf16()),
                                 reinterpret_cast<const char16_t*>(path.utf16())));
    return *file_;
  }

  PngChunkFile& readBytes(const QByteArray& content) { return read(write(content)); }

  // The one text chunk of a PNG whose middle is `text`, decoded.
  PngChunk* decodedText(const QByteArray& middle, bool* decoded) {
    // Building a new reader ends the life of the previous one, so a chunk pointer from an earlier
    // call must not be used after this.
    PngChunkFile& f = readBytes(png(middle));
    EXPECT_EQ(f.chunkCount(), 3);
    PngChunk* c = f.chunk(1);
    *decoded = c != nullptr && c->decodeTextChunk();
    return c;
  }

  QTemporaryDir dir_;
  std::vector<Message> messages_;
  // Owns the reader whose records the tests point into.
  std::unique_ptr<PngChunkFile> file_;
};

TEST_F(PngChunkFileTest, ReadsEveryChunkOfAPngInOrder) {
  PngChunkFile& f = readBytes(png(chunk("tEXt", QByteArray("a\0b", 3))));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(f.loaded());
  EXPECT_EQ(f.kind(), 1);
  ASSERT_EQ(f.chunkCount(), 3);
  EXPECT_STREQ(f.chunk(0)->type(), "IHDR");
  EXPECT_EQ(f.chunk(0)->typeId(), 1);
  EXPECT_STREQ(f.chunk(1)->type(), "tEXt");
  EXPECT_EQ(f.chunk(1)->typeId(), 11);
  EXPECT_EQ(u16(f.chunk(1)->typeName()), u"tEXt");
  EXPECT_STREQ(f.chunk(2)->type(), "IEND");
  EXPECT_EQ(f.chunk(2)->length(), 0u);
  // A chunk without data gives a null pointer, so length() has to be looked at before data() is
  // used.
  EXPECT_EQ(f.chunk(2)->data(), nullptr);
  // An index outside the list, past the end or negative, gives null.
  EXPECT_EQ(f.chunk(3), nullptr);
  EXPECT_EQ(f.chunk(-1), nullptr);
  EXPECT_EQ(f.width(), 3u);
  EXPECT_EQ(f.height(), 2u);
  EXPECT_EQ(f.bitDepth(), 8);
  EXPECT_EQ(f.colorType(), 2);
}

TEST_F(PngChunkFileTest, TellsTheThreeSignaturesApartAndUnknownTypesGetIdZero) {
  const struct {
    const char* signature;
    int kind;
  } cases[] = {{"\x8aMNG\r\n\x1a\n", 2}, {"\x8bJNG\r\n\x1a\n", 3}};
  for (const auto& c : cases) {
    // Neither IHDR nor IEND is present, and the chunk is still recorded: the list does not depend
    // on them, and an unknown type is kept with id 0.
    PngChunkFile& f = readBytes(QByteArray(c.signature, 8) + chunk("abCD", "x"));
    EXPECT_EQ(f.kind(), c.kind);
    ASSERT_EQ(f.chunkCount(), 1);
    EXPECT_EQ(f.chunk(0)->typeId(), 0);
  }
}

TEST_F(PngChunkFileTest, AMissingFileIsOneMessageWithItsPath) {
  const QString path = dir_.filePath("absent.png");
  PngChunkFile& f = read(path);
  // A failed open still leaves an object that can be asked for its chunks; it has none.
  EXPECT_EQ(f.chunkCount(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, 0);
  EXPECT_EQ(messages_[0].title, QString("Error"));
  EXPECT_EQ(messages_[0].text, QString("Can’t open file (%1)").arg(path));
}

TEST_F(PngChunkFileTest, AJpegIsNoPng) {
  // Eleven bytes, more than the 8 of a signature, so it is the content that is refused and not the
  // length.
  PngChunkFile& f = readBytes(bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0}));
  EXPECT_EQ(f.chunkCount(), 0);
  EXPECT_EQ(f.kind(), 0);
  EXPECT_FALSE(f.loaded());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, 0);
  EXPECT_EQ(messages_[0].text,
            QString("Unrecognized file format\n\nThis is not a valid PNG file."));
}

TEST_F(PngChunkFileTest, ShortAndDamagedFilesKeepTheChunksBeforeTheDamage) {
  // Two whole records, IHDR and tEXt, which must survive whatever follows them.
  const QByteArray good = kPngSignature + ihdr(3, 2) + chunk("tEXt", QByteArray("a\0b", 3));
  // 13 data bytes make a 25-byte chunk. Without its last 6 bytes, 19 remain: 8 of header and 11 of
  // the 13 announced.
  const QByteArray cut = chunk("tEXt", QByteArray("key\0long text", 13));
  // The wording depends on the damage. A length that reaches past the end is called bogus, while
  // an empty chunk with 2 of its 4 CRC bytes, or 3 bytes that can't even hold a header, is
  // garbage. The position in the last message is where the damaged chunk starts, at its length
  // field, not at its type.
  const struct {
    const char* name;
    QByteArray content;
    int chunks;
    QString message;
  } cases[] = {
      {"cut inside a chunk's data", good + cut.left(cut.size() - 6), 2,
       "Bogus chunk length found. This may indicate garbage at the end of the file."},
      {"cut inside the CRC of an empty chunk", good + chunk("IEND", {}).left(10), 2,
       "Garbage found at end of file"},
      {"3 stray bytes after IEND", good + chunk("IEND", {}) + "xyz", 3,
       "Garbage found at end of file"},
      {"a type that is no letters", good + be32(0) + "IE1D" + be32(0), 2,
       QString("Invalid chunk type found at file position %1. This may indicate garbage at the "
               "end of the file.")
           .arg(good.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PngChunkFile& f = readBytes(c.content);
    EXPECT_EQ(f.chunkCount(), c.chunks);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].kind, 2);
    EXPECT_EQ(messages_[0].title, QString("Warning"));
    EXPECT_EQ(messages_[0].text, c.message);
  }
}

TEST_F(PngChunkFileTest, AWrongCrcIsReadWithoutAMessage) {
  const QByteArray data("k\0v", 3);
  PngChunkFile& f = readBytes(png(chunk("tEXt", data, false)));
  EXPECT_TRUE(messages_.empty());
  ASSERT_EQ(f.chunkCount(), 3);
  // crc() is the value computed from type and data, not the wrong one stored in the file.
  EXPECT_EQ(f.chunk(1)->crc(), zlibCrc(QByteArray("tEXt") + data));
}

// IHDR has 4 + 4 + 4 = 12 bytes here, one short of the 13 it needs. Its 640 by 480 is then not
// taken over: the size stays at 1 by 1 and the colour type at 255.
TEST_F(PngChunkFileTest, ShortIhdrLeavesTheSizeAtOne) {
  PngChunkFile& f =
      readBytes(kPngSignature + chunk("IHDR", be32(640) + be32(480) + QByteArray(4, 8)));
  ASSERT_EQ(f.chunkCount(), 1);
  EXPECT_EQ(f.width(), 1u);
  EXPECT_EQ(f.height(), 1u);
  EXPECT_EQ(f.colorType(), 255);
}

TEST_F(PngChunkFileTest, TextKeywordsOfOneTo79Bytes) {
  // The pairs at 79 and 80 bytes and at zero bytes test both ends of the permitted keyword length.
  // Text is optional but the zero after the keyword is not. The Latin-1 byte E9 becomes the single
  // unit U+00E9.
  const struct {
    const char* name;
    QByteArray data;
    bool decoded;
    std::u16string keyword;
    std::u16string text;
  } cases[] = {
      {"k, zero, v", QByteArray("k\0v", 3), true, u"k", u"v"},
      {"Latin-1 text", QByteArray("Title\0caf\xe9", 10), true, u"Title", u"caf\u00e9"},
      {"79-byte keyword", QByteArray(79, 'a') + QByteArray("\0t", 2), true,
       std::u16string(79, u'a'), u"t"},
      {"80-byte keyword", QByteArray(80, 'a') + QByteArray("\0t", 2), false, u"", u""},
      {"empty keyword", QByteArray("\0text", 5), false, u"", u""},
      {"no zero after the keyword", QByteArray("keyword"), false, u"", u""},
      {"nothing after the zero", QByteArray("key\0", 4), true, u"key", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool decoded = false;
    PngChunk* t = decodedText(chunk("tEXt", c.data), &decoded);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(decoded, c.decoded);
    if (!c.decoded) continue;
    EXPECT_EQ(u16(t->keyword()), c.keyword);
    EXPECT_EQ(u16(t->text()), c.text);
    EXPECT_EQ(t->textLength(), int(c.text.size()));
    EXPECT_FALSE(t->compressed());
    EXPECT_TRUE(t->decodeTextChunk());  // a second call keeps the result
  }
}

// zTXt data is the keyword, a zero, one method byte and the stream, so the second zero in
// "json\0\0" is method 0, the zlib one. Another method, or none, makes decodeTextChunk return
// false.
TEST_F(PngChunkFileTest, ZtxtInflatesZlibAndRefusesOtherMethods) {
  bool decoded = false;
  PngChunk* z =
      decodedText(chunk("zTXt", QByteArray("json\0\0", 6) + deflated("{\"x\":1}")), &decoded);
  EXPECT_TRUE(decoded);
  EXPECT_TRUE(z->compressed());
  EXPECT_EQ(u16(z->text()), u"{\"x\":1}");
  EXPECT_TRUE(messages_.empty());

  decodedText(chunk("zTXt", QByteArray("json\0\1", 6) + deflated("x")), &decoded);
  EXPECT_FALSE(decoded);
  decodedText(chunk("zTXt", QByteArray("json\0", 5)), &decoded);
  EXPECT_FALSE(decoded) << "no method byte";
}

// A damaged stream is not the same as a refused chunk: decodeTextChunk returns true and the
// keyword is there, but text() is null and an error message has been sent. A caller must check
// text() as well as the result.
TEST_F(PngChunkFileTest, ADamagedZtxtStreamSaysWhyAndLeavesNoText) {
  bool decoded = false;
  // zlib wants the first two bytes, read as one number, to be a multiple of 31. 0x0102 is 258,
  // which leaves 10, hence the header message.
  PngChunk* z = decodedText(chunk("zTXt", QByteArray("json\0\0\x01\x02\x03\x04", 10)), &decoded);
  EXPECT_TRUE(decoded);
  EXPECT_EQ(z->text(), nullptr);
  EXPECT_EQ(z->textLength(), 0);
  EXPECT_EQ(u16(z->keyword()), u"json");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, 0);
  EXPECT_EQ(messages_[0].text, QString("inflate error: incorrect header check"));

  // A stream cut short: zlib runs out of input.
  const QByteArray stream = deflated(QByteArray(300, 'q'));
  decodedText(chunk("zTXt", QByteArray("json\0\0", 6) + stream.left(stream.size() / 2)), &decoded);
  EXPECT_TRUE(decoded);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].text.startsWith("inflate error: ")) << qPrintable(messages_[0].text);
}

TEST_F(PngChunkFileTest, ItxtDecodesUtf8) {
  // Keyword "k", its zero, compression flag 0, method 0, then the language tag and the translated
  // keyword, each ended by a zero: 4 + 3 + 6 = 13 bytes.
  const QByteArray head("k\0\0\0en\0Titel\0", 13);
  // ED A0 80 would be U+D800, half of a surrogate pair, and becomes one U+FFFD. F0 9F 98 80 is
  // U+1F600, which takes two UTF-16 units, so textLength() counts units and not characters. Stray
  // or unfinished bytes vanish without a replacement, and the bytes after them are still decoded.
  const struct {
    const char* name;
    QByteArray text;
    std::u16string expected;
  } cases[] = {
      {"C3 A9", bytes({0xC3, 0xA9}), u"\u00e9"},
      {"an encoded surrogate", bytes({0xED, 0xA0, 0x80}), u"\ufffd"},
      {"four bytes", bytes({0xF0, 0x9F, 0x98, 0x80}), std::u16string{0xD83D, 0xDE00}},
      {"a stray continuation byte is dropped", bytes({'a', 0x80, 'b'}), u"ab"},
      {"a new lead abandons an unfinished sequence", bytes({0xE2, 0x82, 0xC3, 0xA9}), u"\u00e9"},
      {"an unfinished sequence at the end is dropped", bytes({'a', 0xE2, 0x82}), u"a"},
      {"F8 is dropped", bytes({0xF8, 'z'}), u"z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool decoded = false;
    PngChunk* t = decodedText(chunk("iTXt", head + c.text), &decoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(u16(t->text()), c.expected);
    EXPECT_EQ(t->textLength(), int(c.expected.size()));
    EXPECT_EQ(u16(t->languageTag()), u"en");
    EXPECT_EQ(u16(t->translatedKeyword()), u"Titel");
  }
}

TEST_F(PngChunkFileTest, CompressedItxtAndShortItxt) {
  bool decoded = false;
  // Flag 1 and method 0, with an empty language tag and an empty translated keyword. The stream
  // inflates to E4 BD A0, which is then read as UTF-8: U+4F60.
  PngChunk* t = decodedText(
      chunk("iTXt", QByteArray("k\0\1\0\0\0", 6) + deflated(bytes({0xE4, 0xBD, 0xA0}))), &decoded);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(t->compressed());
  EXPECT_EQ(u16(t->text()), u"\u4f60");

  // After the keyword's zero at least 4 bytes are needed: flag, method and the zeros that end the
  // two strings. The first case has 2 of them.
  const struct {
    const char* name;
    QByteArray data;
  } refused[] = {
      {"fewer than 4 bytes after the keyword", QByteArray("k\0\0\0", 4)},
      {"nothing after the keyword", QByteArray("k\0", 2)},
      {"no zero after the language tag", QByteArray("k\0\0\0enenen", 10)},
      {"compressed with method 1", QByteArray("k\0\1\1\0\0x", 7)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    decodedText(chunk("iTXt", c.data), &decoded);
    EXPECT_FALSE(decoded);
  }
}

// ---- Hostile files ----------------------------------------------------------------------------

TEST_F(PngChunkFileTest, ALengthNear4GiBWithFewBytesLeftIsBogus) {
  // left counts the bytes from the length field to the end of the file, always fewer than the 12
  // of an empty chunk. Subtracting in 32 bits would wrap: 8 - 12 is 0xFFFFFFFC, which is more than
  // the announced 0xFFFFFFF0, so a length test built on that difference would let the chunk
  // through.
  for (int left = 8; left <= 11; ++left) {
    SCOPED_TRACE(left);
    const QByteArray head = kPngSignature + ihdr(3, 2);
    PngChunkFile& f = readBytes(head + be32(0xFFFFFFF0u) + "tEXt" + QByteArray(left - 8, 'x'));
    EXPECT_EQ(f.chunkCount(), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text,
              QString("Bogus chunk length found. This may indicate garbage at the end of the "
                      "file."));
  }
}

TEST_F(PngChunkFileTest, AnInflateBombStopsAtTheTextCap) {
  // 2 MiB of text in a few kilobytes.
  const QByteArray bomb = deflated(QByteArray(2 * 1024 * 1024, 'a'));
  // Makes sure the stream really is tiny compared with its text, since otherwise the test would
  // show nothing about inflating.
  ASSERT_LT(bomb.size(), 10000);
  bool decoded = false;
  PngChunk* z = decodedText(chunk("zTXt", QByteArray("json\0\0", 6) + bomb), &decoded);
  EXPECT_TRUE(decoded);
  // Too much text ends like a damaged stream: decoded, but with no text at all, not with the part
  // that fitted.
  EXPECT_EQ(z->text(), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, 0);
  EXPECT_TRUE(messages_[0].text.startsWith("inflate error: ")) << qPrintable(messages_[0].text);

  // Just under the cap is still read.
  const QByteArray big(int(PngChunkFile::kMaxTextBytes) - 16, 'b');
  // z has to be assigned again, because the chunk it pointed to went away with the previous
  // reader.
  z = decodedText(chunk("zTXt", QByteArray("json\0\0", 6) + deflated(big)), &decoded);
  EXPECT_TRUE(decoded);
  EXPECT_EQ(z->textLength(), big.size());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PngChunkFileTest, AFileOverTheCapIsNotRead) {
  const QString path = write(png(QByteArray()));
  QFile f(path);
  // The file still starts with a valid PNG and is one byte over the limit, so its size alone is
  // the reason for the refusal.
  ASSERT_TRUE(f.resize(PngChunkFile::kMaxFileBytes + 1));  // sparse: costs no disk
  PngChunkFile& r = read(path);
  EXPECT_EQ(r.chunkCount(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, 0);
}

TEST_F(PngChunkFileTest, TheRecordListStopsAtItsCapKeepingWhatWasRead) {
  // 819,200 records fill the list (200 doubled twelve times); one more is not taken.
  const int cap = 819200;
  QByteArray content = kPngSignature;
  const QByteArray empty = chunk("tIME", QByteArray());
  // 819,201 chunks of 12 bytes and the signature come to 9,830,420 bytes; reserving them keeps the
  // loop from moving the buffer as it grows. tIME is no text chunk, so the separate limit on text
  // chunks does not end the list earlier.
  content.reserve(8 + (cap + 1) * empty.size());
  for (int i = 0; i < cap + 1; ++i) content += empty;
  PngChunkFile& f = readBytes(content);
  EXPECT_EQ(f.chunkCount(), cap);
  EXPECT_STREQ(f.chunk(cap - 1)->type(), "tIME");
}

// Files whose every text keeps within the per-text cap but whose texts together would be
// gigabytes: reading them as the window does (every record decoded in file order) stops at the
// file's text budget or chunk cap, keeps what came before, says so once, and holds little
// memory on the way.
TEST_F(PngChunkFileTest, TheFileAsAWholeKeepsWithinItsTextBudget) {
  const QByteArray job("{\"x\":100,\"y\":80,\"w\":200,\"h\":64,\"eyelids_type\":1}");
  const QByteArray jobChunk = chunk("tEXt", QByteArray("data\0", 5) + job);
  struct Case {
    const char* what;
    int chunks;
    int textBytes;      // each chunk's inflated text
    // The job data is itself one of the 256 text chunks kept, which leaves 255 for the others.
    int texts;          // text records kept after the job data
    int decoded;        // of those, decoded with their text
    int inflateErrors;  // of those, refused by the per-text cap
  } cases[] = {
      // 100 texts of 7 MB (a 700 KB file): three cost the budget their first MiB each, and the
      // fourth no longer fits.
      {"100 zTXt of 7 MB", 100, 7 * 1000 * 1000, 100, 0, 3},
      // 1,500 texts of 1 MB: four fit, and only 256 text chunks are kept.
      {"1,500 zTXt of 1 MB", 1500, 1000 * 1000, 255, 4, 0},
      // 2,000 texts just under the per-text cap.
      {"2,000 zTXt of 1 MiB", 2000, int(PngChunkFile::kMaxTextBytes) - 64, 255, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compressed once and repeated, so every text in the file has the same size.
    const QByteArray packed =
        chunk("zTXt", QByteArray("Comment\0\0", 9) + deflated(QByteArray(c.textBytes, 'a')));
    QByteArray middle = jobChunk;
    for (int i = 0; i < c.chunks; ++i) middle += packed;
    const QString path = write(png(middle));
    // read() alone would build the new reader while the old one still exists, and the peak
    // measured below would include both.
    file_.reset();  // the previous file's records are not this one's

    const HeapPeak heap;
    QElapsedTimer clock;
    clock.start();
    PngChunkFile& f = read(path);
    // IHDR, the job data, the texts kept and IEND.
    EXPECT_EQ(f.chunkCount(), 3 + c.texts);
    int decoded = 0, withText = 0;
    for (int i = 0; i < f.chunkCount(); ++i) {
      PngChunk* k = f.chunk(i);
      // False for IHDR and IEND, which hold no text, and for the texts that no longer fit the
      // budget. A text refused by the per-text cap returns true and is told apart by its null
      // text().
      if (!k->decodeTextChunk()) continue;
      ++decoded;
      if (k->text() != nullptr) ++withText;
    }
    // Taken before the checks, so they don't count; the time is printed but not tested.
    const qint64 ms = clock.elapsed();
    const long long peak = heap.peakBytes();
    std::printf("%s: %lld ms, peak %.1f MB (%s)\n", c.what, static_cast<long long>(ms),
                double(peak) / 1e6, HeapPeak::method());
    // The job data before the flood is read whole.
    EXPECT_EQ(u16(f.chunk(1)->text()),
              u16(reinterpret_cast<const char16_t*>(QString::fromLatin1(job).utf16())));
    // The job data and the texts within the budget; the refused ones decode without text.
    EXPECT_EQ(withText, 1 + c.decoded);
    // For the 7 MB case this is 1 + 0 + 3 = 4, although only the job data has text.
    EXPECT_EQ(decoded, 1 + c.decoded + c.inflateErrors);
    int stops = 0, inflateErrors = 0;
    for (const Message& m : messages_) {
      if (m.text.startsWith("Text reading stopped: ")) ++stops;
      if (m.text.startsWith("inflate error: ")) ++inflateErrors;
    }
    // One message covers all the texts turned away, 97 of them in the first case (100 less the
    // three that failed to inflate).
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(inflateErrors, c.inflateErrors);
    // Together with the two counts above, this shows that nothing else was reported.
    EXPECT_EQ(messages_.size(), size_t(1 + c.inflateErrors));
    // The texts of the first case alone would inflate to 700 MB.
    EXPECT_LT(peak, 64LL << 20) << HeapPeak::method();
    // The IEND after the flood is still a record.
    EXPECT_STREQ(f.chunk(f.chunkCount() - 1)->type(), "IEND");
  }
}

// Uncompressed text counts against the same budget.
TEST_F(PngChunkFileTest, PlainTextCountsAgainstTheFileBudget) {
  // Each text has 3,000,000 bytes, so one fits the budget and two do not. The first is read whole
  // even though an inflated text of 2 MiB is refused: the per-text cap does not stop stored text.
  const QByteArray plain = chunk("tEXt", QByteArray("k\0", 2) + QByteArray(3 * 1000 * 1000, 'p'));
  PngChunkFile& f = readBytes(png(plain + plain));
  ASSERT_EQ(f.chunkCount(), 4);
  EXPECT_TRUE(f.chunk(1)->decodeTextChunk());
  EXPECT_EQ(f.chunk(1)->textLength(), 3 * 1000 * 1000);
  // Over the budget the result is false with a warning, unlike the per-text cap, which gives true
  // with an error.
  EXPECT_FALSE(f.chunk(2)->decodeTextChunk());
  EXPECT_EQ(f.chunk(2)->text(), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, 2);
  EXPECT_TRUE(messages_[0].text.startsWith("Text reading stopped: "))
      << qPrintable(messages_[0].text);
}

TEST(PngChunkFunctions, CrcMatchesZlibAndBigEndianReads) {
  const QByteArray data("IEND");
  // crc32Update works on the raw register: the caller starts it with all ones and inverts the
  // result at the end. That leaves it free to take data in several pieces.
  const uint32_t crc =
      crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size())) ^
      0xFFFFFFFFu;
  // The CRC of a chunk that is only the type IEND, the last four bytes of an ordinary PNG.
  EXPECT_EQ(crc, 0xAE426082u);
  const uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(readUInt32BE(b), 0x12345678u);
}

TEST(PngChunkFunctions, MessagesAreCutTo2047Units) {
  std::vector<Message> got;
  setPngMessageSink([&](int kind, const QString& title, const QString& text) {
    got.push_back({kind, title, text});
  });
  pngMessage(3, QString(5000, 'x'));
  // The lambda refers to the local got, so the sink is removed before got goes out of scope.
  setPngMessageSink({});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, QString("Notice"));
  EXPECT_EQ(got[0].text.size(), 2047);
}

}  // namespace

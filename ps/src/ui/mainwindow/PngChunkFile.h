#pragma once
// Reads the chunk structure of a PNG, MNG or JNG file and decodes its text chunks (tEXt, zTXt,
// iTXt) into UTF-16. The window reads the job data of the eyelid service's result picture with
// it. No window code: problems go to a message sink (a log line unless a caller installs its
// own), never to a modal box, because the reader runs inside a result handler.
//
// Everything a file says is distrusted: the file is capped at 32 MiB, inflated text at 1 MiB,
// every length is checked against the bytes that are really left, in 64-bit arithmetic. The
// caps hold for the file as a whole as well: all its decoded text together at 4 MiB and at
// most 256 text chunks kept; beyond either no more text is read (one message), the records
// read so far stay.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

class PngChunkFile;

// One chunk record; its buffers come from the C heap and are freed with it.
class PngChunk {
 public:
  ~PngChunk();
  PngChunk(const PngChunk&) = delete;
  PngChunk& operator=(const PngChunk&) = delete;

  // Decodes keyword and text (once); true when they were decoded.
  bool decodeTextChunk();

  const char16_t* keyword() const { return m_keyword; }
  const char16_t* text() const { return m_text; }
  int textLength() const { return m_textLength; }
  const char16_t* languageTag() const { return m_language; }
  const char16_t* translatedKeyword() const { return m_translatedKeyword; }

  const uint8_t* data() const { return m_data; }
  uint32_t length() const { return m_length; }
  uint32_t crc() const { return m_crc; }
  const char* type() const { return m_type; }
  const char16_t* typeName() const { return m_typeName; }
  int typeId() const { return m_typeId; }
  bool compressed() const { return m_compressed != 0; }

 private:
  friend class PngChunkFile;
  PngChunk() = default;
  // The text bytes [q, n) as UTF-8 or Latin-1, inflated first when compressed.
  bool decodeText(size_t q, bool utf8, int method);

  uint8_t* m_data = nullptr;
  uint32_t m_length = 0;
  uint32_t m_crc = 0;
  char m_type[5] = {0, 0, 0, 0, 0};
  char16_t m_typeName[5] = {0, 0, 0, 0, 0};
  int m_typeId = 0;
  PngChunkFile* m_file = nullptr;
  int m_textDecoded = 0;
  int m_compressed = 0;
  char16_t* m_text = nullptr;
  int m_textLength = 0;
  char16_t* m_keyword = nullptr;
  char16_t* m_language = nullptr;
  char16_t* m_translatedKeyword = nullptr;
};

class PngChunkFile {
 public:
  // Reads the whole file at once. `path` and `name` are NUL-terminated UTF-16.
  PngChunkFile(const char16_t* path, const char16_t* name);
  ~PngChunkFile();
  PngChunkFile(const PngChunkFile&) = delete;
  PngChunkFile& operator=(const PngChunkFile&) = delete;

  // 0 when the file cannot be opened, has no recognised signature or holds no chunk.
  int chunkCount() const { return m_count; }
  // Record i for 0 <= i < chunkCount(), else null.
  PngChunk* chunk(int i) const;

  bool loaded() const { return m_loaded != 0; }
  int kind() const { return m_kind; }
  uint32_t fileSize() const { return m_fileSize; }
  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  uint8_t bitDepth() const { return m_bitDepth; }
  uint8_t colorType() const { return m_colorType; }
  const char16_t* name() const { return m_name; }

  static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
  static constexpr size_t kMaxTextBytes = 1024 * 1024;
  static constexpr int kMaxRoom = 1024000;
  static constexpr size_t kMaxFileTextBytes = 4 * 1024 * 1024;
  static constexpr int kMaxTextChunks = 256;

 private:
  friend class PngChunk;
  class Reader;
  // Takes `bytes` of decoded text from the file's budget; false (text reading stopped, with
  // one message for the file) when they do not fit.
  bool takeText(size_t bytes);
  size_t textLeft() const { return m_textStopped ? 0 : kMaxFileTextBytes - m_textUsed; }
  // Ends decoding: no text chunk decodes any more.
  void stopText(const QString& why);
  // The file's one message about its text caps.
  void textNotice(const QString& why);
  // Reads the chunk at offset p; false to stop.
  bool readChunk(Reader& file, qint64& p);
  // Room for one more record; false (list emptied or capped) to stop.
  bool growChunks();
  void clearChunks();

  int m_loaded = 0;
  int m_kind = 1;
  int m_count = 0;
  uint32_t m_fileSize = 0;
  uint32_t m_width = 1;
  uint32_t m_height = 1;
  uint8_t m_bitDepth = 1;
  uint8_t m_colorType = 0;
  PngChunk** m_chunks = nullptr;
  char16_t m_name[260] = {};
  int m_capacity = 0;
  uint8_t m_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // The file-wide text budget.
  size_t m_textUsed = 0;
  int m_textChunks = 0;
  bool m_textStopped = false;
  bool m_textNoticed = false;
};

// ---- Supporting functions ---------------------------------------------------------------------
// A new NUL-terminated UTF-16 buffer (C heap) and its length; false only when it cannot be had.
bool latin1ToUtf16(const uint8_t* bytes, size_t count, char16_t** out, int* length);
bool utf8ToUtf16(const uint8_t* bytes, size_t count, char16_t** out, int* length);
// The PNG CRC register: start with 0xFFFFFFFF, finish by inverting.
uint32_t crc32Update(uint32_t crc, const uint8_t* bytes, size_t count);
uint32_t readUInt32BE(const uint8_t* bytes);

// Messages of the reader: kind 0 error (warning icon), 1 error, 2 warning, 3 notice. The text is
// cut to 2047 UTF-16 units.
using PngMessageSink = std::function<void(int kind, const QString& title, const QString& text)>;
void pngMessage(int kind, const QString& text);
// Installs a sink; an empty function restores the default (a log line).
void setPngMessageSink(PngMessageSink sink);

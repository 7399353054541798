// Reading the text of hostile pictures as the program does: the eyelid result through the chunk
// reader on the window's thread (every record decoded in file order), and a service reply
// through the picture decoder with its text bounded. Each file holds far more text than the
// caps let through; the time is what the caps leave of it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "PngChunkFile.h"
#include "ServicePicture.h"

namespace {

QByteArray be32(quint32 v) {
  QByteArray b(4, 0);
  for (int i = 0; i < 4; ++i) b[i] = char(v >> (24 - 8 * i));
  return b;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.constData()),
                          uInt(body.size()));
  return be32(quint32(data.size())) + body + be32(quint32(crc));
}

// A 40 x 30 PNG followed (after its header chunk) by `count` zTXt chunks of `bytes` letters.
QByteArray flood(int count, int bytes) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const QByteArray one = pngChunk("zTXt", QByteArray("Comment") + QByteArray(2, '\0') +
                                              qCompress(QByteArray(bytes, 'a')).mid(4));
  QByteArray texts;
  texts.reserve(one.size() * count);
  for (int i = 0; i < count; ++i) texts += one;
  png.insert(8 + 25, texts);
  return png;
}

void setArgs(benchmark::internal::Benchmark* b) {
  b->Args({100, 7 * 1000 * 1000})->Args({1500, 1000 * 1000})->Args({2000, 1048512});
  b->Unit(benchmark::kMillisecond);
}

void BM_ChunkReaderFlood(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("DeyeUse.png");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(flood(int(state.range(0)), int(state.range(1))));
  f.close();
  setPngMessageSink([](int, const QString&, const QString&) {});
  const auto* p = reinterpret_cast<const char16_t*>(path.utf16());
  for (auto _ : state) {
    PngChunkFile file(p, p);
    int decoded = 0;
    for (int i = 0; i < file.chunkCount(); ++i) decoded += file.chunk(i)->decodeTextChunk();
    benchmark::DoNotOptimize(decoded);
  }
  setPngMessageSink({});
}
BENCHMARK(BM_ChunkReaderFlood)->Apply(setArgs);

void BM_ServicePictureFlood(benchmark::State& state) {
  const QByteArray body = flood(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    QImage image = decodeServicePicture(body, nullptr, ServiceText::Bounded);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_ServicePictureFlood)->Apply(setArgs);

}  // namespace

BENCHMARK_MAIN();

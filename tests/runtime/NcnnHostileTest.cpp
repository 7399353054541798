// Damaged copies of the shipped network files: each must fail to load with a message naming
// the file, or load cleanly; never crash or read out of bounds (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include <ncnn/net.h>

#include "NcnnFixture.h"
#include "NcnnTestNet.h"
#include "SharedData.h"

namespace pelmar::test {
namespace {

std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

struct Files {
  std::string param, bin;
  std::vector<unsigned char> paramBytes, binBytes;
};

bool loadShared(const char* fixture, Files* f) {
  const NcnnFixture& fx = ncnnFixture(fixture);
  f->param = PELMAR_REQUIRE_SHARED(fx.param);
  f->bin = PELMAR_REQUIRE_SHARED(fx.bin);
  if (f->param.empty() || f->bin.empty()) return false;
  f->paramBytes = readFile(f->param);
  f->binBytes = readFile(f->bin);
  return !f->paramBytes.empty() && !f->binBytes.empty();
}

#define REQUIRE_FILES(fixture, files)                                                 \
  Files files;                                                                        \
  if (!loadShared(fixture, &files))                                                   \
    GTEST_SKIP() << "shared network files missing for " << fixture << " (looked in '" \
                 << sharedDir() << "')";

// Loads a damaged param (with the intact bin) or a damaged bin (with the intact param).
int loadPair(const std::string& param, const std::string& bin, std::string* error) {
  ncnn::Net net;
  int r = net.load_param(param.c_str());
  if (r == 0) r = net.load_model(bin.c_str());
  *error = net.last_error();
  return r;
}

TEST(NcnnHostileFiles, TruncatedFilesFailNamingTheFile) {
  REQUIRE_FILES("scrfd_astronaut", f);
  TempDir dir;
  for (double frac : {0.0, 0.001, 0.3, 0.7, 0.999}) {
    SCOPED_TRACE(frac);
    const size_t pn = size_t(f.paramBytes.size() * frac);
    const std::string p = dir.write(
        "cut.param", std::vector<unsigned char>(f.paramBytes.begin(), f.paramBytes.begin() + pn));
    std::string err;
    EXPECT_NE(loadPair(p, f.bin, &err), 0);
    EXPECT_NE(err.find(p), std::string::npos) << err;

    const size_t bn = std::min(size_t(f.binBytes.size() * frac), f.binBytes.size() - 1);
    const std::string b = dir.write(
        "cut.bin", std::vector<unsigned char>(f.binBytes.begin(), f.binBytes.begin() + bn));
    EXPECT_NE(loadPair(f.param, b, &err), 0);
    EXPECT_NE(err.find(b), std::string::npos) << err;
  }
}

TEST(NcnnHostileFiles, WrongHeaderLinesAndTagsFail) {
  REQUIRE_FILES("scrfd_astronaut", f);
  TempDir dir;
  const std::string text(f.paramBytes.begin(), f.paramBytes.end());
  const size_t firstLine = text.find('\n'), secondLine = text.find('\n', firstLine + 1);
  const std::string body = text.substr(secondLine + 1);
  struct Bad {
    const char* what;
    std::string text;
    const char* message;
  } bads[] = {
      {"magic", "7767518\n" + text.substr(firstLine + 1), "magic"},
      {"layer count too high", "7767517\n999 124\n" + body, "file ends"},
      {"blob count too low", "7767517\n115 3\n" + body, "more blobs"},
      {"negative counts", "7767517\n-5 124\n" + body, "implausible"},
      {"unknown layer type",
       "7767517\n115 124\nInput input.1 0 1 input.1\nFancyConv c 1 1 input.1 x 0=1\n", "FancyConv"},
      {"malformed parameter", text.substr(0, secondLine + 1) + "Input input.1 0 1 input.1 0=abc\n",
       "bad parameter"},
      {"array count mismatch",
       text.substr(0, secondLine + 1) + "Input input.1 0 1 input.1 -23300=3,1,2\n", "array"},
      {"blob used before produced", "7767517\n1 2\nReLU r 1 1 ghost out\n", "ghost"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.what);
    const std::string p = dir.write("bad.param", b.text);
    std::string err;
    EXPECT_NE(loadPair(p, f.bin, &err), 0);
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
  }

  // The first weight blob's storage tag replaced by one no exporter writes.
  std::vector<unsigned char> bin = f.binBytes;
  bin[0] = 0xEF, bin[1] = 0xBE, bin[2] = 0xAD, bin[3] = 0xDE;
  std::string err;
  const std::string b = dir.write("tag.bin", bin);
  EXPECT_NE(loadPair(f.param, b, &err), 0);
  EXPECT_NE(err.find(b), std::string::npos) << err;
  // Extra bytes after the last weight mean the files do not belong together.
  bin = f.binBytes;
  bin.insert(bin.end(), {1, 2, 3, 4});
  const std::string longer = dir.write("long.bin", bin);
  EXPECT_NE(loadPair(f.param, longer, &err), 0);
}

// Random byte damage: either an error or a clean load; a network that loads also runs (or
// refuses to run) without touching memory it does not own.
TEST(NcnnHostileFiles, RandomCorruptionNeverCrashes) {
  REQUIRE_FILES("scrfd_astronaut", f);
  TempDir dir;
  std::mt19937 rng(12345);
  ncnn::Mat input(64, 64, 3);
  input.fill(0.1f);
  int loaded = 0, refused = 0;
  for (int round = 0; round < 40; round++) {
    const bool damageParam = round % 2 == 0;
    std::vector<unsigned char> bytes = damageParam ? f.paramBytes : f.binBytes;
    const int hits = 1 + int(rng() % 8);
    for (int i = 0; i < hits; i++) {
      const size_t at = rng() % bytes.size();
      // Param damage favours characters that keep the text plausible.
      static const char kChars[] = "0123456789-=., \n\tazAZ";
      bytes[at] = damageParam ? kChars[rng() % (sizeof(kChars) - 1)] : (unsigned char)(rng());
    }
    const std::string p = damageParam ? dir.write("r.param", bytes) : f.param;
    const std::string b = damageParam ? f.bin : dir.write("r.bin", bytes);
    ncnn::Net net;
    if (net.load_param(p.c_str()) != 0 || net.load_model(b.c_str()) != 0) {
      EXPECT_STRNE(net.last_error(), "");
      refused++;
      continue;
    }
    loaded++;
    if (net.input_names().empty() || net.output_names().empty()) continue;
    ncnn::Extractor ex = net.create_extractor();
    ex.input(net.input_names()[0], input);
    ncnn::Mat out;
    ex.extract(net.output_names()[0], out);
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(loaded + refused, 40);
}

}  // namespace
}  // namespace pelmar::test

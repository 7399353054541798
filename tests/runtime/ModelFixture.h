#pragma once
// Model folders for tests: temporary folders, small ncnn networks with constant outputs, and
// landmark model folders for both pose-runtime backends. Nothing is written outside the
// temporary folder; the shared models are linked, never copied.
#include <string>
#include <vector>

namespace pelmar::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One constant output blob of a generated network: w x h x c floats, channel-major.
struct ConstantBlob {
  std::string name;
  int w = 1, h = 1, c = 1;
  std::vector<float> data;  // w * h * c values; zeros when left empty
  float& at(int x, int y, int ch = 0);
};

// Writes <stem>.param / <stem>.bin: an input blob of the given shape whose values are read (so it
// is not an output itself) and the constant outputs, which are the net's only outputs.
void writeConstantNet(const std::string& stem, const std::string& inputName, int inputW, int inputH,
                      int inputC, const std::vector<ConstantBlob>& outputs);

// Outputs of a 320 x 320 SCRFD detector: 3200, 800 and 200 anchor rows for strides 8, 16, 32
// (plus `extraRows32` rows without an anchor).
struct ScrfdOutputs {
  ConstantBlob score[3], bbox[3], kps[3];
  explicit ScrfdOutputs(int extraRows32 = 0);
  // Stride index 0/1/2, anchor row, score and the four distances in grid units.
  void face(int strideIndex, int row, float score, float l, float t, float r, float b);
  // <stem>.param/.bin with 6 outputs, or 9 with the key points.
  void write(const std::string& stem, bool withKeyPoints) const;
};

// A 12-class parser network (512 x 512) whose every pixel is `cls`.
void writeUniformParser(const std::string& stem, int cls);

// A SimCC folder with its own constant network: 3 points at x-argmax 316, 425 and 966 (each
// maximum repeated at the next column) and y-argmax 640, with split ratio 20 over a 64 x 64
// input, so that x = ix / 10 + cx - 64 and y = 32 - 64 + cy for a 64-pixel box padded by 2.
void writeConstantSimccFolder(const std::string& folder, const std::string& padding = "2");

// A SimCC landmark folder whose network is `param`/`bin` (linked) with the given descriptor
// values, e.g. {"input_width = 64", "split_ratio = 20"}.
void writeSimccFolder(const std::string& folder, const std::string& param, const std::string& bin,
                      const std::vector<std::string>& descriptorLines);

// Runs tools/write-landmark-model.py: the dlib-backed 134-point folder. False (with the reason in
// *why) when the script, python3 or the predictor is missing.
bool writeDlibLandmarkFolder(const std::string& folder, std::string* why);

// Runs tools/write-pfld-landmark-model.py on the shared 106-point network (linked, not copied).
// False (with the reason in *why) when the script or the shared network is missing.
bool writePfldLandmarkFolder(const std::string& folder, std::string* why);

enum class LandmarkKind { kDlib, kPfld106 };
enum class ParserKind { kRandom, kReal };  // pplitesegt12 or faceparser-unet
const char* landmarkKindName(LandmarkKind kind);

// `root`/scrfd and `root`/pplitesegt12 as links to the shared models (the real parser linked
// under pplitesegt12's file names) and `root`/rtmpose-m-ort-lapa134 from a landmark script.
// False and *why on failure; *why then names what is missing.
bool makeSharedModelsFolder(const std::string& root, std::string* why,
                            LandmarkKind landmarks = LandmarkKind::kDlib,
                            ParserKind parser = ParserKind::kRandom);

// The handlers' standard-error line (and exception text) for a description file that is missing.
std::string missingNetLine(const std::string& param, const std::string& bin);

// Raw float32 file, or empty when missing.
std::vector<float> readFloats(const std::string& path);

}  // namespace pelmar::test

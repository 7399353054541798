/*
 * Writes the model folders that tests load, either generated or linked. The generated networks all
 * go through writeConstantNet: ScrfdOutputs, writeUniformParser and writeConstantSimccFolder fill
 * ConstantBlobs and hand them over with the input shape. The other folders link existing networks
 * or come from Python scripts, and makeSharedModelsFolder combines both into one root. Functions
 * that depend on shared models or scripts return false with a reason, while failed links and
 * folders throw.
 */
#include "ModelFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "SharedData.h"

namespace fs = std::filesystem;

namespace pelmar::test {

// mkdtemp replaces the six X in place, so the pattern has to be a writable string, and path_ is
// taken from it only after the folder exists.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "pelmar-models-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor. remove_all
  // deletes symbolic links themselves, not their targets, so linked models survive.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The first access allocates the zeros, so w, h and c must be set before it. Indexes are not
// checked. In a 512 x 512 blob, at(3, 2, 1) is element (1 * 512 + 2) * 512 + 3 = 263171.
float& ConstantBlob::at(int x, int y, int ch) {
  if (data.empty()) data.assign(size_t(w) * h * c, 0.f);
  return data[(size_t(ch) * h + y) * w + x];
}

void writeConstantNet(const std::string& stem, const std::string& inputName, int inputW, int inputH,
                      int inputC, const std::vector<ConstantBlob>& outputs) {
  const size_t n = outputs.size();
  // input -> global average -> one zero (inner product with zero weights) -> split to every
  // output, where it is added to the constant.
  std::ostringstream p;
  // Layers: Input, Pooling, InnerProduct and Split, then a MemoryData and a BinaryOp per output.
  // Blobs: the input, gap and zero, then z, md and the named output for each. Six outputs give 16
  // layers and 21 blobs. These counts must follow any change to the lines below.
  p << "7767517\n" << 4 + 2 * n << " " << 3 + 3 * n << "\n";
  p << "Input in0 0 1 " << inputName << " 0=" << inputW << " 1=" << inputH << " 2=" << inputC
    << "\n";
  // Global pooling leaves one value per channel, so the inner product needs just inputC weights
  // whatever the picture size.
  p << "Pooling gap 1 1 " << inputName << " gap 0=1 4=1\n";
  p << "InnerProduct zero 1 1 gap zero 0=1 1=0 2=" << inputC << "\n";
  p << "Split splitz 1 " << n << " zero";
  for (size_t i = 0; i < n; ++i) p << " z" << i;
  p << "\n";
  for (size_t i = 0; i < n; ++i) {
    const ConstantBlob& b = outputs[i];
    p << "MemoryData md" << i << " 0 1 md" << i << " 0=" << b.w;
    // The height is also written when only c exceeds 1, so a three-dimensional blob never lacks
    // it. A 1 x 3200 x 1 blob stays two-dimensional.
    if (b.h > 1 || b.c > 1) p << " 1=" << b.h;
    if (b.c > 1) p << " 2=" << b.c;
    p << "\n";
  }
  for (size_t i = 0; i < n; ++i) {
    p << "BinaryOp add" << i << " 2 1 md" << i << " z" << i << " " << outputs[i].name << " 0=0\n";
  }
  std::ofstream(stem + ".param") << p.str();

  std::ofstream bin(stem + ".bin", std::ios::binary);
  // The tag belongs to the InnerProduct weights alone; MemoryData values follow as bare floats.
  // The order in the file must be that of the layers: the zero weights, then md0, md1 and so on.
  const unsigned int rawTag = 0;  // float32 weights follow
  bin.write(reinterpret_cast<const char*>(&rawTag), 4);
  const std::vector<float> zeros(size_t(inputC), 0.f);
  bin.write(reinterpret_cast<const char*>(zeros.data()), std::streamsize(zeros.size() * 4));
  for (const ConstantBlob& b : outputs) {
    std::vector<float> data = b.data;
    if (data.empty()) data.assign(size_t(b.w) * b.h * b.c, 0.f);
    // Catches data that was filled by hand, or whose w, h or c changed after at() had allocated
    // it.
    if (data.size() != size_t(b.w) * b.h * b.c) throw std::invalid_argument("blob size");
    bin.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * 4));
  }
}

ScrfdOutputs::ScrfdOutputs(int extraRows32) {
  // Two anchors for each grid cell: 320 / 8 = 40 gives 40 * 40 * 2 = 3200, and strides 16 and 32
  // give 20 * 20 * 2 = 800 and 10 * 10 * 2 = 200.
  const int rows[3] = {3200, 800, 200 + extraRows32};
  const char* names[3] = {"8", "16", "32"};
  for (int i = 0; i < 3; ++i) {
    score[i] = {std::string("score_") + names[i], 1, rows[i], 1, {}};
    bbox[i] = {std::string("bbox_") + names[i], 4, rows[i], 1, {}};
    kps[i] = {std::string("kps_") + names[i], 10, rows[i], 1, {}};
  }
}

// The row is the blob's y and the distance its x. Rows never set keep score 0, and the key points
// are left as they are.
void ScrfdOutputs::face(int s, int row, float sc, float l, float t, float r, float b) {
  score[s].at(0, row) = sc;
  bbox[s].at(0, row) = l;
  bbox[s].at(1, row) = t;
  bbox[s].at(2, row) = r;
  bbox[s].at(3, row) = b;
}

void ScrfdOutputs::write(const std::string& stem, bool withKeyPoints) const {
  std::vector<ConstantBlob> out(std::begin(score), std::end(score));
  out.insert(out.end(), std::begin(bbox), std::end(bbox));
  if (withKeyPoints) out.insert(out.end(), std::begin(kps), std::end(kps));
  writeConstantNet(stem, "input.1", 320, 320, 3, out);
}

// Channel `cls` is 1 and the other eleven stay 0, so it wins at each pixel; `cls` must be 0 to 11.
void writeUniformParser(const std::string& stem, int cls) {
  ConstantBlob scores{"741", 512, 512, 12, {}};
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) scores.at(x, y, cls) = 1.f;
  }
  writeConstantNet(stem, "input.1", 512, 512, 3, {scores});
}

void writeConstantSimccFolder(const std::string& folder, const std::string& padding) {
  fs::create_directories(folder);
  ConstantBlob x{"simcc_x", 64 * 20, 3, 1, {}};
  ConstantBlob y{"simcc_y", 64 * 20, 3, 1, {}};
  // A padded box of 128 pixels spans 1280 bins, 0.1 pixel each: bin 316 lands at cx - 64 + 31.6 =
  // cx - 32.4. Bin 640 is the middle, so y is cy.
  const int ix[3] = {316, 425, 966};
  const float sx[3] = {0.9f, 0.4f, 0.7f};
  for (int k = 0; k < 3; ++k) {
    x.at(ix[k], k) = sx[k];
    x.at(ix[k] + 1, k) = sx[k];  // a tie: the first maximum counts
    y.at(640, k) = 0.6f;
  }
  writeConstantNet(folder + "/net", "input", 64, 64, 3, {x, y});
  std::ofstream(folder + "/pose_model.ini")
      << "backend = simcc-ncnn\nparam = net.param\nbin = net.bin\ninput_width = 64\n"
         "input_height = 64\nsplit_ratio = 20\npadding = "
      << padding << "\n";
}

void writeSimccFolder(const std::string& folder, const std::string& param, const std::string& bin,
                      const std::vector<std::string>& descriptorLines) {
  fs::create_directories(folder);
  // A relative link target would be resolved from the link's own folder, hence the absolute paths.
  // create_symlink throws when the link already exists, so the folder must not hold these names
  // yet.
  fs::create_symlink(fs::absolute(param), fs::path(folder) / "net.param");
  fs::create_symlink(fs::absolute(bin), fs::path(folder) / "net.bin");
  std::ofstream d(folder + "/pose_model.ini");
  d << "backend = simcc-ncnn\nparam = net.param\nbin = net.bin\n";
  for (const std::string& line : descriptorLines) d << line << "\n";
}

namespace {

// Runs one of the landmark-folder scripts in tools/ with `args` after the folder.
bool runLandmarkScript(const char* name, const std::string& folder, const std::string& args,
                       std::string* why) {
  const std::string script = sourceDir() + "/tools/" + name;
  if (!fs::exists(script)) {
    if (why) *why = "landmark script not found: " + script;
    return false;
  }
  // `args` goes in unquoted, so callers quote paths inside it themselves. Standard error is merged
  // in so that a Python traceback reaches *why.
  const std::string cmd = "python3 '" + script + "' '" + folder + "' --force " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string output;
  if (pipe) {
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) output += buf;
  }
  // The output is read to its end before pclose, which waits for the script and gives its status.
  // A failed popen counts as -1, with no output to report.
  const int status = pipe ? pclose(pipe) : -1;
  if (status != 0) {
    if (why) *why = "landmark script failed: " + output;
    return false;
  }
  return true;
}

}  // namespace

bool writeDlibLandmarkFolder(const std::string& folder, std::string* why) {
  return runLandmarkScript("write-landmark-model.py", folder, "", why);
}

bool writePfldLandmarkFolder(const std::string& folder, std::string* why) {
  const auto network = sharedPath("models/landmark-pfld106", why);
  if (!network) return false;
  return runLandmarkScript("write-pfld-landmark-model.py", folder, "--network '" + *network + "'",
                           why);
}

const char* landmarkKindName(LandmarkKind kind) {
  return kind == LandmarkKind::kPfld106 ? "pfld106" : "dlib";
}

// `root` must exist and hold none of these entries, since a link that cannot be made throws
// instead of returning false. A false return leaves the links made so far in place.
bool makeSharedModelsFolder(const std::string& root, std::string* why, LandmarkKind landmarks,
                            ParserKind parser) {
  const auto scrfd = sharedPath("models/scrfd", why);
  if (!scrfd) return false;
  fs::create_symlink(*scrfd, fs::path(root) / "scrfd");
  if (parser == ParserKind::kRandom) {
    const auto shared = sharedPath("models/pplitesegt12", why);
    if (!shared) return false;
    fs::create_symlink(*shared, fs::path(root) / "pplitesegt12");
  } else {
    // The real parser under the file names the model set opens.
    const auto shared = sharedPath("models/faceparser-unet", why);
    if (!shared) return false;
    // Here the folder is a real one with two links inside, because the files need other names than
    // in the shared folder; the random parser's folder is linked whole.
    fs::create_directories(fs::path(root) / "pplitesegt12");
    for (const char* ext : {".param", ".bin"}) {
      fs::create_symlink(
          *shared + "/face12_seg_unetsmall" + ext,
          fs::path(root) / ("pplitesegt12/face12_seg_pplitesegb-opt" + std::string(ext)));
    }
  }
  const std::string folder = root + "/rtmpose-m-ort-lapa134";
  return landmarks == LandmarkKind::kPfld106 ? writePfldLandmarkFolder(folder, why)
                                             : writeDlibLandmarkFolder(folder, why);
}

std::string missingNetLine(const std::string& param, const std::string& bin) {
  return "ncnn model init failed! param path: " + param + ", bin path : " + bin +
         ", err : cannot load the network description " + param;
}

std::vector<float> readFloats(const std::string& path) {
  // Opening at the end makes tellg the file size, hence the seek back before reading. Bytes beyond
  // a multiple of four are dropped: a 10-byte file gives two floats.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const auto size = size_t(in.tellg());
  std::vector<float> v(size / 4);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * 4));
  return v;
}

}  // namespace pelmar::test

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

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "pelmar-models-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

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
  p << "7767517\n" << 4 + 2 * n << " " << 3 + 3 * n << "\n";
  p << "Input in0 0 1 " << inputName << " 0=" << inputW << " 1=" << inputH << " 2=" << inputC
    << "\n";
  p << "Pooling gap 1 1 " << inputName << " gap 0=1 4=1\n";
  p << "InnerProduct zero 1 1 gap zero 0=1 1=0 2=" << inputC << "\n";
  p << "Split splitz 1 " << n << " zero";
  for (size_t i = 0; i < n; ++i) p << " z" << i;
  p << "\n";
  for (size_t i = 0; i < n; ++i) {
    const ConstantBlob& b = outputs[i];
    p << "MemoryData md" << i << " 0 1 md" << i << " 0=" << b.w;
    if (b.h > 1 || b.c > 1) p << " 1=" << b.h;
    if (b.c > 1) p << " 2=" << b.c;
    p << "\n";
  }
  for (size_t i = 0; i < n; ++i) {
    p << "BinaryOp add" << i << " 2 1 md" << i << " z" << i << " " << outputs[i].name << " 0=0\n";
  }
  std::ofstream(stem + ".param") << p.str();

  std::ofstream bin(stem + ".bin", std::ios::binary);
  const unsigned int rawTag = 0;  // float32 weights follow
  bin.write(reinterpret_cast<const char*>(&rawTag), 4);
  const std::vector<float> zeros(size_t(inputC), 0.f);
  bin.write(reinterpret_cast<const char*>(zeros.data()), std::streamsize(zeros.size() * 4));
  for (const ConstantBlob& b : outputs) {
    std::vector<float> data = b.data;
    if (data.empty()) data.assign(size_t(b.w) * b.h * b.c, 0.f);
    if (data.size() != size_t(b.w) * b.h * b.c) throw std::invalid_argument("blob size");
    bin.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * 4));
  }
}

void writeSimccFolder(const std::string& folder, const std::string& param, const std::string& bin,
                      const std::vector<std::string>& descriptorLines) {
  fs::create_directories(folder);
  fs::create_symlink(fs::absolute(param), fs::path(folder) / "net.param");
  fs::create_symlink(fs::absolute(bin), fs::path(folder) / "net.bin");
  std::ofstream d(folder + "/pose_model.ini");
  d << "backend = simcc-ncnn\nparam = net.param\nbin = net.bin\n";
  for (const std::string& line : descriptorLines) d << line << "\n";
}

bool writeDlibLandmarkFolder(const std::string& folder, std::string* why) {
  const std::string script = sourceDir() + "/tools/write-landmark-model.py";
  if (!fs::exists(script)) {
    if (why) *why = "landmark script not found: " + script;
    return false;
  }
  const std::string cmd = "python3 '" + script + "' '" + folder + "' --force 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string output;
  if (pipe) {
    char buf[256];
    while (fgets(buf, sizeof buf, pipe)) output += buf;
  }
  const int status = pipe ? pclose(pipe) : -1;
  if (status != 0) {
    if (why) *why = "landmark script failed: " + output;
    return false;
  }
  return true;
}

bool makeSharedModelsFolder(const std::string& root, std::string* why) {
  for (const char* model : {"models/scrfd", "models/pplitesegt12"}) {
    const auto shared = sharedPath(model, why);
    if (!shared) return false;
    fs::create_symlink(*shared, fs::path(root) / fs::path(model).filename());
  }
  return writeDlibLandmarkFolder(root + "/rtmpose-m-ort-lapa134", why);
}

std::vector<float> readFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const auto size = size_t(in.tellg());
  std::vector<float> v(size / 4);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * 4));
  return v;
}

}  // namespace pelmar::test

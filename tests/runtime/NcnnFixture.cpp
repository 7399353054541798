/*
 * Holds the table of networks the runtime tests use, and the code that loads reference tensors and
 * measures how far two tensors differ. The shapes that readShapes parses tell readTensor how large
 * a Mat to create and how many floats the raw file must hold. The comparisons visit elements
 * channel by channel through forEach, so the padding between channels never affects a result.
 */
#include "NcnnFixture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelmar::test {

const std::vector<NcnnFixture>& ncnnFixtures() {
  // Built once on first use and kept until exit, so references handed out by ncnnFixture stay
  // valid.
  static const std::vector<NcnnFixture> f = {
      {"scrfd_astronaut", "models/scrfd/scrfd_500m_bnkps_shape320x320.opt.param",
       "models/scrfd/scrfd_500m_bnkps_shape320x320.opt.bin"},
      {"parser_astronaut", "models/pplitesegt12/face12_seg_pplitesegb-opt.param",
       "models/pplitesegt12/face12_seg_pplitesegb-opt.bin"},
      {"landmark_simcc", "testdata/ncnn/landmark_simcc/simcc134.param",
       "testdata/ncnn/landmark_simcc/simcc134.bin"},
      {"parser_unet_astronaut", "models/faceparser-unet/face12_seg_unetsmall.param",
       "models/faceparser-unet/face12_seg_unetsmall.bin"},
  };
  return f;
}

const NcnnFixture& ncnnFixture(const std::string& folder) {
  for (const NcnnFixture& f : ncnnFixtures())
    if (folder == f.folder) return f;
  throw std::invalid_argument("no fixture " + folder);
}

std::vector<BlobShape> readShapes(const std::string& path) {
  std::vector<BlobShape> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    BlobShape s;
    std::string kv;
    if (!(ls >> s.name)) continue;
    while (ls >> kv) {
      const size_t eq = kv.find('=');
      if (eq == std::string::npos) continue;
      const std::string k = kv.substr(0, eq);
      // Converted before the key is checked, so even an ignored key needs a number: "type=float"
      // makes std::stoi throw.
      const int v = std::stoi(kv.substr(eq + 1));
      if (k == "dims") s.dims = v;
      if (k == "w") s.w = v;
      if (k == "h") s.h = v;
      if (k == "c") s.c = v;
    }
    out.push_back(s);
  }
  return out;
}

ncnn::Mat readTensor(const std::string& path, const BlobShape& s) {
  ncnn::Mat m;
  if (s.dims == 1) m.create(s.w);
  if (s.dims == 2) m.create(s.w, s.h);
  if (s.dims == 3) m.create(s.w, s.h, s.c);
  // A dims outside 1 to 3, or a zero extent, ends here before the file is opened.
  if (m.empty()) return m;
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return ncnn::Mat();
  const size_t plane = size_t(s.w) * (s.dims >= 2 ? s.h : 1);
  const int channels = s.dims == 3 ? s.c : 1;
  bool ok = true;
  for (int q = 0; q < channels && ok; q++) {
    // The file is packed but cstep can exceed w * h, so each channel is read to its own start.
    float* p = static_cast<float*>(m.data) + (s.dims == 3 ? m.cstep * q : 0);
    ok = fread(p, sizeof(float), plane, fp) == plane;
  }
  char extra;
  // One more readable byte means the file is larger than the shape.
  ok = ok && fread(&extra, 1, 1, fp) == 0;
  fclose(fp);
  return ok ? m : ncnn::Mat();
}

namespace {

// Calls fn(channel, index, value); the index restarts at 0 in each channel.
template <typename Fn>
void forEach(const ncnn::Mat& m, Fn fn) {
  const size_t plane = size_t(m.w) * m.h * m.d;
  const int channels = m.dims >= 3 ? m.c : 1;
  for (int q = 0; q < channels; q++) {
    const float* p = static_cast<const float*>(m.data) + (m.dims >= 3 ? m.cstep * q : 0);
    for (size_t i = 0; i < plane; i++) fn(q, i, p[i]);
  }
}

}  // namespace

double maxAbsDiff(const ncnn::Mat& a, const ncnn::Mat& b) {
  // Two empty Mats pass this check and compare as 0, so test readTensor's result first.
  if (a.dims != b.dims || a.w != b.w || a.h != b.h || a.d != b.d || a.c != b.c) return -1;
  double m = 0;
  forEach(a, [&](int q, size_t i, float v) {
    const float* pb = static_cast<const float*>(b.data) + (b.dims >= 3 ? b.cstep * q : 0);
    const double d = std::fabs(double(v) - pb[i]);
    if (!(d <= m)) m = d;  // NaN counts as a failure
  });
  return m;
}

double maxAbs(const ncnn::Mat& m) {
  double r = 0;
  forEach(m, [&](int, size_t, float v) { r = std::max(r, double(std::fabs(v))); });
  return r;
}

}  // namespace pelmar::test

// The three face models on a 2-megapixel portrait (astronaut.png scaled up), one at a time and
// as the whole analysis the engine runs for a picture (landmarks, then the label map), that
// also with the real U-Net face parser in the parser's place.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include <ncnn/allocator.h>

#include "FaceModelSet.h"
#include "MMRTMFaceLandmark.h"
#include "NCNNFacePPliteSeg.h"
#include "NCNNFaceSCRFD.h"

namespace fs = std::filesystem;

namespace {

const std::string kShared = PELMAR_SHARED_DIR;

struct Setup {
  std::string root;      // temporary models folder
  std::string unetRoot;  // the same with the real U-Net parser under the parser's file names
  cv::Mat image;
  std::unique_ptr<nncv::NCNNFaceSCRFD> detector;
  std::unique_ptr<MMRTMFaceLandmark> dlib;
  std::unique_ptr<MMRTMFaceLandmark> simcc;
  std::unique_ptr<MMRTMFaceLandmark> pfld106;  // the 106-point network, first crop + 2 re-cuts
  std::unique_ptr<nncv::NCNNFace12PPliteSeg> parser;
  FaceModelSet set;
  FaceModelSet unetSet;
  FaceRecord face;
  FaceRecord withLandmarks;
  std::string error;

  Setup() {
    std::string pattern = (fs::temp_directory_path() / "pelmar-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      error = "mkdtemp failed";
      return;
    }
    root = pattern;
    for (const char* m : {"scrfd", "pplitesegt12"}) {
      std::error_code ec;
      fs::create_symlink(kShared + "/models/" + m, root + "/" + m, ec);
    }
    const std::string lm = root + "/rtmpose-m-ort-lapa134";
    const std::string cmd =
        "python3 '" PELMAR_SOURCE_DIR "/tools/write-landmark-model.py' '" + lm + "'";
    if (std::system(cmd.c_str()) != 0) {
      error = "landmark script failed";
      return;
    }
    unetRoot = root + "/unet";
    std::error_code ec;
    fs::create_directories(unetRoot + "/pplitesegt12", ec);
    fs::create_symlink(kShared + "/models/scrfd", unetRoot + "/scrfd", ec);
    fs::create_symlink(lm, unetRoot + "/rtmpose-m-ort-lapa134", ec);
    for (const char* ext : {".param", ".bin"})
      fs::create_symlink(kShared + "/models/faceparser-unet/face12_seg_unetsmall" + ext,
                         unetRoot + "/pplitesegt12/face12_seg_pplitesegb-opt" + ext, ec);
    if (!fs::exists(kShared + "/models/faceparser-unet/face12_seg_unetsmall.bin")) unetRoot.clear();
    const std::string pfldDir = root + "/pfld106";
    const std::string pfldCmd = "python3 '" PELMAR_SOURCE_DIR
                                "/tools/write-pfld-landmark-model.py' '" +
                                pfldDir + "' --network '" + kShared + "/models/landmark-pfld106'";
    if (std::system(pfldCmd.c_str()) != 0) {
      error = "106-point landmark script failed (is models/landmark-pfld106 shared?)";
      return;
    }
    const std::string simccDir = root + "/simcc";
    fs::create_directories(simccDir);
    std::ofstream(simccDir + "/pose_model.ini")
        << "backend = simcc-ncnn\nparam = " << kShared
        << "/testdata/ncnn/landmark_simcc/simcc134.param\nbin = " << kShared
        << "/testdata/ncnn/landmark_simcc/simcc134.bin\n";

    const cv::Mat small = cv::imread(kShared + "/testdata/faces/astronaut.png");
    if (small.empty()) {
      error = "astronaut.png missing";
      return;
    }
    cv::resize(small, image, cv::Size(1414, 1414), 0, 0, cv::INTER_CUBIC);  // 2.0 MP
    try {
      detector = std::make_unique<nncv::NCNNFaceSCRFD>(
          root + "/scrfd/scrfd_500m_bnkps_shape320x320.opt.param",
          root + "/scrfd/scrfd_500m_bnkps_shape320x320.opt.bin", false, 1, 320, 320);
      dlib = std::make_unique<MMRTMFaceLandmark>(lm, 256, 256);
      simcc = std::make_unique<MMRTMFaceLandmark>(simccDir, 256, 256);
      pfld106 = std::make_unique<MMRTMFaceLandmark>(pfldDir, 256, 256);
      parser = std::make_unique<nncv::NCNNFace12PPliteSeg>(
          root + "/pplitesegt12/face12_seg_pplitesegb-opt.param",
          root + "/pplitesegt12/face12_seg_pplitesegb-opt.bin", false, 1, 512, 512);
      if (!set.init(root)) error = "FaceModelSet::init failed";
      if (!unetRoot.empty() && !unetSet.init(unetRoot)) unetRoot.clear();
      std::vector<FaceRecord> faces;
      detector->detectFaces(image, faces, 0.5f, 0.7f, 100);
      if (faces.empty()) {
        error = "no face found";
        return;
      }
      face = faces[0];
      std::vector<FaceRecord> records;
      dlib->predictLandmarks(image, {face}, records);
      withLandmarks = records.at(0);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  ~Setup() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

bool ready(benchmark::State& state) {
  if (!setup().error.empty()) {
    state.SkipWithError(setup().error.c_str());
    return false;
  }
  return true;
}

void BM_detectFaces(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::vector<FaceRecord> faces;
    setup().detector->detectFaces(setup().image, faces, 0.5f, 0.7f, 100);
    benchmark::DoNotOptimize(faces.data());
  }
}

void BM_predictLandmarks_dlib(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::vector<FaceRecord> records;
    setup().dlib->predictLandmarks(setup().image, {setup().face}, records);
    benchmark::DoNotOptimize(records.data());
  }
}

void BM_predictLandmarks_simcc(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::vector<FaceRecord> records;
    setup().simcc->predictLandmarks(setup().image, {setup().face}, records);
    benchmark::DoNotOptimize(records.data());
  }
}

void BM_predictLandmarks_pfld106(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::vector<FaceRecord> records;
    setup().pfld106->predictLandmarks(setup().image, {setup().face}, records);
    benchmark::DoNotOptimize(records.data());
  }
}

void BM_parseFace(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    ParsingResult result;
    setup().parser->parseFace(setup().image, result, setup().withLandmarks);
    benchmark::DoNotOptimize(result.labelMap.data);
  }
}

// What the engine runs for one opened picture: the landmarks, then the label map. The picture
// is written anew before each analysis (outside the timing), as a newly opened one would be.
void wholeAnalysis(benchmark::State& state, FaceModelSet& set) {
  cv::Mat picture = setup().image.clone();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setup().image.copyTo(picture);
    picture.at<cv::Vec3b>(0, 0)[0] ^= uchar(++round & 1);
    state.ResumeTiming();
    std::vector<cv::Point2d> points;
    cv::Mat mask;
    if (!set.getLargestFaceLandmarks(picture, points) || !set.getSegMaskNcnn(picture, mask)) {
      state.SkipWithError("analysis failed");
      return;
    }
    benchmark::DoNotOptimize(mask.data);
  }
}

void BM_wholeAnalysis(benchmark::State& state) {
  if (!ready(state)) return;
  wholeAnalysis(state, setup().set);
}

void BM_wholeAnalysisUnetParser(benchmark::State& state) {
  if (!ready(state)) return;
  if (setup().unetRoot.empty()) {
    state.SkipWithError("models/faceparser-unet missing");
    return;
  }
  wholeAnalysis(state, setup().unetSet);
}

// The C library's heap in use, and the runtime's blocks mapped outside it.
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  size_t bytes = m.uordblks + m.hblkhd;
#if defined(PELMAR_NCNN_IDLE_BLOCKS)
  bytes += ncnn::mapped_block_bytes();
#endif
  return bytes;
}

// The heap the analysis leaves behind, with the models laid out as the program runs them (the
// U-Net parser, the 106-point landmark network) in a folder of its own: a model set loaded (and
// warmed up) anew, one analysis of the 2 MP picture. It runs first, before any other model
// has run in the process, and needs none of the set-up above. Counters: heap_MB, all the set
// still holds after the analysis (weights, their packed forms, anything kept from the
// forwards); loaded_MB, the same after loading and warming up; weights_MB, the networks' weight
// files; idle_MB, the runtime's freed blocks kept for reuse.
void BM_heapAfterAnalysis(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "pelmar-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string root = pattern;
  struct Removed {
    std::string path;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removed{root};
  const std::string unet = kShared + "/models/faceparser-unet/face12_seg_unetsmall";
  std::error_code ec;
  fs::create_directories(root + "/pplitesegt12", ec);
  fs::create_symlink(kShared + "/models/scrfd", root + "/scrfd", ec);
  for (const char* ext : {".param", ".bin"})
    fs::create_symlink(unet + ext, root + "/pplitesegt12/face12_seg_pplitesegb-opt" + ext, ec);
  const std::string cmd = "python3 '" PELMAR_SOURCE_DIR "/tools/write-pfld-landmark-model.py' '" +
                          root + "/rtmpose-m-ort-lapa134' --network '" + kShared +
                          "/models/landmark-pfld106' >/dev/null";
  const cv::Mat small = cv::imread(kShared + "/testdata/faces/astronaut.png");
  if (!fs::exists(unet + ".bin") || std::system(cmd.c_str()) != 0 || small.empty()) {
    state.SkipWithError("shared U-Net parser, 106-point network or astronaut.png missing");
    return;
  }
  cv::Mat image;
  cv::resize(small, image, cv::Size(1414, 1414), 0, 0, cv::INTER_CUBIC);  // 2.0 MP
  double held = 0, loaded = 0, idle = 0;
  for (auto _ : state) {
    const size_t before = heapInUse();
    FaceModelSet set;
    std::vector<cv::Point2d> points;
    cv::Mat mask;
    const bool ready = set.init(root);
    loaded = double(heapInUse()) - double(before);
    if (!ready || !set.getLargestFaceLandmarks(image, points) || !set.getSegMaskNcnn(image, mask)) {
      state.SkipWithError("analysis failed");
      return;
    }
    held = double(heapInUse()) - double(before);
#if defined(PELMAR_NCNN_IDLE_BLOCKS)
    idle = double(ncnn::idle_block_bytes());
#endif
  }
  double weights = 0;
  for (const auto& e :
       fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink, ec))
    if (e.path().extension() == ".bin") weights += double(fs::file_size(e.path(), ec));
  state.counters["heap_MB"] = held / 1048576.0;
  state.counters["loaded_MB"] = loaded / 1048576.0;
  state.counters["weights_MB"] = weights / 1048576.0;
  state.counters["idle_MB"] = idle / 1048576.0;
}

}  // namespace

BENCHMARK(BM_heapAfterAnalysis)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_detectFaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_predictLandmarks_dlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_predictLandmarks_simcc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_predictLandmarks_pfld106)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parseFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wholeAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wholeAnalysisUnetParser)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

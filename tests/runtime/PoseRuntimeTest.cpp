// The pose-detector C API over our landmark model folders: handle lifetimes, statuses, the
// SimCC decoding against reference outputs and the dlib backend's point map.
#include <gtest/gtest.h>
#include <mmdeploy/model.h>
#include <mmdeploy/pose_detector.h>
#include <mmdeploy/common.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ModelFixture.h"
#include "SharedData.h"

using namespace pelmar::test;
namespace fs = std::filesystem;

namespace {

mmdeploy_mat_t picture(const cv::Mat& m, mmdeploy_pixel_format_t format,
                       mmdeploy_data_type_t type) {
  return mmdeploy_mat_t{m.data, m.rows, m.cols, m.channels(), format, type, nullptr};
}

// Builds a detector the way the landmark model does and destroys the other handles at once.
int createDetector(const std::string& folder, mmdeploy_pose_detector_t* detector) {
  mmdeploy_device_t device = nullptr;
  mmdeploy_context_t context = nullptr;
  mmdeploy_model_t model = nullptr;
  int status = mmdeploy_device_create("cpu", 0, &device);
  if (status != 0) return status;
  mmdeploy_context_create(&context);
  mmdeploy_context_add(context, MMDEPLOY_TYPE_DEVICE, nullptr, device);
  status = mmdeploy_model_create_by_path(folder.c_str(), &model);
  if (status == 0) status = mmdeploy_pose_detector_create_v2(model, context, detector);
  mmdeploy_model_destroy(model);
  mmdeploy_context_destroy(context);
  mmdeploy_device_destroy(device);
  return status;
}

struct DetectorDeleter {
  void operator()(mmdeploy_pose_detector* d) const { mmdeploy_pose_detector_destroy(d); }
};
using Detector = std::unique_ptr<mmdeploy_pose_detector, DetectorDeleter>;

Detector mustCreate(const std::string& folder) {
  mmdeploy_pose_detector_t d = nullptr;
  EXPECT_EQ(createDetector(folder, &d), 0) << folder;
  return Detector(d);
}

// Three SimCC points at known argmax positions (64 x 64 input, split ratio 20).
struct ConstantSimcc {
  TempDir dir;
  std::string folder = dir / "simcc";
  explicit ConstantSimcc(const char* padding = "2") { writeConstantSimccFolder(folder, padding); }
};

}  // namespace

TEST(PoseRuntimeDevice, OnlyTheCpuExists) {
  mmdeploy_device_t device = nullptr;
  EXPECT_EQ(mmdeploy_device_create("cpu", 0, &device), MMDEPLOY_SUCCESS);
  EXPECT_NE(device, nullptr);
  mmdeploy_device_destroy(device);
  EXPECT_EQ(mmdeploy_device_create("cuda", 0, &device), MMDEPLOY_E_NOT_SUPPORTED);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(mmdeploy_device_create("cpu", 1, &device), MMDEPLOY_E_NOT_SUPPORTED);
}

TEST(PoseRuntimeStatus, EveryStatusHasAMessage) {
  const std::pair<int, const char*> cases[] = {{MMDEPLOY_SUCCESS, "success"},
                                               {MMDEPLOY_E_INVALID_ARG, "invalid argument"},
                                               {MMDEPLOY_E_NOT_SUPPORTED, "not supported"},
                                               {MMDEPLOY_E_OUT_OF_RANGE, "out of range"},
                                               {MMDEPLOY_E_OUT_OF_MEMORY, "out of memory"},
                                               {MMDEPLOY_E_FILE_NOT_EXIST, "file not exist"},
                                               {MMDEPLOY_E_FAIL, "generic error"},
                                               {42, "unknown error"}};
  for (const auto& [status, text] : cases) {
    EXPECT_STREQ(mmdeploy::Exception(status).what(), text);
    EXPECT_EQ(mmdeploy::Exception(status).code(), status);
  }
}

TEST(PoseRuntimeModel, FolderProblemsGiveTheirStatus) {
  TempDir dir;
  mmdeploy_model_t model = nullptr;
  EXPECT_EQ(mmdeploy_model_create_by_path((dir / "missing").c_str(), &model),
            MMDEPLOY_E_FILE_NOT_EXIST);
  EXPECT_EQ(model, nullptr);

  struct Case {
    const char* descriptor;
    int modelStatus;
    int detectorStatus;
  };
  const Case cases[] = {
      {"backend\n", MMDEPLOY_E_INVALID_ARG, 0},                   // no '='
      {"backend = a\nbackend = b\n", MMDEPLOY_E_INVALID_ARG, 0},  // twice
      {"# nothing\n", 0, MMDEPLOY_E_INVALID_ARG},                 // no backend
      {"backend = onnx\n", 0, MMDEPLOY_E_NOT_SUPPORTED},          // unknown backend
      {"backend = simcc-ncnn\nparam = a\nbin = b\n", 0, MMDEPLOY_E_FILE_NOT_EXIST},
      {"backend = simcc-ncnn\nparam = a\nbin = b\ninput_width = 0\n", 0, MMDEPLOY_E_INVALID_ARG},
      {"backend = dlib-shape-predictor\npoint_map = none\npredictor = none\n", 0,
       MMDEPLOY_E_FILE_NOT_EXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    const std::string folder = dir / "m";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder + "/pose_model.ini") << c.descriptor;
    mmdeploy_model_t m = nullptr;
    ASSERT_EQ(mmdeploy_model_create_by_path(folder.c_str(), &m), c.modelStatus);
    if (c.modelStatus != 0) continue;
    mmdeploy_pose_detector_t d = nullptr;
    EXPECT_EQ(mmdeploy_pose_detector_create_v2(m, nullptr, &d), c.detectorStatus);
    EXPECT_EQ(d, nullptr);
    mmdeploy_model_destroy(m);
  }
}

TEST(PoseRuntimeSimcc, DecodesArgmaxBackThroughTheAffineCrop) {
  ConstantSimcc net;
  Detector detector = mustCreate(net.folder);
  ASSERT_TRUE(detector);
  cv::Mat image(100, 100, CV_8UC3, cv::Scalar::all(0));
  const mmdeploy_mat_t mat = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8);
  // Box 64 wide padded by 2: 128 picture pixels over 64 input pixels, x = ix / 10 + cx - 64.
  const mmdeploy_rect_t boxes[2] = {{0, 0, 64, 64}, {35, 0, 99, 64}};
  const int count = 2;
  mmdeploy_pose_detection_t* res = nullptr;
  ASSERT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &mat, 1, boxes, &count, &res), 0);
  const float expectedX[2][3] = {{-0.4f, 10.5f, 64.6f}, {34.6f, 45.5f, 99.6f}};
  const float expectedScore[3] = {0.6f, 0.4f, 0.6f};  // min of the two maxima
  for (int b = 0; b < 2; ++b) {
    ASSERT_EQ(res[b].length, 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(res[b].point[k].x, expectedX[b][k], 1e-4) << b << " " << k;
      EXPECT_NEAR(res[b].point[k].y, 32.f, 1e-4);
      EXPECT_FLOAT_EQ(res[b].score[k], expectedScore[k]);
    }
  }
  EXPECT_EQ(res[0].point[1].x, 10.5f);  // exact: the rounding of callers depends on it
  mmdeploy_pose_detector_release_result(res, count);
}

TEST(PoseRuntimeSimcc, WithoutBoxesEveryPictureIsOneWholeBox) {
  ConstantSimcc net("1");
  Detector detector = mustCreate(net.folder);
  ASSERT_TRUE(detector);
  const cv::Mat a(65, 65, CV_8UC3, cv::Scalar::all(0));
  const cv::Mat b(33, 33, CV_32FC1, cv::Scalar::all(0));
  const mmdeploy_mat_t mats[2] = {
      picture(a, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8),
      picture(b, MMDEPLOY_PIXEL_FORMAT_GRAYSCALE, MMDEPLOY_DATA_TYPE_FLOAT)};
  mmdeploy_pose_detection_t* res = nullptr;
  ASSERT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), mats, 2, nullptr, nullptr, &res), 0);
  // Box 0..64 unpadded: one input pixel per picture pixel, x = ix / 20; 0..32: half a pixel.
  EXPECT_NEAR(res[0].point[1].x, 21.25f, 1e-4);
  EXPECT_NEAR(res[1].point[1].x, 10.625f, 1e-4);
  mmdeploy_pose_detector_release_result(res, 2);
}

TEST(PoseRuntimeSimcc, RejectsPicturesItCannotRead) {
  ConstantSimcc net;
  Detector detector = mustCreate(net.folder);
  ASSERT_TRUE(detector);
  const cv::Mat image(40, 40, CV_8UC3, cv::Scalar::all(0));
  struct Case {
    mmdeploy_mat_t mat;
    int status;
  };
  mmdeploy_mat_t noData = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8);
  noData.data = nullptr;
  mmdeploy_mat_t wrongChannels =
      picture(image, MMDEPLOY_PIXEL_FORMAT_GRAYSCALE, MMDEPLOY_DATA_TYPE_UINT8);
  const Case cases[] = {
      {picture(image, MMDEPLOY_PIXEL_FORMAT_NV12, MMDEPLOY_DATA_TYPE_UINT8),
       MMDEPLOY_E_NOT_SUPPORTED},
      {picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_HALF),
       MMDEPLOY_E_NOT_SUPPORTED},
      {noData, MMDEPLOY_E_INVALID_ARG},
      {wrongChannels, MMDEPLOY_E_INVALID_ARG},
  };
  for (const Case& c : cases) {
    mmdeploy_pose_detection_t* res = reinterpret_cast<mmdeploy_pose_detection_t*>(1);
    EXPECT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &c.mat, 1, nullptr, nullptr, &res),
              c.status);
    EXPECT_EQ(res, nullptr);
  }
  const mmdeploy_mat_t good = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8);
  const mmdeploy_rect_t nan{0, 0, std::nanf(""), 10};
  const int one = 1;
  mmdeploy_pose_detection_t* res = nullptr;
  EXPECT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &good, 1, &nan, &one, &res),
            MMDEPLOY_E_INVALID_ARG);
  const int none = 0;
  EXPECT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &good, 1, &nan, &none, &res), 0);
  EXPECT_EQ(res, nullptr);
}

// The shared random-weight SimCC network, fed the reference input: the decoded points are the
// argmax of the reference outputs wherever the maximum is clear.
TEST(PoseRuntimeSimcc, MatchesTheReferenceOutputs) {
  const std::string ref = PELMAR_REQUIRE_SHARED("testdata/ncnn/landmark_simcc");
  PELMAR_SKIP_IF_MISSING(ref, "testdata/ncnn/landmark_simcc");
  TempDir dir;
  writeSimccFolder(dir / "lm", ref + "/simcc134.param", ref + "/simcc134.bin", {});
  Detector detector = mustCreate(dir / "lm");
  ASSERT_TRUE(detector);

  // Undo the normalisation: a float BGR picture whose box maps 1:1 onto the input.
  const std::vector<float> input = readFloats(ref + "/input.f32");
  ASSERT_EQ(input.size(), 3u * 256 * 256);
  const float mean[3] = {123.675f, 116.28f, 103.53f}, stdev[3] = {58.395f, 57.12f, 57.375f};
  cv::Mat image(256, 256, CV_32FC3);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      for (int c = 0; c < 3; ++c) {  // reference is RGB
        image.at<cv::Vec3f>(y, x)[2 - c] =
            input[(size_t(c) * 256 + y) * 256 + x] * stdev[c] + mean[c];
      }
    }
  }
  const mmdeploy_mat_t mat = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_FLOAT);
  const mmdeploy_rect_t box{25.6f, 25.6f, 230.4f, 230.4f};  // 204.8 * 1.25 = 256
  const int one = 1;
  mmdeploy_pose_detection_t* res = nullptr;
  ASSERT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &mat, 1, &box, &one, &res), 0);
  ASSERT_EQ(res[0].length, 134);

  const std::vector<float> sx = readFloats(ref + "/simcc_x.f32");
  const std::vector<float> sy = readFloats(ref + "/simcc_y.f32");
  ASSERT_EQ(sx.size(), 134u * 512);
  ASSERT_EQ(sy.size(), 134u * 512);
  int compared = 0;
  for (int k = 0; k < 134; ++k) {
    const auto decode = [k](const std::vector<float>& v, float& best, float& gap) {
      const float* row = v.data() + size_t(k) * 512;
      const int i = int(std::max_element(row, row + 512) - row);
      best = row[i];
      gap = 1e9f;
      for (int j = 0; j < 512; ++j) {
        if (j != i) gap = std::min(gap, best - row[j]);
      }
      return i;
    };
    float bx, gx, by, gy;
    const int ix = decode(sx, bx, gx);
    const int iy = decode(sy, by, gy);
    EXPECT_NEAR(res[0].score[k], std::min(bx, by), 1e-3);
    if (gx < 1e-3f || gy < 1e-3f) continue;  // a near tie may go either way
    ++compared;
    EXPECT_NEAR(res[0].point[k].x, ix / 2.f, 1e-3) << k;
    EXPECT_NEAR(res[0].point[k].y, iy / 2.f, 1e-3) << k;
  }
  EXPECT_GT(compared, 60);
  mmdeploy_pose_detector_release_result(res, 1);
}

namespace {

// A dlib folder with a point map of our own; skips when the predictor is not installed.
bool writeMappedDlibFolder(const std::string& folder, const std::string& map,
                           const std::string& extra = "") {
  const char* predictor = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
  if (!fs::exists(predictor)) return false;
  fs::create_directories(folder);
  std::ofstream(folder + "/points.map") << map;
  std::ofstream(folder + "/pose_model.ini")
      << "backend = dlib-shape-predictor\npredictor = " << predictor << "\npoint_map = points.map\n"
      << extra;
  return true;
}

}  // namespace

TEST(PoseRuntimeDlib, PointMapCombinesPredictorParts) {
  const std::string face = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
  PELMAR_SKIP_IF_MISSING(face, "testdata/faces/astronaut.png");
  TempDir dir;
  if (!writeMappedDlibFolder(dir / "a", "0.7 36:1\n1 45:1\n")) GTEST_SKIP() << "no libdlib-data";
  writeMappedDlibFolder(dir / "b", "# midpoint\n0.25 36:0.5 45:0.5\n\n2 45:1.5 36:-0.5\n");

  const cv::Mat image = cv::imread(face);
  const mmdeploy_mat_t mat = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8);
  const mmdeploy_rect_t box{180, 83, 266, 170};
  const int one = 1;
  // Both detectors outlive their model, context and device handles.
  Detector a = mustCreate(dir / "a");
  Detector b = mustCreate(dir / "b");
  ASSERT_TRUE(a && b);
  mmdeploy_pose_detection_t *ra = nullptr, *rb = nullptr;
  ASSERT_EQ(mmdeploy_pose_detector_apply_bbox(a.get(), &mat, 1, &box, &one, &ra), 0);
  ASSERT_EQ(mmdeploy_pose_detector_apply_bbox(b.get(), &mat, 1, &box, &one, &rb), 0);
  ASSERT_EQ(ra[0].length, 2);
  ASSERT_EQ(rb[0].length, 2);
  const mmdeploy_point_t outer = ra[0].point[0], other = ra[0].point[1];
  // The outer eye corners of a frontal face: image-left one left, about an eye row apart.
  EXPECT_LT(outer.x, other.x - 30);
  EXPECT_NEAR(outer.y, other.y, 10);
  EXPECT_NEAR(rb[0].point[0].x, (outer.x + other.x) / 2, 1e-3);
  EXPECT_NEAR(rb[0].point[0].y, (outer.y + other.y) / 2, 1e-3);
  EXPECT_NEAR(rb[0].point[1].x, 1.5f * other.x - 0.5f * outer.x, 1e-3);
  EXPECT_FLOAT_EQ(ra[0].score[0], 0.7f);
  EXPECT_FLOAT_EQ(rb[0].score[0], 0.25f);
  EXPECT_FLOAT_EQ(rb[0].score[1], 2.f);
  mmdeploy_pose_detector_release_result(ra, 1);
  mmdeploy_pose_detector_release_result(rb, 1);
}

TEST(PoseRuntimeDlib, RejectsBadPointMaps) {
  TempDir dir;
  const char* maps[] = {
      "1 36:0.5 45:0.4\n",  // weights do not sum to 1
      "1 68:1\n",           // no such part
      "1 36\n",             // no weight
      "x 36:1\n",           // no score
      "# only a comment\n",
  };
  for (const char* map : maps) {
    SCOPED_TRACE(map);
    const std::string folder = dir / "m";
    fs::remove_all(folder);
    if (!writeMappedDlibFolder(folder, map)) GTEST_SKIP() << "no libdlib-data";
    mmdeploy_pose_detector_t d = nullptr;
    EXPECT_EQ(createDetector(folder, &d), MMDEPLOY_E_INVALID_ARG);
    EXPECT_EQ(d, nullptr);
  }
}

// The pose-detector C API over our landmark model folders: handle lifetimes, statuses, the
// SimCC decoding against reference outputs, the dlib backend's point map and the regression
// backend's crops.
#include <gtest/gtest.h>
#include <mmdeploy/model.h>
#include <mmdeploy/pose_detector.h>
#include <mmdeploy/common.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "ModelFixture.h"
#include "SharedData.h"

using namespace pelmar::test;
namespace fs = std::filesystem;

namespace {

// Wraps a Mat without copying: the result points at the Mat's own pixels, so the Mat must outlive
// each call that uses it. No row step is passed on, so the rows have to lie back to back. The
// format is the caller's claim and is not checked against the channel count, which comes from the
// Mat; the rejection test uses this to build a contradictory picture.
mmdeploy_mat_t picture(const cv::Mat& m, mmdeploy_pixel_format_t format,
                       mmdeploy_data_type_t type) {
  return mmdeploy_mat_t{m.data, m.rows, m.cols, m.channels(), format, type, nullptr};
}

// Builds a detector the way the landmark model does and destroys the other handles at once.
int createDetector(const std::string& folder, mmdeploy_pose_detector_t* detector) {
  mmdeploy_device_t device = nullptr;
  mmdeploy_context_t context = nullptr;
  mmdeploy_model_t model = nullptr;
  // The device comes first because a failure here can return at once: nothing else has been
  // created that would need destroying.
  int status = mmdeploy_device_create("cpu", 0, &device);
  if (status != 0) return status;
  mmdeploy_context_create(&context);
  mmdeploy_context_add(context, MMDEPLOY_TYPE_DEVICE, nullptr, device);
  status = mmdeploy_model_create_by_path(folder.c_str(), &model);
  // Runs only when the model opened, so the returned status belongs to the first step that failed.
  // On a model failure the detector handle keeps the value the caller gave it.
  if (status == 0) status = mmdeploy_pose_detector_create_v2(model, context, detector);
  // These run on success and failure alike. On success the detector is used after all three
  // handles are gone, so each test built on this helper also checks that it does not depend on
  // them.
  mmdeploy_model_destroy(model);
  mmdeploy_context_destroy(context);
  mmdeploy_device_destroy(device);
  return status;
}

// Lets unique_ptr hand the detector back to the C API, so a test that leaves early through ASSERT
// or GTEST_SKIP still destroys it.
struct DetectorDeleter {
  void operator()(mmdeploy_pose_detector* d) const { mmdeploy_pose_detector_destroy(d); }
};
using Detector = std::unique_ptr<mmdeploy_pose_detector, DetectorDeleter>;

// Reports a failure with EXPECT, since ASSERT needs a function returning void. The test therefore
// carries on with an empty Detector, which is why callers follow up with ASSERT_TRUE(detector).
Detector mustCreate(const std::string& folder) {
  mmdeploy_pose_detector_t d = nullptr;
  EXPECT_EQ(createDetector(folder, &d), 0) << folder;
  return Detector(d);
}

// Three SimCC points at known argmax positions (64 x 64 input, split ratio 20).
struct ConstantSimcc {
  // Has to stay above folder: members are initialised in declaration order, and folder is built
  // from dir.
  TempDir dir;
  std::string folder = dir / "simcc";
  // The padding is text, not a number. With "2" a 64 wide box is cut as 128 picture pixels, with
  // "1" the box is cut as it is.
  explicit ConstantSimcc(const char* padding = "2") { writeConstantSimccFolder(folder, padding); }
};

}  // namespace

TEST(PoseRuntimeDevice, OnlyTheCpuExists) {
  mmdeploy_device_t device = nullptr;
  EXPECT_EQ(mmdeploy_device_create("cpu", 0, &device), MMDEPLOY_SUCCESS);
  EXPECT_NE(device, nullptr);
  mmdeploy_device_destroy(device);
  // Reuses the variable that still holds the destroyed handle, so the null check after it shows
  // that a failed create overwrites the output instead of leaving it alone.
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
  // The last case, 42, is no status of the API: the text falls back to "unknown error", yet code()
  // must still return 42 unchanged.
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

  // One descriptor and the stage at which it fails. When modelStatus is not 0 no detector is
  // attempted, so detectorStatus is then unused.
  struct Case {
    const char* descriptor;
    int modelStatus;
    int detectorStatus;
  };
  // Syntax faults, such as a missing '=' or a repeated key, show when the model is opened; what
  // the keys mean is judged only when the detector is created. The input_width = 0 case also names
  // files that do not exist, yet expects INVALID_ARG, so the bad number has to be reported ahead
  // of the missing files.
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
    // The folder name is shared by the cases, so the previous descriptor has to go first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // model is opened.
    std::ofstream(folder + "/pose_model.ini") << c.descriptor;
    mmdeploy_model_t m = nullptr;
    ASSERT_EQ(mmdeploy_model_create_by_path(folder.c_str(), &m), c.modelStatus);
    if (c.modelStatus != 0) continue;
    mmdeploy_pose_detector_t d = nullptr;
    // The context is null: these descriptors must be refused with their own status even without a
    // device.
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
  // The counts argument holds one entry per picture. With a single picture, the address of one int
  // serves as that array.
  const int count = 2;
  mmdeploy_pose_detection_t* res = nullptr;
  ASSERT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &mat, 1, boxes, &count, &res), 0);
  // The network answers the same bins for each crop, so only the box centre moves the points. Bin
  // 425 gives 42.5 + 32 - 64 = 10.5 for the first box (cx 32) and 42.5 + 67 - 64 = 45.5 for the
  // second (cx 67). The first and last points lie outside their boxes because the padding widens
  // the crop; -0.4 is even outside the picture and is not clamped.
  const float expectedX[2][3] = {{-0.4f, 10.5f, 64.6f}, {34.6f, 45.5f, 99.6f}};
  const float expectedScore[3] = {0.6f, 0.4f, 0.6f};  // min of the two maxima
  for (int b = 0; b < 2; ++b) {
    // The length is asserted before indexing, as a shorter result would make the loop below read
    // past its arrays.
    ASSERT_EQ(res[b].length, 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(res[b].point[k].x, expectedX[b][k], 1e-4) << b << " " << k;
      EXPECT_NEAR(res[b].point[k].y, 32.f, 1e-4);
      EXPECT_FLOAT_EQ(res[b].score[k], expectedScore[k]);
    }
  }
  EXPECT_EQ(res[0].point[1].x, 10.5f);  // exact: the rounding of callers depends on it
  // The count here is the number of results, one per box, not the number of pictures.
  mmdeploy_pose_detector_release_result(res, count);
}

TEST(PoseRuntimeSimcc, WithoutBoxesEveryPictureIsOneWholeBox) {
  ConstantSimcc net("1");
  Detector detector = mustCreate(net.folder);
  ASSERT_TRUE(detector);
  // The whole-picture box runs from 0 to size - 1, so 65 and 33 pixels give the round widths 64
  // and 32. The two pictures also differ in channels and data type, which shows that one call may
  // mix them.
  const cv::Mat a(65, 65, CV_8UC3, cv::Scalar::all(0));
  const cv::Mat b(33, 33, CV_32FC1, cv::Scalar::all(0));
  const mmdeploy_mat_t mats[2] = {
      picture(a, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8),
      picture(b, MMDEPLOY_PIXEL_FORMAT_GRAYSCALE, MMDEPLOY_DATA_TYPE_FLOAT)};
  mmdeploy_pose_detection_t* res = nullptr;
  // With null boxes and null counts the result has one entry per picture, in picture order.
  ASSERT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), mats, 2, nullptr, nullptr, &res), 0);
  // Box 0..64 unpadded: one input pixel per picture pixel, x = ix / 20; 0..32: half a pixel.
  EXPECT_NEAR(res[0].point[1].x, 21.25f, 1e-4);
  // The same bin 425 as above: 425 / 20 = 21.25 input pixels, and with 32 picture pixels spread
  // over 64 input pixels that is 10.625.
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
  // Three-channel pixels declared as grayscale, which needs one channel: format and channel count
  // contradict each other.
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
    // Starts from a non-null dummy that is never dereferenced, so the null check below proves that
    // the failing call itself cleared the output.
    mmdeploy_pose_detection_t* res = reinterpret_cast<mmdeploy_pose_detection_t*>(1);
    EXPECT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &c.mat, 1, nullptr, nullptr, &res),
              c.status);
    EXPECT_EQ(res, nullptr);
  }
  const mmdeploy_mat_t good = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8);
  // Only the right edge is not a number; one such coordinate is enough to have the box refused.
  const mmdeploy_rect_t nan{0, 0, std::nanf(""), 10};
  const int one = 1;
  mmdeploy_pose_detection_t* res = nullptr;
  EXPECT_EQ(mmdeploy_pose_detector_apply_bbox(detector.get(), &good, 1, &nan, &one, &res),
            MMDEPLOY_E_INVALID_ARG);
  // With a count of zero the same box is not looked at, so the call succeeds. The result is null,
  // and there is nothing to release.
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
  // The reference input is planar: three 256 x 256 planes, one after another.
  ASSERT_EQ(input.size(), 3u * 256 * 256);
  const float mean[3] = {123.675f, 116.28f, 103.53f}, stdev[3] = {58.395f, 57.12f, 57.375f};
  cv::Mat image(256, 256, CV_32FC3);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      for (int c = 0; c < 3; ++c) {  // reference is RGB
        // Inverts (value - mean) / stdev, so the detector's own normalisation arrives back at the
        // reference input. The index picks plane c, row y, column x, and 2 - c turns RGB into the
        // BGR order declared below. The picture stays in float because rounding to bytes would
        // alter the network's input.
        image.at<cv::Vec3f>(y, x)[2 - c] =
            input[(size_t(c) * 256 + y) * 256 + x] * stdev[c] + mean[c];
      }
    }
  }
  const mmdeploy_mat_t mat = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_FLOAT);
  // The box is centred on 128, so the padded 256 square covers the picture from 0 to 256 and the
  // crop does no scaling or shifting.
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
    // Returns the index of the row's largest bin, with its value in best. The distance to the
    // closest other bin goes into gap, which is 0 when the maximum occurs twice.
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
    // Checked before the tie test, because the maximum's value is the same whichever of two tied
    // bins wins.
    EXPECT_NEAR(res[0].score[k], std::min(bx, by), 1e-3);
    // Tiny arithmetic differences may swap two nearly equal bins, and the point would then jump
    // although the network output agrees.
    if (gx < 1e-3f || gy < 1e-3f) continue;  // a near tie may go either way
    ++compared;
    // 512 bins over 256 input pixels make two bins per pixel, and the crop maps 1:1, so bin 301
    // lands at 150.5.
    EXPECT_NEAR(res[0].point[k].x, ix / 2.f, 1e-3) << k;
    EXPECT_NEAR(res[0].point[k].y, iy / 2.f, 1e-3) << k;
  }
  // Guards against a hollow pass: if nearly every point were skipped as a tie, the loop above
  // would prove nothing about positions.
  EXPECT_GT(compared, 60);
  mmdeploy_pose_detector_release_result(res, 1);
}

namespace {

// A dlib folder with a point map of our own; skips when the predictor is not installed.
bool writeMappedDlibFolder(const std::string& folder, const std::string& map,
                           const std::string& extra = "") {
  const char* predictor = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
  // Returns before anything is written, so a caller can skip the test without a half-made folder.
  if (!fs::exists(predictor)) return false;
  fs::create_directories(folder);
  // Each map line yields one output point: its score, then part:weight pairs whose weighted sum of
  // predictor points is the position.
  std::ofstream(folder + "/points.map") << map;
  // The predictor is named by its absolute path, while points.map is named relative to the model
  // folder.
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
  // Folder a exposes parts 36 and 45 unmixed, which gives the plain positions that the
  // combinations in b are compared with.
  if (!writeMappedDlibFolder(dir / "a", "0.7 36:1\n1 45:1\n")) GTEST_SKIP() << "no libdlib-data";
  // The return value can be ignored, since the call above already found the predictor. This map
  // also carries a comment and a blank line, which must not count as points: b has to end up with
  // exactly two.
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
  // Weights may be negative or above 1 as long as they sum to 1. With 1.5 and -0.5 the point lies
  // beyond part 45, on the line from part 36; for x values 200 and 240 it would be 260.
  EXPECT_NEAR(rb[0].point[1].x, 1.5f * other.x - 0.5f * outer.x, 1e-3);
  EXPECT_FLOAT_EQ(ra[0].score[0], 0.7f);
  EXPECT_FLOAT_EQ(rb[0].score[0], 0.25f);
  // The score is the number from the map as written, not limited to 1.
  EXPECT_FLOAT_EQ(rb[0].score[1], 2.f);
  mmdeploy_pose_detector_release_result(ra, 1);
  mmdeploy_pose_detector_release_result(rb, 1);
}

TEST(PoseRuntimeDlib, RejectsBadPointMaps) {
  TempDir dir;
  // Each map breaks one rule. Parts are counted from 0, so 67 is the last of the 68 and 68 is
  // already out of range. The last map parses but defines no point.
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
    // A bad map must be refused when the detector is created, not at its first use.
    EXPECT_EQ(createDetector(folder, &d), MMDEPLOY_E_INVALID_ARG);
    EXPECT_EQ(d, nullptr);
  }
}

namespace {

// A regression folder whose constant network puts two points at fractions (0.25, 0.5) and
// (0.75, 0.5) of every square it is given.
void writeConstantRegressionFolder(const std::string& folder, const std::string& extra,
                                   int values = 4) {
  fs::create_directories(folder);
  ConstantBlob out{"output", values, 1, 1, {}};
  const float v[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  // The modulo keeps the index inside v for larger counts. With values = 3 the blob ends in the
  // middle of a point, which the rejection test relies on.
  for (int i = 0; i < values; ++i) out.at(i, 0) = v[i % 4];
  writeConstantNet(folder + "/net", "input", 112, 112, 3, {out});
  std::ofstream(folder + "/pose_model.ini")
      << "backend = regression-ncnn\nparam = net.param\nbin = net.bin\n"
      << extra;
}

// The outcome of one run, owning its data. Points and scores stay empty unless the run succeeded.
struct Prediction {
  int status = -1;
  std::vector<mmdeploy_point_t> points;
  std::vector<float> scores;
};

// Creates a detector, runs it on one box and reports the first failing status, whether from
// creation or from the run. The picture is declared as 8-bit BGR, so the image must have three
// byte channels.
Prediction predict(const std::string& folder, const cv::Mat& image, const mmdeploy_rect_t& box) {
  Prediction p;
  mmdeploy_pose_detector_t d = nullptr;
  p.status = createDetector(folder, &d);
  if (p.status != 0) return p;
  Detector detector(d);
  const mmdeploy_mat_t mat = picture(image, MMDEPLOY_PIXEL_FORMAT_BGR, MMDEPLOY_DATA_TYPE_UINT8);
  const int one = 1;
  mmdeploy_pose_detection_t* res = nullptr;
  p.status = mmdeploy_pose_detector_apply_bbox(detector.get(), &mat, 1, &box, &one, &res);
  if (p.status != 0) return p;
  // Copied out because the result is released before returning, and the API's arrays must not be
  // used after that.
  p.points.assign(res[0].point, res[0].point + res[0].length);
  p.scores.assign(res[0].score, res[0].score + res[0].length);
  mmdeploy_pose_detector_release_result(res, 1);
  return p;
}

// A fresh constant regression folder in `dir` with `descriptor` lines and `map` as its
// points.map, run on a blank 60 x 60 picture with the box (10,20)-(50,40).
Prediction predictConstant(const TempDir& dir, const std::string& descriptor,
                           const std::string& map, int values = 4) {
  const std::string folder = dir / "m";
  // Starts clean so that a points.map from an earlier case cannot be picked up by one that means
  // to have none.
  fs::remove_all(folder);
  writeConstantRegressionFolder(folder, descriptor, values);
  if (!map.empty()) std::ofstream(folder + "/points.map") << map;
  const cv::Mat image(60, 60, CV_8UC3, cv::Scalar::all(0));
  // Only one capture of stderr may be open at a time, so there must be no return between this line
  // and the matching GetCapturedStderr.
  testing::internal::CaptureStderr();  // the failure cases' reasons
  Prediction p = predict(folder, image, {10, 20, 50, 40});
  testing::internal::GetCapturedStderr();
  return p;
}

}  // namespace

TEST(PoseRuntimeRegression, DecodesFractionsOfTheSquareAndRecutsAroundThePoints) {
  // Box (10,20)-(50,40): square 48 at (6,6) gives x 18 and 42. Each re-cut squares 1.2 x the
  // points' spread around their centre: 28.8 at 15.6 (x 22.8, 37.2), then 17.28 at 21.36.
  struct Case {
    const char* descriptor;
    float x0, x1, score0, score1;
  };
  // The square's side is the box's longer side times box_scale: 40 x 1.2 = 48 by default, and 40 x
  // 1.5 = 60 starting at x = 0, which gives 15 and 45. In the mapped case the second point equals
  // the unmapped 34.32, so the re-cuts follow the network's own points and the map is applied only
  // to the final ones.
  const Case cases[] = {
      {"refine_passes = 0\n", 18.f, 42.f, 1.f, 1.f},
      {"refine_passes = 1\n", 22.8f, 37.2f, 1.f, 1.f},
      {"", 25.68f, 34.32f, 1.f, 1.f},  // two re-cuts by default
      {"box_scale = 1.5\nrefine_passes = 0\n", 15.f, 45.f, 1.f, 1.f},
      // The point map: the midpoint as a network point, the second as a derived one.
      {"point_map = points.map\n", 30.f, 34.32f, 1.f, 0.5f},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    // The map file is written for each case, but only the case whose descriptor names it may be
    // affected by it.
    const Prediction p = predictConstant(dir, c.descriptor, "1 0:0.5 1:0.5\n0.5 1:1\n");
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_NEAR(p.points[0].x, c.x0, 1e-3);
    EXPECT_NEAR(p.points[1].x, c.x1, 1e-3);
    // Both points sit at half the height, and each square stays centred on y = 30, so y never
    // moves.
    for (const mmdeploy_point_t& q : p.points) EXPECT_NEAR(q.y, 30.f, 1e-3);
    EXPECT_EQ(p.scores, std::vector<float>({c.score0, c.score1}));
  }
}

TEST(PoseRuntimeRegression, RejectsWhatItCannotUse) {
  struct Case {
    const char* descriptor;
    const char* map;
    int values;
    int status;
  };
  // Most of these fail when the detector is created. The wrong blob name still passes creation and
  // fails in the run; predict reports both kinds through the same status.
  const Case cases[] = {
      {"box_scale = 0\n", "", 4, MMDEPLOY_E_INVALID_ARG},
      {"refine_scale = -1\n", "", 4, MMDEPLOY_E_INVALID_ARG},
      {"refine_passes = 17\n", "", 4, MMDEPLOY_E_INVALID_ARG},
      {"color_order = rgba\n", "", 4, MMDEPLOY_E_INVALID_ARG},
      {"std = 1 0 1\n", "", 4, MMDEPLOY_E_INVALID_ARG},
      {"point_map = none.map\n", "", 4, MMDEPLOY_E_FILE_NOT_EXIST},
      {"point_map = points.map\n", "1 0:0.5 1:0.4\n", 4, MMDEPLOY_E_INVALID_ARG},
      {"output_blob = other\n", "", 4, MMDEPLOY_E_FAIL},                   // found only when run
      {"", "", 3, MMDEPLOY_E_FAIL},                                        // not x, y pairs
      {"point_map = points.map\n", "1 2:1\n", 4, MMDEPLOY_E_INVALID_ARG},  // a third point
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    const Prediction p = predictConstant(dir, c.descriptor, c.map, c.values);
    EXPECT_EQ(p.status, c.status);
    EXPECT_TRUE(p.points.empty());
  }
  fs::remove_all(dir / "m");
  writeConstantRegressionFolder(dir / "m", "");
  // The descriptor and param file stay valid, so the missing weights are the only reason left for
  // the failure.
  fs::remove(dir / "m/net.bin");
  testing::internal::CaptureStderr();
  const cv::Mat image(60, 60, CV_8UC3, cv::Scalar::all(0));
  EXPECT_EQ(predict(dir / "m", image, {10, 20, 50, 40}).status, MMDEPLOY_E_FILE_NOT_EXIST);
  testing::internal::GetCapturedStderr();
}

// The shared 106-point network on the astronaut: the backend's crops and re-cuts reproduce the
// points it was checked with; the folder the tool writes maps them onto the 134-point set.
TEST(PoseRuntimeRegression, ReproducesTheSharedPointsOnTheAstronaut) {
  const std::string faceRel = "testdata/faces/astronaut.png";
  const std::string netRel = "models/landmark-pfld106";
  const std::string face = PELMAR_REQUIRE_SHARED(faceRel);
  const std::string net = PELMAR_REQUIRE_SHARED(netRel);
  PELMAR_SKIP_IF_MISSING(face, faceRel);
  PELMAR_SKIP_IF_MISSING(net, netRel);
  std::vector<cv::Point2f> expected;
  {
    std::ifstream in(net + "/astronaut-106.txt");
    int index;
    float x, y, nx, ny;
    // The last two columns are read only to move on to the next record; the comparison uses x and
    // y.
    while (in >> index >> x >> y >> nx >> ny) {
      // Points are matched by position in the list, so the file has to number them from 0 without
      // gaps.
      ASSERT_EQ(index, int(expected.size()));
      expected.emplace_back(x, y);
    }
  }
  ASSERT_EQ(expected.size(), 106u);

  TempDir dir;
  std::string why;
  ASSERT_TRUE(writePfldLandmarkFolder(dir / "lm", &why)) << why;
  // The raw network points: the same folder without its point map.
  fs::create_directories(dir / "raw");
  for (const char* f : {"pfld106-lite.param", "pfld106-lite.bin"}) {
    // Links stand in for the network files, so the copied descriptor finds them under the same
    // names without duplicating the data.
    fs::create_symlink(net + "/" + f, dir / "raw" + "/" + f);
  }
  {
    std::ifstream in(dir / "lm/pose_model.ini");
    std::ofstream out(dir / "raw/pose_model.ini");
    std::string line;
    while (std::getline(in, line)) {
      // rfind with start 0 can match only at the beginning, so this drops the lines starting with
      // "point_map" and keeps the others. The crop settings thus stay the same in both folders.
      if (line.rfind("point_map", 0) != 0) out << line << "\n";
    }
  }
  const cv::Mat image = cv::imread(face);
  const mmdeploy_rect_t box{180, 63, 270, 177};  // the shared detector's box
  const Prediction raw = predict(dir / "raw", image, box);
  ASSERT_EQ(raw.status, 0);
  ASSERT_EQ(raw.points.size(), 106u);
  double worst = 0;
  for (size_t k = 0; k < 106; ++k) {
    const double d = std::hypot(raw.points[k].x - expected[k].x, raw.points[k].y - expected[k].y);
    worst = std::max(worst, d);
    // One pixel of distance is tolerated per point; the largest one is printed below to show how
    // much of that is used.
    EXPECT_LT(d, 1.0) << "point " << k;
  }
  std::cout << "106 points: largest distance to the shared points " << worst << " px\n";

  const Prediction mapped = predict(dir / "lm", image, box);
  ASSERT_EQ(mapped.status, 0);
  ASSERT_EQ(mapped.points.size(), 134u);
  // P16 is network point 0 (the chin), P0 network point 1; the forehead arc is derived.
  for (const auto& [ours, theirs] : {std::pair{16, 0}, {0, 1}, {51, 72}, {104, 34}}) {
    // These points are plain copies of one network point, so mapped and raw runs must agree to
    // rounding. Both runs use the same picture and box.
    EXPECT_NEAR(mapped.points[size_t(ours)].x, raw.points[size_t(theirs)].x, 1e-3) << ours;
    EXPECT_NEAR(mapped.points[size_t(ours)].y, raw.points[size_t(theirs)].y, 1e-3) << ours;
  }
  // Points 0 to 105 carry the full score 1, the remaining 28 the 0.5 that marks them as derived.
  for (int k = 0; k < 134; ++k) EXPECT_FLOAT_EQ(mapped.scores[size_t(k)], k < 106 ? 1.f : 0.5f);
}

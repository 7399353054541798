// The face model set: loading and re-loading, largest-face choice, the analysis operations'
// failure lines, and the whole chain on a real face with the shared models and both landmark
// folders.
#include <glog/logging.h>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include <ncnn/allocator.h>

#include "FaceModelSet.h"
#include "Landmarks.h"
#include "LogCapture.h"
#include "MMRTMFaceLandmark.h"
#include "ModelFixture.h"
#include "NCNNFacePPliteSeg.h"
#include "NCNNFaceSCRFD.h"
#include "SharedData.h"

using namespace pelmar::test;
namespace fs = std::filesystem;

namespace {

const char* kScrfd = "/scrfd/scrfd_500m_bnkps_shape320x320.opt";
const char* kParser = "/pplitesegt12/face12_seg_pplitesegb-opt";

// Stride-32 face around grid cell (row, column), `half` cells each way: on a 640 x 480 picture
// (ratio 0.5, 40 rows of padding) it covers columns (column -+ half) * 64 and rows
// ((row -+ half) * 32 - 40) * 2.
void cellFace(ScrfdOutputs& out, int row, int column, float score, float half = 1.f) {
  out.face(2, (row * 10 + column) * 2, score, half, half, half, half);
}

// A models folder of constant networks: the detector's faces, a parser that labels every pixel
// with `parserClass`, and the constant SimCC landmark folder (unless `withLandmarks` is false).
void writeConstantModels(const std::string& root, const ScrfdOutputs& faces, int parserClass,
                         bool withLandmarks = true, const std::string& padding = "2") {
  fs::create_directories(root + "/scrfd");
  fs::create_directories(root + "/pplitesegt12");
  faces.write(root + kScrfd, false);
  writeUniformParser(root + kParser, parserClass);
  if (withLandmarks) writeConstantSimccFolder(root + "/rtmpose-m-ort-lapa134", padding);
}

// The landmarks the set should return: the model run directly on one of the detector's faces.
std::vector<cv::Point2d> landmarksOf(const std::string& root, const cv::Mat& image,
                                     size_t faceIndex) {
  nncv::NCNNFaceSCRFD detector(root + kScrfd + std::string(".param"),
                               root + kScrfd + std::string(".bin"), false, 1, 320, 320);
  std::vector<FaceRecord> faces;
  detector.detectFaces(image, faces, 0.5f, 0.7f, 100);
  MMRTMFaceLandmark landmarks(root + "/rtmpose-m-ort-lapa134", 256, 256);
  std::vector<FaceRecord> records;
  landmarks.predictLandmarks(image, {faces.at(faceIndex)}, records);
  std::vector<cv::Point2d> out;
  for (const cv::Point2f& p : records.at(0).landmarks.points) out.emplace_back(p.x, p.y);
  return out;
}

// The head crop rectangle the parser pastes into, for these landmarks.
cv::Rect headCrop(const cv::Mat& image, const std::vector<cv::Point2d>& points) {
  FaceBox box{float(points[0].x),
              float(points[0].y),
              float(points[0].x),
              float(points[0].y),
              0.f,
              "head",
              1,
              true};
  for (const cv::Point2d& p : points) {
    box.x1 = std::min(box.x1, float(p.x));
    box.y1 = std::min(box.y1, float(p.y));
    box.x2 = std::max(box.x2, float(p.x));
    box.y2 = std::max(box.y2, float(p.y));
  }
  const FaceBox c = nncv::NCNNFacePPliteSeg::cropHead(image, box).box;
  return cv::Rect(int(c.x1), int(c.y1), int(c.x2 - c.x1 + 1), int(c.y2 - c.y1 + 1));
}

const cv::Mat kPicture(480, 640, CV_8UC3, cv::Scalar(40, 80, 120));

}  // namespace

TEST(FaceModelSetInit, AnalysisBeforeInitFailsWithoutTouchingTheOutput) {
  LogCapture log;
  FaceModelSet set;
  std::vector<cv::Point2d> points = {{1, 2}};
  cv::Mat mask(3, 3, CV_8UC1, cv::Scalar(7));
  EXPECT_FALSE(set.getLargestFaceLandmarks(kPicture, points));
  EXPECT_FALSE(set.getSegMaskNcnn(kPicture, mask));
  EXPECT_EQ(log.messages(google::GLOG_ERROR),
            std::vector<std::string>({"face models not loaded", "face models not loaded"}));
  EXPECT_EQ(points, std::vector<cv::Point2d>({{1, 2}}));
  EXPECT_EQ(cv::countNonZero(mask == 7), 9);
}

TEST(FaceModelSetInit, MissingFolderFailsWithTheHandlersText) {
  TempDir dir;
  LogCapture log;
  FaceModelSet set;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set.init(dir / "none"));
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string param = dir / "none" + kScrfd + ".param";
  const std::string line = missingNetLine(param, dir / "none" + kScrfd + ".bin");
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, line)) << log.messages(google::GLOG_ERROR).size();
  EXPECT_NE(err.find(line + "\n"), std::string::npos);
  EXPECT_NE(err.find("NCNNFaceSCRFD model init failed!" + line + "\n"), std::string::npos);
  std::vector<cv::Point2d> points;
  EXPECT_FALSE(set.getLargestFaceLandmarks(kPicture, points));
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "face models not loaded"));
}

TEST(FaceModelSetAnalysis, EmptyPicturesAndPicturesWithoutFaces) {
  TempDir dir;
  writeConstantModels(dir / "m", ScrfdOutputs(), 1);
  FaceModelSet set;
  ASSERT_TRUE(set.init(dir / "m"));
  LogCapture log;
  std::vector<cv::Point2d> points = {{5, 6}};
  cv::Mat mask(2, 2, CV_8UC1, cv::Scalar(3));
  EXPECT_FALSE(set.getLargestFaceLandmarks(cv::Mat(), points));
  EXPECT_FALSE(set.getSegMaskNcnn(cv::Mat(), mask));
  EXPECT_FALSE(set.getLargestFaceLandmarks(kPicture, points));
  EXPECT_FALSE(set.getSegMaskNcnn(kPicture, mask));
  EXPECT_EQ(log.messages(google::GLOG_ERROR),
            std::vector<std::string>({" image is empty!", " image is empty!",
                                      "No face be detected (0) .", "No face be detected (0) ."}));
  EXPECT_EQ(points, std::vector<cv::Point2d>({{5, 6}}));
  EXPECT_EQ(cv::countNonZero(mask == 3), 4);
}

TEST(FaceModelSetAnalysis, LargestFaceWinsAndEqualAreasGoToTheHigherScore) {
  struct Case {
    const char* name;
    float leftScore, rightScore, rightHalf;
    size_t expectedFace;  // index in the detector's score order
  };
  const Case cases[] = {
      {"equal areas", 0.6f, 0.9f, 1.f, 0},   // right face first (higher score) and kept
      {"equal areas", 0.9f, 0.6f, 1.f, 0},   // left face first and kept
      {"larger area", 0.9f, 0.6f, 1.5f, 1},  // the larger, later face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ScrfdOutputs faces;
    cellFace(faces, 4, 2, c.leftScore);
    cellFace(faces, 4, 6, c.rightScore, c.rightHalf);
    writeConstantModels(dir / "m", faces, 1);
    FaceModelSet set;
    ASSERT_TRUE(set.init(dir / "m"));
    std::vector<cv::Point2d> points;
    ASSERT_TRUE(set.getLargestFaceLandmarks(kPicture, points));
    EXPECT_EQ(points, landmarksOf(dir / "m", kPicture, c.expectedFace));
  }
}

TEST(FaceModelSetAnalysis, SegMaskIsTheHeadParseInAFullSizeMap) {
  TempDir dir;
  ScrfdOutputs faces;
  cellFace(faces, 6, 5, 0.9f, 1.5f);
  writeConstantModels(dir / "m", faces, 2);  // class 2 "eye": part id 32
  FaceModelSet set;
  ASSERT_TRUE(set.init(dir / "m"));
  std::vector<cv::Point2d> points;
  ASSERT_TRUE(set.getLargestFaceLandmarks(kPicture, points));
  cv::Mat mask;
  ASSERT_TRUE(set.getSegMaskNcnn(kPicture, mask));
  ASSERT_EQ(mask.size(), kPicture.size());
  ASSERT_EQ(mask.type(), CV_8UC1);
  const cv::Rect crop = headCrop(kPicture, points);
  EXPECT_EQ(cv::countNonZero(mask(crop) == 32), crop.area());
  EXPECT_EQ(cv::countNonZero(mask), crop.area());
}

TEST(FaceModelSetInit, ReInitReplacesModelsAndAPartialFailureKeepsTheReplacedOnes) {
  TempDir dir;
  ScrfdOutputs first, second;
  cellFace(first, 4, 2, 0.9f);
  cellFace(second, 5, 7, 0.9f);
  writeConstantModels(dir / "a", first, 1);
  writeConstantModels(dir / "b", second, 2, true, "1");
  writeConstantModels(dir / "c", first, 2, false);  // no landmark folder
  FaceModelSet set;
  ASSERT_TRUE(set.init(dir / "a"));

  // A complete folder replaces all three.
  ASSERT_TRUE(set.init(dir / "b"));
  std::vector<cv::Point2d> points;
  ASSERT_TRUE(set.getLargestFaceLandmarks(kPicture, points));
  EXPECT_EQ(points, landmarksOf(dir / "b", kPicture, 0));
  cv::Mat mask;
  ASSERT_TRUE(set.getSegMaskNcnn(kPicture, mask));
  EXPECT_EQ(cv::countNonZero(mask == 32), headCrop(kPicture, points).area());

  // c's detector is built, then its landmark folder is missing: b's landmark model and parser
  // stay, with c's detector in front of them.
  LogCapture log;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set.init(dir / "c"));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "file not exist"));
  ASSERT_TRUE(set.getLargestFaceLandmarks(kPicture, points));
  fs::create_symlink(dir / "b/rtmpose-m-ort-lapa134", dir / "c/rtmpose-m-ort-lapa134");
  EXPECT_EQ(points, landmarksOf(dir / "c", kPicture, 0));
  ASSERT_TRUE(set.getSegMaskNcnn(kPicture, mask));
  EXPECT_EQ(cv::countNonZero(mask == 32), headCrop(kPicture, points).area());
}

TEST(FaceModelSetAnalysis, DetectorErrorsAreLoggedAndFail) {
  TempDir dir;
  ScrfdOutputs faces(1);
  faces.face(2, 200, 0.9f, 1.f, 1.f, 1.f, 1.f);  // a scored row without an anchor
  writeConstantModels(dir / "m", faces, 1);
  std::string what;
  try {
    nncv::NCNNFaceSCRFD detector(dir / "m" + kScrfd + ".param", dir / "m" + kScrfd + ".bin", false,
                                 1, 320, 320);
    std::vector<FaceRecord> out;
    detector.detectFaces(kPicture, out, 0.5f, 0.7f, 100);
  } catch (const std::out_of_range& e) {
    what = e.what();
  }
  ASSERT_FALSE(what.empty());
  FaceModelSet set;
  ASSERT_TRUE(set.init(dir / "m"));
  LogCapture log;
  std::vector<cv::Point2d> points = {{1, 1}};
  cv::Mat mask;
  EXPECT_FALSE(set.getLargestFaceLandmarks(kPicture, points));
  EXPECT_FALSE(set.getSegMaskNcnn(kPicture, mask));
  EXPECT_EQ(log.messages(google::GLOG_ERROR), std::vector<std::string>({what, what}));
  EXPECT_EQ(points.size(), 1u);
  EXPECT_TRUE(mask.empty());
}

// The whole chain on a real photograph: the shared detector, the real parser, and each of the
// landmark folders (dlib-backed and the 106-point network).
struct RealAnalysis {
  std::string why;  // empty when ready; skipped when it names missing data
  bool missing = false;
  TempDir dir;
  FaceModelSet set;
  cv::Mat image;
  std::vector<cv::Point2d> points;

  explicit RealAnalysis(LandmarkKind kind) {
    const std::string face = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
    missing = true;
    if (face.empty()) {
      why = "shared test data missing: testdata/faces/astronaut.png";
      return;
    }
    if (!makeSharedModelsFolder(dir.path(), &why, kind, ParserKind::kReal)) {
      why = "shared models missing: " + why;
      return;
    }
    missing = false;
    if (!set.init(dir.path())) {
      why = "init failed";
      return;
    }
    image = cv::imread(face);
    if (!set.getLargestFaceLandmarks(image, points)) why = "no landmarks";
  }

  // Built once per landmark folder for the whole run.
  static RealAnalysis& of(LandmarkKind kind) {
    static std::map<LandmarkKind, std::unique_ptr<RealAnalysis>> cache;
    auto& slot = cache[kind];
    if (!slot) slot = std::make_unique<RealAnalysis>(kind);
    return *slot;
  }
};

class FaceModelSetReal : public testing::TestWithParam<LandmarkKind> {
 protected:
  void SetUp() override {
    a_ = &RealAnalysis::of(GetParam());
    if (a_->missing) GTEST_SKIP() << a_->why;
    ASSERT_TRUE(a_->why.empty()) << a_->why;
    set = &a_->set;
    image = &a_->image;
    points = &a_->points;
  }
  cv::Point2d P(int i) const { return (*points)[size_t(i)]; }
  // The network's temple point sits above the cheekbone, where a real outline still widens.
  double outlineSlack() const { return GetParam() == LandmarkKind::kPfld106 ? 2 : 1; }
  // The dlib folder derives its lower brow edge a fifth of the way towards the eye; the network
  // marks it.
  double browGap() const { return GetParam() == LandmarkKind::kPfld106 ? 2 : 1; }
  double minY(lm::Range r) const {
    double v = 1e9;
    for (int i = r.first; i <= r.last; ++i) v = std::min(v, P(i).y);
    return v;
  }
  double maxY(lm::Range r) const {
    double v = -1e9;
    for (int i = r.first; i <= r.last; ++i) v = std::max(v, P(i).y);
    return v;
  }
  std::vector<cv::Point> ring(lm::Range r) const {
    std::vector<cv::Point> poly;
    for (int i = r.first; i <= r.last; ++i) poly.emplace_back(P(i));
    return poly;
  }
  bool insideRing(lm::Range r, cv::Point2d p) const {
    std::vector<cv::Point2f> poly;
    for (int i = r.first; i <= r.last; ++i) poly.emplace_back(P(i));
    return cv::pointPolygonTest(poly, cv::Point2f(p), false) > 0;
  }

  RealAnalysis* a_ = nullptr;
  FaceModelSet* set = nullptr;
  cv::Mat* image = nullptr;
  std::vector<cv::Point2d>* points = nullptr;
};

INSTANTIATE_TEST_SUITE_P(BothLandmarkFolders, FaceModelSetReal,
                         testing::Values(LandmarkKind::kDlib, LandmarkKind::kPfld106),
                         [](const testing::TestParamInfo<LandmarkKind>& info) {
                           return std::string(landmarkKindName(info.param));
                         });

TEST_P(FaceModelSetReal, LandmarksKeepTheirRolesOnTheAstronaut) {
  ASSERT_EQ(points->size(), size_t(lm::kCount));
  for (const cv::Point2d& p : *points) {  // whole pixels on the picture
    EXPECT_EQ(p.x, std::round(p.x));
    EXPECT_GE(p.x, 0);
    EXPECT_LT(p.x, image->cols);
    EXPECT_GE(p.y, 0);
    EXPECT_LT(p.y, image->rows);
  }
  // The face lies inside the detector's box (about (180,63)-(270,177)), give or take a margin.
  const cv::Rect bounds(170, 50, 110, 140);
  for (const cv::Point2d& p : *points) EXPECT_TRUE(bounds.contains(cv::Point(p))) << p;

  // P16 is the lowest outline point; image-left points left of image-right ones.
  for (int i = lm::kOutlineFirst; i <= lm::kOutlineLast; ++i) EXPECT_LE(P(i).y, P(16).y) << i;
  for (int i = 0; i <= 15; ++i) {
    EXPECT_LT(P(i).x, P(16).x) << i;
    EXPECT_LT(P(i).x, P(32 - i).x) << i;
    EXPECT_LT(P(i).x, P(i + 1).x + outlineSlack()) << i;  // the outline runs down to the chin
    EXPECT_LT(P(i).y, P(i + 1).y + 1) << i;
  }
  for (int i = 17; i <= 32; ++i) EXPECT_GT(P(i).x, P(16).x) << i;
  EXPECT_LT(P(lm::kMouthLeft).x, P(lm::kMouthRight).x);
  for (int i = lm::kLeftBrowFirst; i <= lm::kLeftBrowLast; ++i) EXPECT_LT(P(i).x, P(51).x);
  for (int i = lm::kRightBrowFirst; i <= lm::kRightBrowLast; ++i) EXPECT_GT(P(i).x, P(51).x);
  EXPECT_LT(P(lm::kLeftBrowTail).x, P(lm::kLeftBrowInner).x);
  EXPECT_LT(P(lm::kRightBrowInner).x, P(lm::kRightBrowTail).x);

  // Eye rings around their eyes, with the inside points in them and the lids in order.
  EXPECT_TRUE(insideRing(lm::kLeftEyeRing, P(lm::kLeftEyeCentre)));
  EXPECT_TRUE(insideRing(lm::kLeftEyeRing, P(lm::kLeftEyeCreaseRef)));
  EXPECT_TRUE(insideRing(lm::kRightEyeRing, P(lm::kRightEyeCentre)));
  EXPECT_TRUE(insideRing(lm::kRightEyeRing, P(lm::kRightEyeCreaseRef)));
  EXPECT_LT(P(66).x, P(70).x);
  EXPECT_LT(P(70).x, P(51).x + 1);
  EXPECT_LT(P(51).x - 1, P(75).x);
  EXPECT_LT(P(75).x, P(79).x);
  EXPECT_LT(P(68).y, P(72).y);
  EXPECT_LT(P(77).y, P(81).y);
  EXPECT_LT(P(68).y, P(104).y);  // the crease drawing divides by this height
  EXPECT_LT(P(77).y, P(105).y);
  const double eyeWidthL = P(70).x - P(66).x, eyeWidthR = P(79).x - P(75).x;
  EXPECT_GT(eyeWidthL, 10);
  EXPECT_NEAR(eyeWidthL, eyeWidthR, 0.35 * eyeWidthL);

  // Brows above the eyes, the forehead arc above the brows.
  EXPECT_LT(maxY(lm::kLeftBrow), minY(lm::kLeftEyeRing));
  EXPECT_LT(maxY(lm::kRightBrow), minY(lm::kRightEyeRing));
  const double browTop = std::min(minY(lm::kLeftBrow), minY(lm::kRightBrow));
  for (int i = lm::kForeheadFirst; i <= lm::kForeheadLast; ++i) {
    if (P(i).x > P(lm::kLeftBrowTail).x && P(i).x < P(lm::kRightBrowTail).x) {
      EXPECT_LT(P(i).y, browTop) << i;
    }
  }
  EXPECT_GT(P(106).x, P(51).x);  // from the right temple ...
  EXPECT_LT(P(133).x, P(51).x);  // ... over to the left one
  EXPECT_LT(cv::norm(P(106) - P(32)), cv::norm(P(106) - P(0)));
  EXPECT_LT(cv::norm(P(133) - P(0)), cv::norm(P(133) - P(32)));

  // Nose down the middle between the eyes and the mouth; mouth corners at the mouth.
  EXPECT_LT(P(51).y, P(54).y);
  EXPECT_LT(P(54).y, P(60).y + 1);
  EXPECT_LT(P(57).x, P(60).x);
  EXPECT_LT(P(60).x, P(63).x);
  EXPECT_LT(P(60).y, P(87).y);
  EXPECT_LT(P(84).x, P(87).x);
  EXPECT_LT(P(87).x, P(90).x);
  EXPECT_LT(P(87).y, P(98).y + 1);
  EXPECT_LT(P(102).y, P(93).y + 1);
  for (int corner : {84, 90}) {
    EXPECT_NEAR(P(corner).y, (P(87).y + P(93).y) / 2, 0.5 * (P(93).y - P(87).y) + 2) << corner;
  }
  EXPECT_LT(P(84).x, P(96).x + 1);
  EXPECT_GT(P(90).x, P(100).x - 1);

  // A frontal face: the direction ratio at the nose root.
  const float r = std::abs(float(P(51).x - P(0).x) / float(P(32).x - P(51).x));
  EXPECT_GT(r, 0.8f);
  EXPECT_LT(r, 1.25f);
}

TEST_P(FaceModelSetReal, SegMaskIsZeroOutsideTheHeadCrop) {
  cv::Mat mask;
  ASSERT_TRUE(set->getSegMaskNcnn(*image, mask));
  ASSERT_EQ(mask.size(), image->size());
  ASSERT_EQ(mask.type(), CV_8UC1);
  const cv::Rect crop = headCrop(*image, *points);
  cv::Mat outside = mask.clone();
  outside(crop).setTo(0);
  EXPECT_EQ(cv::countNonZero(outside), 0);
  EXPECT_GT(cv::countNonZero(mask(crop)), 0);
}

#if defined(PELMAR_NCNN_IDLE_BLOCKS)
// The runtime's freed blobs (the parser's alone come to tens of megabytes) are given back to the
// system after each call instead of waiting, for the session, for the next picture.
TEST_P(FaceModelSetReal, RuntimeKeepsNoIdleBlobsAfterACall) {
  FaceModelSet fresh;
  ASSERT_TRUE(fresh.init(a_->dir.path()));
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u) << "after the warm-ups";
  std::vector<cv::Point2d> landmarks;
  ASSERT_TRUE(fresh.getLargestFaceLandmarks(*image, landmarks));
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u) << "after the landmarks";
  cv::Mat mask, again;
  ASSERT_TRUE(fresh.getSegMaskNcnn(*image, mask));
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u) << "after the mask";
  // The parser's next forward, on fresh pages, gives the same mask.
  ASSERT_TRUE(fresh.getSegMaskNcnn(*image, again));
  EXPECT_EQ(cv::countNonZero(mask != again), 0);
}

// A mask announced: the blocks the warm-ups gave back are made again on threads of the set's
// own while the caller goes on; the mask's forward takes them, gives the same mask, and they go
// back after it, as after whatever other call comes first, or with the set.
TEST_P(FaceModelSetReal, BlocksMadeAheadOfAMaskGoBackAfterTheNextCall) {
  FaceModelSet fresh;
  ASSERT_TRUE(fresh.init(a_->dir.path()));
  ASSERT_EQ(ncnn::idle_block_bytes(), 0u);
  cv::Mat cold, warm;
  ASSERT_TRUE(fresh.getSegMaskNcnn(*image, cold));
  ASSERT_EQ(ncnn::idle_block_bytes(), 0u);

  fresh.prepareSegMask();
  // Made while this thread waits for nothing of it (bounded: a fault must not hang the test).
  for (int i = 0; i < 6000 && ncnn::idle_block_bytes() < (size_t(16) << 20); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(ncnn::idle_block_bytes(), size_t(16) << 20) << "the parser's blobs alone are more";
  fresh.prepareSegMask();  // once is enough
  ASSERT_TRUE(fresh.getSegMaskNcnn(*image, warm));
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u) << "after the mask";
  EXPECT_EQ(cv::countNonZero(cold != warm), 0);

  fresh.prepareSegMask();
  std::vector<cv::Point2d> landmarks;
  ASSERT_TRUE(fresh.getLargestFaceLandmarks(*image, landmarks));
  EXPECT_EQ(ncnn::idle_block_bytes(), 0u) << "after the landmarks";

  // A set's own weights come to idle blocks as it goes; nothing made ahead stays with them.
  {
    FaceModelSet plain;
    ASSERT_TRUE(plain.init(a_->dir.path()));
  }
  const size_t weights = ncnn::idle_block_bytes();
  ncnn::release_idle_blocks();
  {
    FaceModelSet closing;
    ASSERT_TRUE(closing.init(a_->dir.path()));
    closing.prepareSegMask();
  }
  EXPECT_EQ(ncnn::idle_block_bytes(), weights) << "after a set never asked for the mask";
  ncnn::release_idle_blocks();
}
#endif

// One analysis asks for the landmarks and then for the mask of the same picture: the second
// call reuses the first one's face, and gives what a set that never saw the picture gives.
TEST_P(FaceModelSetReal, ReusedFaceGivesTheSameLandmarksAndMaskAsSeparateRuns) {
  FaceModelSet both, landmarksOnly, maskOnly;
  ASSERT_TRUE(both.init(a_->dir.path()));
  ASSERT_TRUE(landmarksOnly.init(a_->dir.path()));
  ASSERT_TRUE(maskOnly.init(a_->dir.path()));
  std::vector<cv::Point2d> reusedPoints, separatePoints;
  cv::Mat reusedMask, separateMask;
  ASSERT_TRUE(both.getLargestFaceLandmarks(*image, reusedPoints));
  ASSERT_TRUE(both.getSegMaskNcnn(*image, reusedMask));
  ASSERT_TRUE(landmarksOnly.getLargestFaceLandmarks(*image, separatePoints));
  ASSERT_TRUE(maskOnly.getSegMaskNcnn(*image, separateMask));
  EXPECT_EQ(reusedPoints, separatePoints);
  ASSERT_EQ(reusedMask.size(), separateMask.size());
  EXPECT_EQ(cv::countNonZero(reusedMask != separateMask), 0);
  EXPECT_GT(cv::countNonZero(reusedMask), 0);
}

// A picture changed in place (same buffer, same size) is analysed afresh, in either order of
// the calls.
TEST_P(FaceModelSetReal, ChangedPictureOfTheSameSizeIsNeverAnsweredFromTheLastOne) {
  FaceModelSet reusing, fresh;
  ASSERT_TRUE(reusing.init(a_->dir.path()));
  ASSERT_TRUE(fresh.init(a_->dir.path()));
  cv::Mat picture = image->clone();
  const uchar* buffer = picture.data;
  std::vector<cv::Point2d> before, after, expected;
  cv::Mat maskBefore, maskAfter, expectedMask;
  ASSERT_TRUE(reusing.getLargestFaceLandmarks(picture, before));
  ASSERT_TRUE(reusing.getSegMaskNcnn(picture, maskBefore));
  // The face moved 24 pixels right and 16 down, written back into the same pixels.
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 24, 0, 1, 16);
  cv::Mat moved;
  cv::warpAffine(picture, moved, shift, picture.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  moved.copyTo(picture);
  ASSERT_EQ(picture.data, buffer);
  ASSERT_TRUE(reusing.getSegMaskNcnn(picture, maskAfter));
  ASSERT_TRUE(reusing.getLargestFaceLandmarks(picture, after));
  ASSERT_TRUE(fresh.getSegMaskNcnn(picture, expectedMask));
  ASSERT_TRUE(fresh.getLargestFaceLandmarks(picture, expected));
  EXPECT_EQ(after, expected);
  EXPECT_NE(after, before);
  EXPECT_EQ(cv::countNonZero(maskAfter != expectedMask), 0);
  EXPECT_GT(cv::countNonZero(maskAfter != maskBefore), 0);
}

// The face of the picture parsed next, found on another thread while this one finds the face of
// another picture (on a fresh set, so that both runs are the models' first): each call gives
// what a set that ran them one after the other gives. What was found ahead answers only the
// same pixels: written over in place, the picture is analysed afresh.
TEST_P(FaceModelSetReal, FaceFoundAheadOnAnotherThreadGivesTheSequentialResults) {
  const auto shifted = [](const cv::Mat& picture, double dx, double dy) {
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::Mat moved;
    cv::warpAffine(picture, moved, shift, picture.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    return moved;
  };
  const cv::Mat loaded = *image;
  cv::Mat parsed = shifted(*image, 24, 16);
  FaceModelSet sequential;
  ASSERT_TRUE(sequential.init(a_->dir.path()));
  std::vector<cv::Point2d> expectedPoints, parsedPoints;
  cv::Mat expectedMask;
  ASSERT_TRUE(sequential.getLargestFaceLandmarks(loaded, expectedPoints));
  ASSERT_TRUE(sequential.getSegMaskNcnn(parsed, expectedMask));
  ASSERT_TRUE(sequential.getLargestFaceLandmarks(parsed, parsedPoints));
  ASSERT_NE(parsedPoints, expectedPoints) << "the two pictures' faces must differ";

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    FaceModelSet both;
    ASSERT_TRUE(both.init(a_->dir.path()));
    std::vector<cv::Point2d> points;
    std::thread ahead([&] { both.findFaceAhead(parsed); });
    const bool found = both.getLargestFaceLandmarks(loaded, points);
    ahead.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(points, expectedPoints);
    cv::Mat mask;
    ASSERT_TRUE(both.getSegMaskNcnn(parsed, mask));
    ASSERT_EQ(mask.size(), expectedMask.size());
    EXPECT_EQ(cv::countNonZero(mask != expectedMask), 0);
  }

  FaceModelSet reused;
  ASSERT_TRUE(reused.init(a_->dir.path()));
  cv::Mat picture = parsed.clone();
  reused.findFaceAhead(picture);
  shifted(*image, -20, -12).copyTo(picture);
  cv::Mat mask, freshMask;
  ASSERT_TRUE(reused.getSegMaskNcnn(picture, mask));
  ASSERT_TRUE(sequential.getSegMaskNcnn(picture, freshMask));
  EXPECT_EQ(cv::countNonZero(mask != freshMask), 0);
  EXPECT_GT(cv::countNonZero(freshMask != expectedMask), 0);
  // Nor does it answer the landmarks of another picture asked for in between.
  std::vector<cv::Point2d> points;
  reused.findFaceAhead(parsed);
  ASSERT_TRUE(reused.getLargestFaceLandmarks(loaded, points));
  EXPECT_EQ(points, expectedPoints);
}

// Each lower-edge point lies at least 2 px under the upper edge at its column.
TEST_P(FaceModelSetReal, BrowLowerEdgesLieBelowTheUpperEdges) {
  struct Brow {
    int upperFirst, upperLast, lowerFirst, lowerLast;
  };
  for (const Brow& b : {Brow{33, 37, 38, 41}, Brow{42, 46, 47, 50}}) {
    std::vector<cv::Point2d> upper;
    for (int i = b.upperFirst; i <= b.upperLast; ++i) upper.push_back(P(i));
    std::sort(upper.begin(), upper.end(),
              [](const cv::Point2d& l, const cv::Point2d& r) { return l.x < r.x; });
    int measured = 0;
    for (int i = b.lowerFirst; i <= b.lowerLast; ++i) {
      const cv::Point2d q = P(i);
      for (size_t k = 0; k + 1 < upper.size(); ++k) {
        if (q.x < upper[k].x || q.x > upper[k + 1].x || upper[k + 1].x == upper[k].x) continue;
        const double t = (q.x - upper[k].x) / (upper[k + 1].x - upper[k].x);
        const double top = upper[k].y + t * (upper[k + 1].y - upper[k].y);
        EXPECT_GE(q.y - top, browGap()) << "P" << i;
        ++measured;
        break;
      }
    }
    EXPECT_GE(measured, 3) << "lower-edge points under the upper edge, from P" << b.lowerFirst;
  }
}

// The real parser's labels where the landmarks put the face parts.
TEST_P(FaceModelSetReal, ParserLabelsAgreeWithTheLandmarks) {
  cv::Mat mask;
  ASSERT_TRUE(set->getSegMaskNcnn(*image, mask));
  const auto id = [](const char* name) { return nncv::NCNNFacePPliteSeg::partId(name); };
  const auto label = [&](cv::Point2d p) { return int(mask.at<uchar>(cv::Point(p))); };

  // Eye labels inside the eye rings (grown by 2 px for the ring's pixel rounding).
  cv::Mat rings(mask.size(), CV_8UC1, cv::Scalar(0));
  cv::fillPoly(rings, std::vector<std::vector<cv::Point>>{ring(lm::kLeftEyeRing)}, 255);
  cv::fillPoly(rings, std::vector<std::vector<cv::Point>>{ring(lm::kRightEyeRing)}, 255);
  cv::dilate(rings, rings, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
  const cv::Mat eye = mask == id("eye");
  const int eyePixels = cv::countNonZero(eye);
  ASSERT_GT(eyePixels, 30);
  EXPECT_GE(cv::countNonZero(eye & rings), int(0.9 * eyePixels));
  for (int c : {lm::kLeftEyeCentre, lm::kRightEyeCentre}) EXPECT_EQ(label(P(c)), id("eye")) << c;

  // Lip labels between the mouth corners.
  for (const char* lip : {"superior_lip", "inferior_lip"}) {
    SCOPED_TRACE(lip);
    std::vector<cv::Point> at;
    cv::findNonZero(mask == id(lip), at);
    ASSERT_GT(at.size(), 30u);
    for (const cv::Point& q : at) {
      ASSERT_GE(q.x, P(lm::kMouthLeft).x - 3);
      ASSERT_LE(q.x, P(lm::kMouthRight).x + 3);
    }
  }
  EXPECT_EQ(label((P(lm::kUpperLipTopMid) + P(lm::kUpperLipInnerMid)) / 2), id("superior_lip"));
  EXPECT_EQ(label((P(lm::kLowerLipBottomMid) + P(lm::kLowerLipInnerMid)) / 2), id("inferior_lip"));

  // Brow labels above the eyes, on the brow landmarks.
  std::vector<cv::Point> brow;
  cv::findNonZero(mask == id("eyebrow"), brow);
  ASSERT_GT(brow.size(), 30u);
  const double eyeTop = std::min(minY(lm::kLeftEyeRing), minY(lm::kRightEyeRing));
  // Between the brow tails they lie above the eyes. On this photo a few brow-labelled pixels
  // also sit on a hair strand at the jaw's edge, left of the brows: those are not counted.
  const double from = P(lm::kLeftBrowTail).x, to = P(lm::kRightBrowTail).x;
  size_t between = 0;
  for (const cv::Point& q : brow) {
    if (q.x < from || q.x > to) continue;
    ++between;
    ASSERT_LT(q.y, eyeTop) << q;
  }
  EXPECT_GE(between, brow.size() * 4 / 5);
  for (const auto& [upper, lower] : {std::pair{35, 39}, {44, 48}}) {
    EXPECT_EQ(label((P(upper) + P(lower)) / 2), id("eyebrow")) << upper;
  }

  // Skin on the cheeks: between the lower lid and the mouth corner, on each side.
  EXPECT_EQ(label((P(lm::kLeftEyeLowerMid) + P(lm::kMouthLeft)) / 2), id("skin"));
  EXPECT_EQ(label((P(lm::kRightEyeLowerMid) + P(lm::kMouthRight)) / 2), id("skin"));
}

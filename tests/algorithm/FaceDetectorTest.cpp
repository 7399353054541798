// The SCRFD detector: letterbox, anchor decoding, suppression and load failures, with small
// constant-output networks where exact numbers matter and the shared model on a real face.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "ModelFixture.h"
#include "NCNNFaceSCRFD.h"
#include "SharedData.h"

using namespace pelmar::test;
using nncv::NCNNFaceSCRFD;

namespace {

// Gives back the common stem, without extension, because makeDetector appends ".param" and ".bin"
// itself. The name is the same for every network, so two networks in one test need separate
// folders.
std::string written(const ScrfdOutputs& out, const TempDir& dir, bool withKeyPoints) {
  out.write(dir / "scrfd", withKeyPoints);
  return dir / "scrfd";
}

NCNNFaceSCRFD makeDetector(const std::string& stem) {
  return NCNNFaceSCRFD(stem + ".param", stem + ".bin", false, 1, 320, 320);
}

FaceRecord boxed(float x1, float y1, float x2, float y2, float score) {
  FaceRecord r;
  r.box = FaceBox{x1, y1, x2, y2, score, "face", 1, true};
  return r;
}

}  // namespace

// The ratio is the smaller of 320 / cols and 320 / rows, and the space left over is halved with
// the remainder dropped. For 321 x 100 the picture is 99 rows high, so (320 - 99) / 2 gives 110
// rows above and 111 below.
TEST(FaceDetectorLetterbox, ScalesIntoTheInputAndCentresThePadding) {
  TempDir dir;
  const std::string stem = written(ScrfdOutputs(), dir, false);
  NCNNFaceSCRFD detector = makeDetector(stem);
  struct Case {
    int cols, rows;
    float ratio;
    int dw, dh;
  };
  const Case cases[] = {
      {640, 480, 0.5f, 0, 40},  // 320 x 240 inside, 40 rows above and below
      {100, 100, 3.2f, 0, 0},   // enlarged to fill the input
      {480, 640, 0.5f, 40, 0},
      {321, 100, 320.f / 321.f, 0, 110},  // 319 x 99 rows: the odd row goes to the bottom
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    const cv::Mat image(c.rows, c.cols, CV_8UC3, cv::Scalar(10, 20, 30));
    NCNNFaceSCRFD::LetterboxParams p;
    const cv::Mat canvas = detector.letterbox(image, p);
    EXPECT_FLOAT_EQ(p.ratio, c.ratio);
    EXPECT_EQ(p.dw, c.dw);
    EXPECT_EQ(p.dh, c.dh);
    ASSERT_EQ(canvas.size(), cv::Size(320, 320));
    // The truncation to int has to match the detector's own rounding, since both the expected
    // pixel count and the compared rectangle are built from these sizes.
    const int newW = int(c.cols * c.ratio), newH = int(c.rows * c.ratio);
    const cv::Rect inside(c.dw, c.dh, newW, newH);
    // Each channel of the fill colour is non-zero, so counting single bytes also proves that the
    // padding is black. For 640 x 480 the count is 320 * 240 * 3 = 230400.
    EXPECT_EQ(cv::countNonZero(canvas.reshape(1) != 0), newW * newH * 3);
    EXPECT_EQ(cv::norm(canvas(inside), cv::Mat(inside.size(), CV_8UC3, cv::Scalar(10, 20, 30)),
                       cv::NORM_INF),
              0);
  }
  // A sliver keeps one pixel instead of failing the resize.
  NCNNFaceSCRFD::LetterboxParams p;
  // The ratio is 320 / 2000 = 0.16, so the single row would truncate to a height of 0, which
  // cv::resize rejects.
  EXPECT_EQ(detector.letterbox(cv::Mat(1, 2000, CV_8UC3, cv::Scalar::all(9)), p).size(),
            cv::Size(320, 320));
}

// A score row is (cell row * grid width + cell column) * 2 + anchor, with grids 40, 20 and 10
// cells wide for strides 8, 16 and 32. Distances are in strides from the cell's corner: 5 * 32 =
// 160, less 2 * 32, gives the left edge 96. Going back to the picture removes the padding and
// divides by the ratio 0.5, so 96 becomes 192 and row 40 becomes (40 - 40) / 0.5 = 0.
TEST(FaceDetectorDecode, MapsAnchorsBackAndKeepsScoresAtTheThreshold) {
  TempDir dir;
  ScrfdOutputs out;
  // Stride 32, cell row 5 column 5, anchor 0: input rows 40..280, columns 96..224.
  out.face(2, (5 * 10 + 5) * 2, 0.9f, 2.f, 3.75f, 2.f, 3.75f);
  // Stride 8, cell 0, anchor 1: reaches far past the picture.
  out.face(0, 1, 0.6f, 5.f, 5.f, 100.f, 100.f);
  // Stride 16, separate small boxes at and just below the threshold.
  out.face(1, (10 * 20 + 18) * 2, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
  // The largest float under 0.5 must be dropped, while the 0.5 above it stays: the score test
  // includes the threshold.
  out.face(1, (2 * 20 + 18) * 2, std::nextafter(0.5f, 0.f), 0.5f, 0.5f, 0.5f, 0.5f);
  NCNNFaceSCRFD detector = makeDetector(written(out, dir, false));
  // Three strides give a score and a box output each. Key points add a third output per stride,
  // which makes nine.
  EXPECT_EQ(detector.outputCount(), 6);
  EXPECT_FALSE(detector.hasKeyPoints());

  const cv::Mat image(480, 640, CV_8UC3, cv::Scalar::all(0));
  std::vector<FaceRecord> faces(1);  // appended to, not replaced
  detector.detectFaces(image, faces, 0.5f, 0.7f, 100);
  // One record was there before and three are found, in falling score order. The two large boxes
  // both survive because their overlap is about 122880 / 307200 = 0.4, under the 0.7 limit.
  ASSERT_EQ(faces.size(), 4u);
  const FaceBox& a = faces[1].box;
  EXPECT_FLOAT_EQ(a.score, 0.9f);
  EXPECT_FLOAT_EQ(a.x1, 192.f);
  EXPECT_FLOAT_EQ(a.y1, 0.f);
  EXPECT_FLOAT_EQ(a.x2, 448.f);
  EXPECT_FLOAT_EQ(a.y2, 480.f);
  EXPECT_STREQ(a.labelText, "face");
  EXPECT_EQ(a.label, 1);
  EXPECT_TRUE(a.hasBox);
  EXPECT_TRUE(faces[1].landmarks.points.empty());
  // Unclamped, this box would run from (-80, -160) to (1600, 1520). The far edges stop at the
  // picture's width and height, not at the last pixel index.
  const FaceBox& b = faces[2].box;  // clamped on one side only
  EXPECT_FLOAT_EQ(b.score, 0.6f);
  EXPECT_FLOAT_EQ(b.x1, 0.f);
  EXPECT_FLOAT_EQ(b.y1, 0.f);
  EXPECT_FLOAT_EQ(b.x2, 640.f);
  EXPECT_FLOAT_EQ(b.y2, 480.f);
  const FaceBox& c = faces[3].box;  // score equal to the threshold
  EXPECT_FLOAT_EQ(c.score, 0.5f);
  // Cell column 18 less half a stride is 17.5 * 16 = 280, and 280 / 0.5 = 560. The top edge is
  // (152 - 40) / 0.5 = 224.
  EXPECT_FLOAT_EQ(c.x1, (17.5f * 16.f) / 0.5f);
  EXPECT_FLOAT_EQ(c.y1, (9.5f * 16.f - 40.f) / 0.5f);
}

TEST(FaceDetectorDecode, KeyPointModelsDecodeFivePointsInsideThePicture) {
  TempDir dir;
  ScrfdOutputs out;
  const int row = (5 * 10 + 5) * 2;
  out.face(2, row, 0.9f, 1.f, 1.f, 1.f, 1.f);
  // Five x, y pairs, in strides from the cell's corner at (160, 160). The second, (1, -1), lands
  // on input point (192, 128) and so on picture point (384, 176). The offsets of 20 and -20 leave
  // the picture and must be clamped to its edges.
  const float kps[10] = {0.f, 0.f, 1.f, -1.f, -20.f, 0.5f, 20.f, 0.f, 0.f, 20.f};
  for (int i = 0; i < 10; ++i) out.kps[2].at(i, row) = kps[i];
  NCNNFaceSCRFD detector = makeDetector(written(out, dir, true));
  EXPECT_EQ(detector.outputCount(), 9);
  EXPECT_TRUE(detector.hasKeyPoints());
  std::vector<FaceRecord> faces;
  detector.detectFaces(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0)), faces, 0.5f, 0.7f, 10);
  ASSERT_EQ(faces.size(), 1u);
  const std::vector<cv::Point2f> expected = {
      {320.f, 240.f}, {384.f, 176.f}, {0.f, 272.f}, {640.f, 240.f}, {320.f, 480.f}};
  EXPECT_EQ(faces[0].landmarks.points, expected);
  EXPECT_TRUE(faces[0].landmarks.scores.empty());
}

// The stride-32 grid has 10 * 10 cells with two anchors each, so rows 0 to 199 have an anchor and
// row 200 is the first without one. The score is compared before the anchor is looked up, so a
// weak extra row does no harm.
TEST(FaceDetectorDecode, MoreScoredRowsThanAnchorsIsAnError) {
  TempDir dir;
  ScrfdOutputs below(1);
  below.score[2].at(0, 200) = 0.1f;  // below the threshold: never looked up
  NCNNFaceSCRFD quiet = makeDetector(written(below, dir, false));
  std::vector<FaceRecord> faces;
  EXPECT_NO_THROW(
      quiet.detectFaces(cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(0)), faces, 0.5f, 0.7f, 10));
  EXPECT_TRUE(faces.empty());

  TempDir dir2;
  ScrfdOutputs over(1);
  over.face(2, 200, 0.9f, 1.f, 1.f, 1.f, 1.f);
  NCNNFaceSCRFD detector = makeDetector(written(over, dir2, false));
  EXPECT_THROW(
      detector.detectFaces(cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(0)), faces, 0.5f, 0.7f, 10),
      std::out_of_range);
}

TEST(FaceDetectorDecode, ProposalsAreCutToTheBestThousandAfterStride8) {
  TempDir dir;
  ScrfdOutputs out;
  // Fills all 40 * 40 * 2 stride-8 anchors with rising scores from 0.5 to 0.8199, so the best
  // thousand are rows 2200 to 3199.
  for (int r = 0; r < 3200; ++r) out.face(0, r, 0.5f + float(r) * 1e-4f, 1.f, 1.f, 1.f, 1.f);
  out.face(1, 0, 0.55f, 1.f, 1.f, 1.f, 1.f);  // stride 16 adds one below the cut
  NCNNFaceSCRFD detector = makeDetector(written(out, dir, false));
  std::vector<FaceRecord> faces;
  // An overlap never exceeds 1: nothing is suppressed, so the output is the cut list.
  detector.detectFaces(cv::Mat(320, 320, CV_8UC3, cv::Scalar::all(0)), faces, 0.5f, 1.f, 5000);
  // The extra face comes from stride 16. It scores less than the thousand kept, yet it survives,
  // so the list is not cut to a thousand again afterwards.
  ASSERT_EQ(faces.size(), 1001u);
  EXPECT_FLOAT_EQ(faces.front().box.score, 0.5f + 3199e-4f);
  EXPECT_FLOAT_EQ(faces[999].box.score, 0.5f + 2200e-4f);
  EXPECT_FLOAT_EQ(faces[1000].box.score, 0.55f);
}

// Two pictures' faces may be looked for at once: on a detector that has run no picture yet, two
// threads started together each find what one thread finds.
TEST(FaceDetectorThreads, TwoThreadsAtOnceOnAFreshDetectorFindWhatOneFinds) {
  TempDir dir;
  ScrfdOutputs out;
  out.face(2, (5 * 10 + 5) * 2, 0.9f, 2.f, 3.75f, 2.f, 3.75f);
  out.face(1, (10 * 20 + 18) * 2, 0.6f, 0.5f, 0.5f, 0.5f, 0.5f);
  const std::string stem = written(out, dir, true);
  const cv::Mat image(480, 640, CV_8UC3, cv::Scalar::all(0));
  std::vector<FaceRecord> expected;
  // The reference comes from a detector of its own, so that the ones shared by the threads below
  // have not run before.
  makeDetector(stem).detectFaces(image, expected, 0.5f, 0.7f, 100);
  ASSERT_EQ(expected.size(), 2u);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // A detector has only one first run, so each round needs a new one.
    NCNNFaceSCRFD detector = makeDetector(stem);
    std::atomic<int> started{0};
    std::vector<FaceRecord> found[2];
    // Each thread reports in and then spins until both have, so the two detections start as close
    // together as possible. Each writes only to its own element of found.
    const auto detect = [&](int t) {
      ++started;
      while (started.load() < 2) std::this_thread::yield();
      detector.detectFaces(image, found[t], 0.5f, 0.7f, 100);
    };
    std::thread other(detect, 1);
    detect(0);
    // The join must come before found is read and before the detector goes out of scope.
    other.join();
    for (const std::vector<FaceRecord>& faces : found) {
      ASSERT_EQ(faces.size(), expected.size());
      for (size_t i = 0; i < faces.size(); ++i) {
        const FaceBox &a = faces[i].box, &b = expected[i].box;
        const std::array<float, 5> got{a.x1, a.y1, a.x2, a.y2, a.score};
        const std::array<float, 5> want{b.x1, b.y1, b.x2, b.y2, b.score};
        // Compared exactly, without a tolerance: running side by side may not change a single
        // coordinate or score.
        EXPECT_EQ(got, want);
        EXPECT_EQ(faces[i].landmarks.points, expected[i].landmarks.points);
      }
    }
  }
}

TEST(FaceDetectorDebug, PrintsTheDeclaredBlobShapes) {
  TempDir dir;
  ScrfdOutputs out;
  NCNNFaceSCRFD detector = makeDetector(written(out, dir, false));
  testing::internal::CaptureStdout();
  detector.printBlobShapes();
  const std::string text = testing::internal::GetCapturedStdout();
  // The division binds tighter than the plus, so the path is joined first and then appended to the
  // text.
  const std::string head = "NNCV_DEBUG LogId: " + dir / "scrfd.param" +
                           "\n=============== Input-Dims ==============\n"
                           "Input: input.1: shape: c=3 h=320 w=320\n"
                           "=============== Output-Dims ==============\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Unlike the input, this output is printed with zeros for its shape, and no picture has been run
  // at this point.
  EXPECT_NE(text.find("Output: score_8: shape: c=0 h=0 w=0\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 41), "========================================\n");
}

TEST(FaceDetectorDecode, EmptyOrForeignPictures) {
  TempDir dir;
  ScrfdOutputs out;
  // The network reports this face whatever the picture holds, so an empty result below cannot come
  // from a low score.
  out.face(2, 0, 0.9f, 1.f, 1.f, 1.f, 1.f);
  NCNNFaceSCRFD detector = makeDetector(written(out, dir, false));
  std::vector<FaceRecord> faces;
  detector.detectFaces(cv::Mat(), faces, 0.5f, 0.7f, 10);
  EXPECT_TRUE(faces.empty());
  EXPECT_THROW(
      detector.detectFaces(cv::Mat(10, 10, CV_8UC1, cv::Scalar::all(0)), faces, 0.5f, 0.7f, 10),
      std::invalid_argument);
}

// Box edges are inclusive: 0 to 9 is ten pixels wide. Only an overlap above the threshold
// suppresses, so 0.5 keeps both boxes and 0.49 drops the weaker one.
TEST(FaceDetectorSuppression, OverlapAtTheThresholdKeepsBoth) {
  // Inner 10 x 5 = 50 over 100 + 50 - 50: exactly 0.5.
  const FaceRecord a = boxed(0, 0, 9, 9, 0.9f);
  const FaceRecord b = boxed(0, 0, 9, 4, 0.8f);
  EXPECT_FLOAT_EQ(NCNNFaceSCRFD::intersectionOverUnion(a.box, b.box), 0.5f);
  std::vector<FaceRecord> out;
  NCNNFaceSCRFD::suppress({a, b}, out, 0.5f, 100);
  EXPECT_EQ(out.size(), 2u);
  out.clear();
  NCNNFaceSCRFD::suppress({a, b}, out, 0.49f, 100);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].box.score, 0.9f);

  // Boxes that do not touch get the smallest positive overlap and never suppress each other.
  const FaceRecord far = boxed(20, 20, 30, 30, 0.7f);
  // That is the smallest normal float, about 1.2e-38, far below even the 1e-6 threshold used next.
  EXPECT_EQ(NCNNFaceSCRFD::intersectionOverUnion(a.box, far.box),
            std::numeric_limits<float>::min());
  out.clear();
  NCNNFaceSCRFD::suppress({a, far}, out, 1e-6f, 100);
  EXPECT_EQ(out.size(), 2u);
}

TEST(FaceDetectorSuppression, KeepsTheTopKBest) {
  std::vector<FaceRecord> sorted;
  // Boxes 11 pixels wide start 20 pixels apart and never touch, so only the limit of 100 can
  // remove any. Scores fall from 1.0 in steps of 0.001, which makes the last one kept 0.901.
  for (int i = 0; i < 150; ++i) {
    sorted.push_back(boxed(float(i * 20), 0, float(i * 20 + 10), 10, 1.f - float(i) / 1000.f));
  }
  std::vector<FaceRecord> out;
  NCNNFaceSCRFD::suppress(sorted, out, 0.7f, 100);
  ASSERT_EQ(out.size(), 100u);
  EXPECT_FLOAT_EQ(out.back().box.score, sorted[99].box.score);
}

TEST(FaceDetectorLoad, FailuresAreReportedOnStandardError) {
  TempDir dir;
  const std::string param = dir / "none.param", bin = dir / "none.bin";
  testing::internal::CaptureStderr();
  std::string what;
  try {
    // If nothing is thrown, what stays empty and the comparison with the expected line fails.
    makeDetector(dir / "none");
  } catch (const std::runtime_error& e) {
    what = e.what();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = missingNetLine(param, bin);
  EXPECT_EQ(what, line);
  EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("NCNNFaceSCRFD model init failed!" + line + "\n"), std::string::npos) << err;
}

TEST(FaceDetectorModel, FindsTheAstronautsFace) {
  const std::string param =
      PELMAR_REQUIRE_SHARED("models/scrfd/scrfd_500m_bnkps_shape320x320.opt.param");
  PELMAR_SKIP_IF_MISSING(param, "models/scrfd");
  const std::string face = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
  PELMAR_SKIP_IF_MISSING(face, "testdata/faces/astronaut.png");
  std::string bin = param;
  // Swaps the five letters of "param" for "bin" and keeps the dot before them.
  bin.replace(bin.size() - 5, 5, "bin");
  NCNNFaceSCRFD detector(param, bin, false, 1, 320, 320);
  // Six outputs mean scores and boxes only, which is why the landmarks are expected to be empty at
  // the end.
  EXPECT_EQ(detector.outputCount(), 6);
  detector.warmUp(1);
  std::vector<FaceRecord> faces;
  detector.detectFaces(cv::imread(face), faces, 0.5f, 0.7f, 100);
  ASSERT_EQ(faces.size(), 1u);
  const FaceBox& b = faces[0].box;
  EXPECT_NEAR(b.x1, 180.f, 4.f);
  EXPECT_NEAR(b.y1, 63.f, 4.f);
  EXPECT_NEAR(b.x2, 270.f, 4.f);
  EXPECT_NEAR(b.y2, 177.f, 4.f);
  EXPECT_NEAR(b.score, 0.84f, 0.02f);
  EXPECT_TRUE(faces[0].landmarks.points.empty());
}

// The face parser: head crop, letterbox and its undoing, class-to-part labels and the paste into
// full-size maps, on constant-output networks with known label patterns.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <limits>
#include <memory>
#include <set>

#include <ncnn/mat.h>
#include <ncnn/net.h>

#include "ModelFixture.h"
#include "NCNNFacePPliteSeg.h"
#include "SharedData.h"

using namespace pelmar::test;
using nncv::NCNNFace12PPliteSeg;
using nncv::NCNNFacePPliteSeg;

namespace {

// Part id written for each class of the 12-class network.
const int kPartOfClass[12] = {0, 1, 32, 8, 7, 12, 13, 16, 22, 23, 20, 25};

// Class of each input pixel in the constant network: 32-pixel diagonal bands, and a tie between
// classes 3 and 5 in the top-left 8 x 8 corner.
int patternClass(int x, int y) {
  if (x < 8 && y < 8) return 3;
  return (x / 32 + y / 32) % 12;
}

cv::Mat expectedLabels512() {
  cv::Mat m(512, 512, CV_8UC1);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) m.at<uchar>(y, x) = uchar(kPartOfClass[patternClass(x, y)]);
  }
  return m;
}

class FaceParser : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    ConstantBlob scores{"741", 512, 512, 12, {}};
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) {
        if (x < 8 && y < 8) {
          scores.at(x, y, 3) = 0.7f;
          scores.at(x, y, 5) = 0.7f;
        } else {
          scores.at(x, y, patternClass(x, y)) = 1.f;
        }
      }
    }
    writeConstantNet(*dir / "parser", "input.1", 512, 512, 3, {scores});
    parser =
        new NCNNFace12PPliteSeg(*dir / "parser.param", *dir / "parser.bin", false, 1, 512, 512);
  }
  static void TearDownTestSuite() {
    delete parser;
    delete dir;
  }
  static TempDir* dir;
  static NCNNFace12PPliteSeg* parser;
};
TempDir* FaceParser::dir = nullptr;
NCNNFace12PPliteSeg* FaceParser::parser = nullptr;

cv::Mat noise(int rows, int cols) {
  cv::Mat m(rows, cols, CV_8UC3);
  cv::randu(m, 0, 256);
  return m;
}

}  // namespace

TEST_F(FaceParser, SquareCropIsScaledWithoutPaddingAndLabelsComeBackNearest) {
  const cv::Mat image = noise(300, 300);
  const NCNNFacePPliteSeg::Letterboxed boxed = parser->letterbox(image);
  EXPECT_EQ(boxed.padded.size(), cv::Size(512, 512));
  EXPECT_EQ(boxed.padW, 0.f);
  EXPECT_EQ(boxed.padH, 0.f);

  ParsingResult result;
  parser->parseImage(image, result);
  cv::Mat expected;
  cv::resize(expectedLabels512(), expected, cv::Size(300, 300), 0, 0, cv::INTER_NEAREST);
  ASSERT_EQ(result.labelMap.size(), cv::Size(300, 300));
  EXPECT_EQ(cv::norm(result.labelMap, expected, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(result.colourMap, NCNNFacePPliteSeg::colourise(expected), cv::NORM_INF), 0);
}

TEST_F(FaceParser, CutOffCropIsPaddedAboveAndBelow) {
  const cv::Mat image = noise(400, 512);
  const NCNNFacePPliteSeg::Letterboxed boxed = parser->letterbox(image);
  ASSERT_EQ(boxed.padded.size(), cv::Size(512, 512));
  EXPECT_EQ(boxed.padH, 56.f);
  EXPECT_EQ(boxed.padW, 0.f);
  EXPECT_EQ(cv::countNonZero(boxed.padded.rowRange(0, 56).reshape(1)), 0);
  EXPECT_EQ(cv::countNonZero(boxed.padded.rowRange(456, 512).reshape(1)), 0);
  EXPECT_EQ(cv::norm(boxed.padded.rowRange(56, 456), image, cv::NORM_INF), 0);  // not scaled

  ParsingResult result;
  parser->parseImage(image, result);
  ASSERT_EQ(result.labelMap.size(), cv::Size(512, 400));
  EXPECT_EQ(cv::norm(result.labelMap, expectedLabels512().rowRange(56, 456), cv::NORM_INF), 0);
}

TEST_F(FaceParser, EqualScoresGoToTheLowerClass) {
  ParsingResult result;
  parser->parseImage(noise(512, 512), result);
  EXPECT_EQ(result.labelMap.at<uchar>(0, 0), 8);  // class 3 "pupil", not class 5 "top_lid"
  EXPECT_EQ(result.labelMap.at<uchar>(7, 7), 8);
  // Every class occurs; class names map to the parts, background is not listed.
  EXPECT_EQ(result.classNames.size(), 11u);
  EXPECT_EQ(result.classNames.count(0), 0u);
  EXPECT_EQ(result.classNames.at(2), "eye");
  EXPECT_EQ(result.classNames.at(3), "pupil");
  EXPECT_EQ(result.classNames.at(11), "nose");
  const std::set<int> allowed = {0, 1, 7, 8, 12, 13, 16, 20, 22, 23, 25, 32};
  for (int id = 0; id < 256; ++id) {
    if (!allowed.count(id)) {
      EXPECT_EQ(cv::countNonZero(result.labelMap == id), 0) << id;
    }
  }
}

// The class at each place is the first with the largest score, whatever the place in the row
// (rows of 13: four-lane passes and a remainder), with ties and NaN scores (a NaN never wins,
// and one in class 0 keeps class 0).
// Widths shorter than a vector of places, a vector and a bit, and several vectors and a bit:
// every place (those of a vector's tail too) gets the first of its largest scores, NaN never
// winning.
TEST_F(FaceParser, LabelsAreTheFirstLargestScoreAtEveryPlaceOfARow) {
  for (const int w : {13, 16, 37, 70}) {
    SCOPED_TRACE(w);
    const int h = 5;
    NCNNFace12PPliteSeg small(*dir / "parser.param", *dir / "parser.bin", false, 1, h, w);
    ncnn::Mat scores(w, h, 12, size_t(4));
    cv::RNG rng(7);
    for (int k = 0; k < 12; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) scores.channel(k).row(y)[x] = float(rng.uniform(0, 4));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    scores.channel(0).row(1)[3] = nan;
    scores.channel(5).row(2)[12] = nan;
    scores.channel(11).row(4)[0] = nan;
    scores.channel(7).row(0)[w - 1] = nan;
    for (int k = 0; k < 12; ++k) scores.channel(k).row(3)[9] = 2.f;      // all tied
    for (int k = 4; k < 12; ++k) scores.channel(k).row(2)[w - 1] = 9.f;  // tied from class 4
    ParsingResult result;
    small.labelsFromScores(cv::Mat(), scores, result);
    ASSERT_EQ(result.labelMap.size(), cv::Size(w, h));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int best = 0;
        for (int k = 1; k < 12; ++k)
          if (scores.channel(k).row(y)[x] > scores.channel(best).row(y)[x]) best = k;
        EXPECT_EQ(result.labelMap.at<uchar>(y, x), kPartOfClass[best]) << x << "," << y;
      }
    }
    EXPECT_EQ(result.labelMap.at<uchar>(1, 3), kPartOfClass[0]);
    EXPECT_EQ(result.labelMap.at<uchar>(3, 9), kPartOfClass[0]);
    EXPECT_EQ(result.labelMap.at<uchar>(2, w - 1), kPartOfClass[4]);
  }
}

TEST(FaceParserCrop, ExtentOf100By120GivesSide156CentredOnIt) {
  const cv::Mat image(600, 600, CV_8UC3, cv::Scalar::all(0));
  FaceBox box{100, 100, 199, 219, 0.f, "head", 1, true};  // w 100, h 120
  const NCNNFacePPliteSeg::Crop crop = NCNNFacePPliteSeg::cropHead(image, box);
  // Centre (150, 160), side trunc(120 * 1.3) = 156.
  EXPECT_EQ(crop.box.x1, 72.f);
  EXPECT_EQ(crop.box.y1, 82.f);
  EXPECT_EQ(crop.box.x2, 228.f);
  EXPECT_EQ(crop.box.y2, 238.f);
  EXPECT_EQ(crop.view.size(), cv::Size(157, 157));
  EXPECT_EQ(crop.view.data, image.ptr(82, 72));  // a view, not a copy
  EXPECT_EQ(crop.box.score, 1.f);
  EXPECT_STREQ(crop.box.labelText, "head");
  EXPECT_TRUE(crop.box.hasBox);

  // At the border the crop is clamped to the last row and column.
  FaceBox corner{500, 530, 599, 599, 0.f, "head", 1, true};
  const NCNNFacePPliteSeg::Crop clamped = NCNNFacePPliteSeg::cropHead(image, corner);
  EXPECT_EQ(clamped.box.x2, 599.f);
  EXPECT_EQ(clamped.box.y2, 599.f);
  EXPECT_EQ(clamped.view.cols, int(599 - clamped.box.x1) + 1);
  EXPECT_EQ(clamped.view.rows, int(599 - clamped.box.y1) + 1);
}

TEST_F(FaceParser, FaceParseIsZeroOutsideTheHeadCrop) {
  const cv::Mat image = noise(700, 800);
  FaceRecord face;
  face.landmarks.points = {{300.f, 250.f}, {399.f, 250.f}, {350.f, 369.f}};  // w 100, h 120
  ParsingResult result;
  result.classNames[99] = "kept";
  parser->parseFace(image, result, face);
  ASSERT_EQ(result.labelMap.size(), image.size());
  ASSERT_EQ(result.colourMap.size(), image.size());
  EXPECT_EQ(result.classNames.at(99), "kept");  // the region parse leaves the names alone

  // Head box (300,250)-(399,369): crop (272,232)-(428,388), 157 x 157.
  const cv::Rect crop(272, 232, 157, 157);
  ParsingResult direct;
  parser->parseImage(image(crop), direct);
  EXPECT_EQ(cv::norm(result.labelMap(crop), direct.labelMap, cv::NORM_INF), 0);
  EXPECT_EQ(cv::norm(result.colourMap(crop), direct.colourMap, cv::NORM_INF), 0);
  cv::Mat outside = result.labelMap.clone();
  outside(crop).setTo(0);
  EXPECT_EQ(cv::countNonZero(outside), 0);
  cv::Mat outsideColour = result.colourMap.clone();
  outsideColour(crop).setTo(cv::Scalar::all(0));
  EXPECT_EQ(cv::countNonZero(outsideColour.reshape(1)), 0);

  // An empty picture gives nothing; a face without points is refused.
  ParsingResult untouched;
  parser->parseFace(cv::Mat(), untouched, face);
  EXPECT_TRUE(untouched.labelMap.empty());
  EXPECT_THROW(parser->parseFace(image, untouched, FaceRecord{}), std::invalid_argument);
}

// Without colour maps a parse gives the same labels, and no colour map at all.
TEST_F(FaceParser, LabelsWithoutColourMapsAreTheSame) {
  const cv::Mat image = noise(700, 800);
  FaceRecord face;
  face.landmarks.points = {{300.f, 250.f}, {399.f, 250.f}, {350.f, 369.f}};
  ParsingResult coloured, plain;
  parser->parseFace(image, coloured, face);
  plain.colourMap = cv::Mat(3, 3, CV_8UC3, cv::Scalar::all(9));  // a previous parse's
  parser->setColourMaps(false);
  parser->parseFace(image, plain, face);
  ParsingResult plainRegion;
  parser->parseImage(image(cv::Rect(272, 232, 157, 157)), plainRegion);
  parser->setColourMaps(true);
  ASSERT_EQ(plain.labelMap.size(), image.size());
  EXPECT_EQ(cv::norm(plain.labelMap, coloured.labelMap, cv::NORM_INF), 0);
  EXPECT_GT(cv::countNonZero(plain.labelMap), 0);
  EXPECT_TRUE(plain.colourMap.empty());
  EXPECT_TRUE(plainRegion.colourMap.empty());
  EXPECT_EQ(plain.classNames, coloured.classNames);
  // On again: the colours come back.
  ParsingResult again;
  parser->parseFace(image, again, face);
  EXPECT_EQ(cv::norm(again.colourMap, coloured.colourMap, cv::NORM_INF), 0);
}

TEST(FaceParser32, WritesClassIndicesAsPartIds) {
  TempDir dir;
  ConstantBlob scores{"519", 64, 64, 32, {}};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) scores.at(x, y, (x + y) % 32) = 2.f;
  }
  writeConstantNet(dir / "p32", "input.1", 64, 64, 3, {scores});
  NCNNFacePPliteSeg parser(dir / "p32.param", dir / "p32.bin", false, 1, 64, 64);
  ParsingResult result;
  parser.parseImage(noise(64, 64), result);
  ASSERT_EQ(result.labelMap.size(), cv::Size(64, 64));
  for (int y = 0; y < 64; y += 7) {
    for (int x = 0; x < 64; x += 5) EXPECT_EQ(result.labelMap.at<uchar>(y, x), (x + y) % 32);
  }
  EXPECT_EQ(result.classNames.size(), 31u);
  EXPECT_EQ(result.classNames.at(21), "oral comisure");
  EXPECT_EQ(result.colourMap.at<cv::Vec3b>(0, 31), cv::Vec3b(167, 235, 42));  // sideburns
}

TEST(FaceParserLoad, FailuresAreReportedOnStandardError) {
  TempDir dir;
  const std::string param = dir / "p.param", bin = dir / "p.bin";
  testing::internal::CaptureStderr();
  EXPECT_THROW(NCNNFace12PPliteSeg(param, bin, false, 1, 512, 512), std::runtime_error);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = missingNetLine(param, bin);
  EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
  EXPECT_NE(err.find("NCNNFacePPliteSeg model init failed!" + line + "\n"), std::string::npos)
      << err;
}

// The shared random-weight parser on the picture its reference output was made from.
TEST(FaceParserModel, LabelsAreTheArgmaxOfTheReferenceScores) {
  const std::string param =
      PELMAR_REQUIRE_SHARED("models/pplitesegt12/face12_seg_pplitesegb-opt.param");
  PELMAR_SKIP_IF_MISSING(param, "models/pplitesegt12");
  const std::string ref = PELMAR_REQUIRE_SHARED("testdata/ncnn/parser_astronaut/741.f32");
  PELMAR_SKIP_IF_MISSING(ref, "testdata/ncnn/parser_astronaut");
  const std::string face = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
  PELMAR_SKIP_IF_MISSING(face, "testdata/faces/astronaut.png");
  std::string bin = param;
  bin.replace(bin.size() - 5, 5, "bin");
  NCNNFace12PPliteSeg parser(param, bin, false, 1, 512, 512);
  ParsingResult result;
  parser.parseImage(cv::imread(face), result);
  ASSERT_EQ(result.labelMap.size(), cv::Size(512, 512));

  const std::vector<float> scores = readFloats(ref);
  ASSERT_EQ(scores.size(), 12u * 512 * 512);
  int clear = 0, agree = 0;
  for (int i = 0; i < 512 * 512; ++i) {
    int best = 0;
    float top = scores[i], second = -1e30f;
    for (int k = 1; k < 12; ++k) {
      const float s = scores[size_t(k) * 512 * 512 + i];
      if (s > top) {
        second = top;
        top = s;
        best = k;
      } else {
        second = std::max(second, s);
      }
    }
    if (top - second < 1e-3f) continue;
    ++clear;
    agree += result.labelMap.at<uchar>(i / 512, i % 512) == kPartOfClass[best];
  }
  EXPECT_GT(clear, 200000);
  EXPECT_EQ(agree, clear);
}

namespace {

// The parse with the network's scores extracted whole, then labelled, as before they could be
// taken band by band.
class WholeScoresParser : public NCNNFace12PPliteSeg {
 public:
  using NCNNFace12PPliteSeg::NCNNFace12PPliteSeg;
  bool parseWhole(const cv::Mat& image, ParsingResult& result) {
    const Letterboxed boxed = letterbox(image);
    ncnn::Mat in;
    toInputMat(boxed.padded, in);
    ncnn::Extractor ex = net->create_extractor();
    ex.set_num_threads(numThreads);
    ncnn::Mat scores;
    if (ex.input("input.1", in) != 0 || ex.extract(outputName(), scores) != 0) return false;
    labelsFromScores(image, scores, result);
    undoLetterbox(image, boxed.padW, boxed.padH, result);
    return true;
  }
};

}  // namespace

// Where the runtime makes the scores band by band of rows (the U-Net's resize, softmax and
// 1x1 convolution; the other network's resize alone), the parse labels each band as it comes:
// its labels and class names are those of the whole scores, at one thread and at three, on a
// square picture and on a letterboxed one.
TEST(FaceParserModel, LabelsOfTheScoresBandByBandAreThoseOfTheWholeScores) {
  const std::string face = PELMAR_REQUIRE_SHARED("testdata/faces/astronaut.png");
  PELMAR_SKIP_IF_MISSING(face, "testdata/faces/astronaut.png");
  const cv::Mat picture = cv::imread(face);
  ASSERT_FALSE(picture.empty());
  int parsers = 0;
  for (const char* model : {"models/faceparser-unet/face12_seg_unetsmall.param",
                            "models/pplitesegt12/face12_seg_pplitesegb-opt.param"}) {
    const std::string param = PELMAR_REQUIRE_SHARED(model);
    if (param.empty()) continue;
    std::string bin = param;
    bin.replace(bin.size() - 5, 5, "bin");
    ++parsers;
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::string(model) + " at " + std::to_string(threads) + " threads");
      WholeScoresParser parser(param, bin, false, threads, 512, 512);
      for (const cv::Rect& region : {cv::Rect(0, 0, 512, 512), cv::Rect(60, 20, 301, 433)}) {
        const cv::Mat image = picture(region).clone();
        ParsingResult banded, whole;
        parser.parseImage(image, banded);
        ASSERT_TRUE(parser.parseWhole(image, whole));
        ASSERT_EQ(banded.labelMap.size(), image.size());
        ASSERT_EQ(whole.labelMap.size(), image.size());
        EXPECT_EQ(cv::countNonZero(banded.labelMap != whole.labelMap), 0);
        EXPECT_EQ(banded.classNames, whole.classNames);
        EXPECT_GE(banded.classNames.size(), 3u);  // a face, not all background
      }
    }
  }
  if (parsers == 0) GTEST_SKIP() << "no shared parser network";
}

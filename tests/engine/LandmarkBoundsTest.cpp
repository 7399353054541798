// detectLandmarks' rejection of a face that touches the picture's border, through constant
// models: the detector places one face, the landmark model puts its two points on the corners of
// the face's crop, so a face at a border has a point clamped onto that border.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FaceBeautyProcess.h"
#include "LogCapture.h"
#include "ModelFixture.h"
#include "SyntheticFace.h"

using namespace pelmar::test;
namespace fs = std::filesystem;

namespace {

// 640 x 480: the detector sees it with ratio 0.5 and 40 rows of padding, so the stride-32 cell
// (row, column) of half size h covers columns (column -+ h) * 64, rows ((row -+ h) * 32 - 40) * 2.
const cv::Size kPicture(640, 480);

// Two points: the first on the crop's top-left corner (bins 0, 0), the second on its bottom-right
// corner (the last bins), so each lies half a box beyond the face box.
void writeCornerLandmarks(const std::string& folder) {
  fs::create_directories(folder);
  const int bins = 64 * 20;
  ConstantBlob x{"simcc_x", bins, 2, 1, {}};
  ConstantBlob y{"simcc_y", bins, 2, 1, {}};
  x.at(0, 0) = y.at(0, 0) = 0.9f;
  x.at(bins - 1, 1) = y.at(bins - 1, 1) = 0.9f;
  writeConstantNet(folder + "/net", "input", 64, 64, 3, {x, y});
  std::ofstream(folder + "/pose_model.ini")
      << "backend = simcc-ncnn\nparam = net.param\nbin = net.bin\ninput_width = 64\n"
         "input_height = 64\nsplit_ratio = 20\npadding = 2\n";
}

// A models folder whose detector finds one face on stride-32 cell (row, column), half `h`.
void writeModels(const std::string& root, int row, int column, float h) {
  fs::create_directories(root + "/scrfd");
  fs::create_directories(root + "/pplitesegt12");
  ScrfdOutputs faces;
  faces.face(2, (row * 10 + column) * 2, 0.9f, h, h, h, h);
  faces.write(root + "/scrfd/scrfd_500m_bnkps_shape320x320.opt", false);
  writeUniformParser(root + "/pplitesegt12/face12_seg_pplitesegb-opt", 1);
  writeCornerLandmarks(root + "/rtmpose-m-ort-lapa134");
}

struct BorderCase {
  const char* name;
  int row, column;
  float half;
  bool accepted;
};

TEST(DetectLandmarks, AFaceTouchingABorderIsOutOfBounds) {
  const BorderCase cases[] = {
      {"centre", 6, 5, 0.5f, true},   // box 288..352 x 272..336, crop well inside
      {"left", 4, 0, 0.5f, false},    // box from column -32, clipped to 0
      {"right", 4, 9, 0.5f, false},   // box to column 608 + 32 = 640
      {"top", 1, 5, 0.5f, false},     // box from row -48, clipped to 0
      {"bottom", 8, 5, 0.5f, false},  // box to row 464, crop to 496
  };
  const cv::Mat picture = texturedPicture(kPicture);
  for (const BorderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeModels(dir / "m", c.row, c.column, c.half);
    FaceBeautyProcess engine;
    ASSERT_TRUE(engine.initModels(dir / "m"));
    engine.setLandmarks(syntheticFrontalFace(0.1));
    LogCapture log;
    EXPECT_EQ(engine.detectLandmarks(picture), c.accepted);
    EXPECT_EQ(log.hasExact(google::GLOG_ERROR, "landmarks out of bounds"), !c.accepted);
    // Either way the points are the new ones (two, on the crop's corners, whole pixels inside
    // the picture): the main window rejects the picture after a failed analysis and does not
    // use the engine until the next one.
    LandmarkList now;
    engine.getLandmarks(now);
    ASSERT_EQ(now.size(), 2u);
    bool onBorder = false;
    for (const cv::Point2d& p : now) {
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x, kPicture.width - 1);
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.y, kPicture.height - 1);
      onBorder = onBorder || p.x == 0 || p.y == 0 || p.x == kPicture.width - 1 ||
                 p.y == kPicture.height - 1;
    }
    EXPECT_EQ(onBorder, !c.accepted);
  }
}

}  // namespace

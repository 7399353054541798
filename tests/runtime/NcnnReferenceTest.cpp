// Every reference network fed its stored input must reproduce every stored output.
#include <gtest/gtest.h>

#include <ncnn/net.h>

#include "NcnnFixture.h"
#include "SharedData.h"

namespace pelmar::test {
namespace {

// Reads the first shapes.txt entry as the input and each later one as an output to extract and
// compare. It returns void because the fatal ASSERT macros and GTEST_SKIP leave it with a bare
// return.
void checkFixture(const std::string& folder) {
  const NcnnFixture& f = ncnnFixture(folder);
  const std::string dirRel = std::string("testdata/ncnn/") + folder;
  const std::string dir = PELMAR_REQUIRE_SHARED(dirRel);
  const std::string param = PELMAR_REQUIRE_SHARED(f.param);
  const std::string bin = PELMAR_REQUIRE_SHARED(f.bin);
  if (dir.empty() || param.empty() || bin.empty())
    GTEST_SKIP() << "shared test data missing for " << folder << " (looked in '" << sharedDir()
                 << "')";

  ncnn::Net net;
  net.opt.use_vulkan_compute = false;
  ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();

  const std::vector<BlobShape> shapes = readShapes(dir + "/shapes.txt");
  // One input plus at least one output; with a single entry the loop below would compare nothing
  // and the test would pass.
  ASSERT_GE(shapes.size(), 2u);
  ncnn::Extractor ex = net.create_extractor();
  ex.set_num_threads(1);
  const BlobShape& in = shapes[0];
  const ncnn::Mat input = readTensor(dir + "/" + in.name + ".f32", in);
  ASSERT_FALSE(input.empty()) << in.name;
  ASSERT_EQ(ex.input(in.name.c_str(), input), 0);

  for (size_t i = 1; i < shapes.size(); i++) {
    const BlobShape& s = shapes[i];
    const ncnn::Mat ref = readTensor(dir + "/" + s.name + ".f32", s);
    ASSERT_FALSE(ref.empty()) << s.name;
    ncnn::Mat out;
    ASSERT_EQ(ex.extract(s.name.c_str(), out), 0) << s.name;
    // The shape has to match before values are compared, so a mismatch ends the fixture here.
    ASSERT_EQ(out.dims, s.dims) << s.name;
    ASSERT_EQ(out.w, s.w) << s.name;
    ASSERT_EQ(out.h, s.h) << s.name;
    ASSERT_EQ(out.c, s.c) << s.name;
    const double diff = maxAbsDiff(out, ref);
    // The tolerance grows with the largest reference magnitude but never drops below 1e-4: a peak
    // of 9 allows 1e-4 * (1 + 9) = 0.001.
    const double tol = 1e-4 * (1.0 + maxAbs(ref));
    // A negative difference would satisfy the upper bound below, so it is rejected separately.
    EXPECT_GE(diff, 0.0) << s.name;
    EXPECT_LE(diff, tol) << s.name << " max |ref| " << maxAbs(ref);
    printf("%s/%s: max abs diff %.3g (tolerance %.3g)\n", folder.c_str(), s.name.c_str(), diff,
           tol);
  }
}

TEST(NcnnReference, ScrfdAstronaut) { checkFixture("scrfd_astronaut"); }
TEST(NcnnReference, ParserAstronaut) { checkFixture("parser_astronaut"); }
TEST(NcnnReference, LandmarkSimcc) { checkFixture("landmark_simcc"); }
TEST(NcnnReference, ParserUnetAstronaut) { checkFixture("parser_unet_astronaut"); }

}  // namespace
}  // namespace pelmar::test

// The runtime's worker pool: every index of a loop run once, loops inside loops and loops from
// several threads at once, no thread started by a forward after the first, and every shared
// network's outputs bit for bit the same at one to four threads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <ncnn/net.h>

#include "NcnnFixture.h"
#include "NcnnTestNet.h"
#include "SharedData.h"
#include "layer/common.h"

namespace pelmar::test {
namespace {

// The ids of the process's threads.
std::set<std::string> threadsOfProcess() {
  std::set<std::string> ids;
  DIR* d = opendir("/proc/self/task");
  if (!d) return ids;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ids.insert(e->d_name);
  closedir(d);
  return ids;
}

ncnn::Option threadsOption(int threads) {
  ncnn::Option opt;
  opt.num_threads = threads;
  return opt;
}

TEST(NcnnWorkerPool, EveryIndexRunsOnceOnTheThreadOfItsShare) {
  for (int threads : {1, 2, 3, 4, 7}) {
    for (int n : {0, 1, 2, 5, 64, 1001}) {
      std::vector<int> runs(size_t(n), 0);
      std::vector<std::thread::id> who(static_cast<size_t>(n));
      ncnn::parallel_for(n, threadsOption(threads), [&](int i) {
        runs[size_t(i)]++;
        who[size_t(i)] = std::this_thread::get_id();
      });
      // Thread t of the loop takes the run [n * t / shares, n * (t + 1) / shares): the kernels
      // keep each thread's data apart by it.
      const int shares = std::min(n, threads);
      std::vector<int> share_of(static_cast<size_t>(n));
      for (int t = 0; t < shares; t++)
        for (int i = n * t / shares; i < n * (t + 1) / shares; i++) share_of[size_t(i)] = t;
      for (int i = 0; i < n; i++) {
        ASSERT_EQ(runs[size_t(i)], 1) << "threads " << threads << " n " << n << " i " << i;
        if (i > 0 && share_of[size_t(i)] == share_of[size_t(i - 1)]) {
          EXPECT_EQ(who[size_t(i)], who[size_t(i - 1)]) << threads << " " << i;
        }
      }
    }
  }
}

// Items taken one by one: each still runs once, and no more threads take part than the loop
// asks for, even with more workers parked (and spinning) from a wider loop just before.
TEST(NcnnWorkerPool, ItemsTakenOneByOneRunOnceOnAtMostTheThreadsAsked) {
  std::atomic<int> sink{0};
  const auto work = [&] {
    for (int k = 0; k < 20000; k++) sink.fetch_add(1, std::memory_order_relaxed);
  };
  for (int threads : {1, 2, 3, 4}) {
    for (int n : {0, 1, 2, 5, 64, 300}) {
      ncnn::parallel_for(7, threadsOption(7), [&](int) { work(); });
      std::vector<int> runs(size_t(n), 0);
      std::mutex mutex;
      std::set<std::thread::id> who;
      ncnn::parallel_for_each(n, threadsOption(threads), [&](int i) {
        runs[size_t(i)]++;
        work();
        std::lock_guard<std::mutex> lock(mutex);
        who.insert(std::this_thread::get_id());
      });
      for (int i = 0; i < n; i++)
        ASSERT_EQ(runs[size_t(i)], 1) << "threads " << threads << " n " << n << " i " << i;
      EXPECT_LE(int(who.size()), threads) << "n " << n;
    }
  }
}

TEST(NcnnWorkerPool, LoopsInsideLoopsAndFromSeveralThreadsAllFinish) {
  const ncnn::Option opt = threadsOption(4);
  std::vector<std::thread> callers;
  std::atomic<long> total{0};
  for (int c = 0; c < 3; c++)
    callers.emplace_back([&] {
      for (int round = 0; round < 50; round++) {
        std::vector<int> sums(8, 0);
        ncnn::parallel_for(8, opt, [&](int i) {
          std::vector<int> inner(16, 0);
          ncnn::parallel_for(16, opt, [&](int k) { inner[size_t(k)] = k; });
          for (int v : inner) sums[size_t(i)] += v;
        });
        for (int s : sums) total += s;
      }
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(total.load(), 3L * 50 * 8 * (15 * 16 / 2));
}

// A small network of the kinds of layers that have parallel paths.
struct SmallNet {
  TempDir dir;
  ncnn::Net net;
  ncnn::Mat input;

  SmallNet() {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> w1(8 * 3 * 9), b1(8), w2(8 * 9), b2(8), x(3 * 40 * 40);
    for (std::vector<float>* v : {&w1, &b1, &w2, &b2, &x})
      for (float& f : *v) f = u(rng);
    const std::string param = dir.write(
        "net.param",
        paramText({"Input in 0 1 in0", "Convolution c1 1 1 in0 a 0=8 1=3 4=1 5=1 6=216 9=1",
                   "ConvolutionDepthWise d1 1 1 a b 0=8 1=3 4=1 5=1 6=72 7=8 9=1",
                   "Pooling p1 1 1 b c 0=1 1=2 2=2", "Sigmoid s1 1 1 c out"}));
    const std::string bin = dir.write("net.bin", Weights().f32(w1).raw(b1).f32(w2).raw(b2).bytes);
    net.opt.use_vulkan_compute = false;
    EXPECT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
    EXPECT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
    input = makeMat({40, 40, 3}, x);
  }

  bool forward(int threads) {
    ncnn::Extractor ex = net.create_extractor();
    ex.set_num_threads(threads);
    ex.input("in0", input);
    ncnn::Mat out;
    return ex.extract("out", out) == 0 && out.w == 20;
  }
};

TEST(NcnnWorkerPool, LoopsRunOnThreadsThatWereThereBefore) {
  const ncnn::Option opt = threadsOption(4);
  ncnn::parallel_for(4, opt, [](int) {});
  const std::set<std::string> before = threadsOfProcess();
  std::mutex m;
  std::set<std::string> ran;  // the system's thread ids: a library's may be reused after a join
  for (int round = 0; round < 100; round++)
    ncnn::parallel_for(4, opt, [&](int) {
      std::lock_guard<std::mutex> lock(m);
      ran.insert(std::to_string(syscall(SYS_gettid)));
    });
  for (const std::string& id : ran) EXPECT_EQ(before.count(id), 1u) << "thread " << id;
}

TEST(NcnnWorkerPool, NoThreadIsStartedByAForwardAfterTheFirst) {
  SmallNet s;
  const std::set<std::string> start = threadsOfProcess();
  ASSERT_FALSE(start.empty());
  ASSERT_TRUE(s.forward(4));
  const std::set<std::string> after_first = threadsOfProcess();
  // The workers stay, parked, for the next forward.
  EXPECT_GE(after_first.size(), size_t(4));
  for (int i = 0; i < 100; i++) ASSERT_TRUE(s.forward(4));
  EXPECT_EQ(threadsOfProcess(), after_first);
  // Fewer threads take some of the same workers.
  for (int i = 0; i < 10; i++) ASSERT_TRUE(s.forward(2));
  EXPECT_EQ(threadsOfProcess(), after_first);
}

// FNV-1a over the bytes of each channel's elements.
void hashInto(const ncnn::Mat& m, unsigned long long* h) {
  const int channels = m.dims >= 3 ? m.c : 1;
  const size_t plane = size_t(m.w) * m.h * m.d * m.elemsize;
  for (int q = 0; q < channels; q++) {
    const unsigned char* p =
        static_cast<const unsigned char*>(m.data) + (m.dims >= 3 ? m.cstep * m.elemsize * q : 0);
    for (size_t i = 0; i < plane; i++) *h = (*h ^ p[i]) * 1099511628211ull;
  }
}

// The outputs' hash of one forward at the given thread count.
unsigned long long hashForward(ncnn::Net& net, const std::string& in_name, const ncnn::Mat& in,
                               const std::vector<std::string>& outs, int threads) {
  ncnn::Extractor ex = net.create_extractor();
  ex.set_num_threads(threads);
  EXPECT_EQ(ex.input(in_name.c_str(), in), 0);
  unsigned long long h = 1469598103934665603ull;
  for (const std::string& o : outs) {
    ncnn::Mat out;
    EXPECT_EQ(ex.extract(o.c_str(), out), 0) << o;
    hashInto(out, &h);
  }
  return h;
}

void expectSameAtEveryThreadCount(const std::string& param, const std::string& bin,
                                  const std::string& in_name, const ncnn::Mat& in,
                                  const std::vector<std::string>& outs) {
  ncnn::Net net;
  net.opt.use_vulkan_compute = false;
  ASSERT_EQ(net.load_param(param.c_str()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(bin.c_str()), 0) << net.last_error();
  const unsigned long long one = hashForward(net, in_name, in, outs, 1);
  for (int threads : {2, 3, 4})
    EXPECT_EQ(hashForward(net, in_name, in, outs, threads), one) << param << " at " << threads;
  // And again at one thread, after the others.
  EXPECT_EQ(hashForward(net, in_name, in, outs, 1), one) << param;
}

// Layers whose threads split the work differently from the shared networks' (few groups of
// outputs over a small picture, many passes over a large one, activations after the
// transforms, joins of many channels), each from random weights.
TEST(NcnnThreadCountsLayers, EachLayerGivesTheSameBitsAtOneToFourThreads) {
  struct Case {
    const char* what;
    int w, h, inch, outch;
    int activation;  // of the convolution: none, ReLU, leaky ReLU, sigmoid or hard swish
    bool join;       // a Concat of the input and the convolution's output after it
    int kernel = 3;
  };
  const Case cases[] = {
      {"one group of 16 outputs over 40 x 40", 40, 40, 16, 16, 0, false},
      {"one group over 20 x 20 (5 tile rows: fewer passes than threads)", 20, 20, 16, 16, 0, false},
      {"one group over 12 x 12 (3 tile rows), leaky ReLU", 12, 12, 16, 16, 2, false},
      {"three groups over 24 x 24, sigmoid", 24, 24, 32, 48, 4, false},
      {"one group over 36 x 36, sigmoid", 36, 36, 16, 16, 4, false},
      {"two groups over 44 x 44 (passes re-cut for 2 threads), hard swish", 44, 44, 16, 32, 6,
       false},
      {"two groups over 20 x 20 (short tile rows), ReLU", 20, 20, 24, 32, 1, false},
      {"one group over 12 x 12, leaky ReLU", 12, 12, 16, 8, 2, false},
      {"many passes over 160 x 136, joined", 160, 136, 16, 24, 1, true},
      {"few passes over 130 x 130", 130, 130, 32, 32, 0, false},
      {"passes re-cut for the threads over 128 x 128, sigmoid", 128, 128, 64, 64, 4, false},
      {"1x1, one group of 16 over 20 x 20, hard swish", 20, 20, 152, 16, 6, false, 1},
      {"1x1, one group of 8 over 23 x 23, leaky ReLU", 23, 23, 64, 8, 2, false, 1},
      {"1x1, two groups over 30 x 30, ReLU", 30, 30, 48, 32, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> wt(size_t(c.outch) * c.inch * c.kernel * c.kernel), b(size_t(c.outch)),
        x(size_t(c.w) * c.h * c.inch);
    for (std::vector<float>* v : {&wt, &b, &x})
      for (float& f : *v) f = u(rng);
    const std::string act = c.activation == 0   ? ""
                            : c.activation == 2 ? " 9=2 -23310=1,1.000000e-01"
                            : c.activation == 6 ? " 9=6 -23310=2,2.000000e-01,5.000000e-01"
                                                : " 9=" + std::to_string(c.activation);
    const std::string conv = " 0=" + std::to_string(c.outch) + " 1=" + std::to_string(c.kernel) +
                             " 4=" + std::to_string(c.kernel / 2) +
                             " 5=1 6=" + std::to_string(wt.size()) + act;
    const std::vector<std::string> lines =
        c.join
            ? std::vector<std::string>{"Input in 0 1 in0", "Split sp 1 2 in0 a b",
                                       "Convolution conv 1 1 a conv" + conv,
                                       "Concat cat 2 1 b conv out 0=0"}
            : std::vector<std::string>{"Input in 0 1 in0", "Convolution conv 1 1 in0 out" + conv};
    Weights weights;
    weights.f32(wt).raw(b);
    TempDir dir;
    const std::string param = dir.write("net.param", paramText(lines));
    const std::string bin = dir.write("net.bin", weights.bytes);
    expectSameAtEveryThreadCount(param, bin, "in0", makeMat({c.w, c.h, c.inch}, x), {"out"});
  }
}

class NcnnThreadCounts : public ::testing::TestWithParam<const char*> {};

TEST_P(NcnnThreadCounts, StoredInputGivesTheSameBitsAtOneToFourThreads) {
  const NcnnFixture& f = ncnnFixture(GetParam());
  const std::string dir = PELMAR_REQUIRE_SHARED(std::string("testdata/ncnn/") + f.folder);
  const std::string param = PELMAR_REQUIRE_SHARED(f.param);
  const std::string bin = PELMAR_REQUIRE_SHARED(f.bin);
  if (dir.empty() || param.empty() || bin.empty())
    GTEST_SKIP() << "shared test data missing for " << f.folder << " (looked in '" << sharedDir()
                 << "')";
  const std::vector<BlobShape> shapes = readShapes(dir + "/shapes.txt");
  ASSERT_GE(shapes.size(), 2u);
  const ncnn::Mat in = readTensor(dir + "/" + shapes[0].name + ".f32", shapes[0]);
  ASSERT_FALSE(in.empty());
  std::vector<std::string> outs;
  for (size_t i = 1; i < shapes.size(); i++) outs.push_back(shapes[i].name);
  expectSameAtEveryThreadCount(param, bin, shapes[0].name, in, outs);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NcnnThreadCounts,
                         ::testing::Values("scrfd_astronaut", "parser_astronaut", "landmark_simcc",
                                           "parser_unet_astronaut"));

// The 106-point landmark network has no stored tensors: a fixed random face crop.
TEST(NcnnThreadCountsLandmark106, RandomCropGivesTheSameBitsAtOneToFourThreads) {
  const std::string param = PELMAR_REQUIRE_SHARED("models/landmark-pfld106/pfld106-lite.param");
  const std::string bin = PELMAR_REQUIRE_SHARED("models/landmark-pfld106/pfld106-lite.bin");
  if (param.empty() || bin.empty())
    GTEST_SKIP() << "shared 106-point model missing (looked in '" << sharedDir() << "')";
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  std::vector<float> x(3 * 112 * 112);
  for (float& v : x) v = u(rng);
  expectSameAtEveryThreadCount(param, bin, "input", makeMat({112, 112, 3}, x), {"output"});
}

}  // namespace
}  // namespace pelmar::test

// History pictures: what goes in comes out byte for byte, tiles equal to a stored picture's are
// kept once, and a stored picture never sees later changes of the matrix it was made from.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <chrono>
#include <thread>
#include <vector>

#include "StepPicture.h"

using mainwindow::keepOnce;
using mainwindow::StepPicture;

namespace {

cv::Mat noise(int rows, int cols, int type, int seed) {
  cv::Mat m(rows, cols, type);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() &&
         (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

constexpr int T = StepPicture::kTile;

}  // namespace

TEST(StepPicture, RoundTripsEveryShapeByteForByte) {
  struct Case {
    int rows, cols, type;
  };
  // Whole tiles, partial last tiles, thinner than a tile, one pixel, all channel counts stored.
  for (const Case& c :
       {Case{2 * T, 3 * T, CV_8UC3}, Case{1152, 1728, CV_8UC3}, Case{T + 1, 2 * T - 1, CV_8UC1},
        Case{5, 7, CV_8UC4}, Case{1, 1, CV_8UC3}, Case{3 * T + 17, 1, CV_8UC1}}) {
    const cv::Mat m = noise(c.rows, c.cols, c.type, c.rows * 31 + c.cols);
    const StepPicture stored(m);
    EXPECT_EQ(stored.rows(), c.rows);
    EXPECT_EQ(stored.cols(), c.cols);
    EXPECT_EQ(stored.type(), c.type);
    EXPECT_EQ(stored.total() * stored.elemSize(), m.total() * m.elemSize());
    const cv::Mat back = stored.clone();
    EXPECT_TRUE(back.isContinuous());
    EXPECT_TRUE(same(back, m)) << c.rows << "x" << c.cols;
  }
}

namespace {

// A photo-like picture: smooth shading, a few hard edges, a little grain.
cv::Mat portraitLike(int rows, int cols, int seed) {
  cv::Mat m(rows, cols, CV_8UC3);
  cv::RNG rng(seed);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const int grain = rng.uniform(-2, 3);
      const int edge = (x / 97 + y / 61) % 2 ? 40 : 0;
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(60 + x / 12 + grain + edge),
                                        cv::saturate_cast<uchar>(90 + y / 9 - grain),
                                        cv::saturate_cast<uchar>(150 + (x + y) / 30 + edge));
    }
  return m;
}

}  // namespace

// Steps that change every pixel share no tile: their pictures are kept compressed, and still
// come back byte for byte, as does grain that cannot be compressed at all.
TEST(StepPicture, KeepsPicturesCompressedAndReadsThemBackExactly) {
  const std::size_t kept0 = StepPicture::keptBytes(), stored0 = StepPicture::storedBytes();
  std::vector<StepPicture> steps;
  std::vector<cv::Mat> pictures;
  for (int i = 0; i < 4; ++i) {
    pictures.push_back(portraitLike(1152, 1728, 40 + i));
    steps.emplace_back(pictures.back());
  }
  const std::size_t pixels = StepPicture::storedBytes() - stored0;
  EXPECT_EQ(pixels, 4u * 1152u * 1728u * 3u);
  const std::size_t kept = StepPicture::keptBytes() - kept0;
  EXPECT_LT(kept, pixels / 2) << "kept " << kept << " of " << pixels;
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_TRUE(same(steps[i].clone(), pictures[i]));

  const cv::Mat grain = noise(3 * T + 5, 2 * T + 3, CV_8UC3, 99);
  const std::size_t before = StepPicture::keptBytes();
  const StepPicture stored(grain);
  EXPECT_EQ(StepPicture::keptBytes() - before, grain.total() * grain.elemSize());
  EXPECT_TRUE(same(stored.clone(), grain));
}

TEST(StepPicture, ReadsNonContinuousViews) {
  const cv::Mat big = noise(300, 400, CV_8UC3, 3);
  const cv::Mat view = big(cv::Rect(13, 29, 200, 150));
  ASSERT_FALSE(view.isContinuous());
  EXPECT_TRUE(same(StepPicture(view).clone(), view));
}

TEST(StepPicture, EmptyStaysEmpty) {
  const StepPicture none;
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.clone().empty());
  EXPECT_TRUE(StepPicture(cv::Mat()).empty());
  EXPECT_EQ(none.total() * none.elemSize(), 0u);
}

TEST(StepPicture, LaterChangesOfTheSourceOrTheCopyNeverReachIt) {
  cv::Mat m = noise(3 * T, 3 * T, CV_8UC3, 7);
  const cv::Mat original = m.clone();
  const StepPicture stored(m);
  m.setTo(cv::Scalar(1, 2, 3));
  cv::Mat out = stored.clone();
  out.setTo(cv::Scalar(9, 9, 9));
  EXPECT_TRUE(same(stored.clone(), original));
}

TEST(StepPicture, SharesUnchangedTilesAndCopiesChangedOnes) {
  const std::size_t before = StepPicture::storedBytes();
  const cv::Mat base = noise(4 * T, 5 * T, CV_8UC3, 11);
  const StepPicture first(base);
  const std::size_t one = StepPicture::storedBytes() - before;
  EXPECT_EQ(one, base.total() * base.elemSize());

  // A local edit inside tile (2, 1) and one pixel in tile (4, 3).
  cv::Mat edited = base.clone();
  edited(cv::Rect(2 * T + 5, T + 9, 20, 20)).setTo(cv::Scalar(0, 0, 255));
  edited.at<cv::Vec3b>(4 * T - 1, 5 * T - 1)[0] ^= 1;
  const StepPicture second(edited);
  EXPECT_EQ(StepPicture::storedBytes() - before, one + 2u * T * T * 3u);
  for (int ty = 0; ty < 4; ++ty)
    for (int tx = 0; tx < 5; ++tx) {
      const bool changed = (tx == 2 && ty == 1) || (tx == 4 && ty == 3);
      EXPECT_EQ(second.sharesTileWith(first, tx, ty), !changed) << tx << "," << ty;
    }
  EXPECT_TRUE(same(first.clone(), base));
  EXPECT_TRUE(same(second.clone(), edited));

  // The same picture stored again costs nothing; a copy of a stored picture neither.
  const StepPicture third(edited);
  const StepPicture copy = first;
  EXPECT_EQ(StepPicture::storedBytes() - before, one + 2u * T * T * 3u);
}

TEST(StepPicture, TilesGoWithTheLastPictureThatHoldsThem) {
  const std::size_t before = StepPicture::storedBytes();
  {
    const cv::Mat base = noise(2 * T, 2 * T, CV_8UC1, 5);
    StepPicture a(base);
    {
      cv::Mat edited = base.clone();
      edited.at<uchar>(0, 0) ^= 0xFF;
      const StepPicture b(edited);
      EXPECT_EQ(StepPicture::storedBytes() - before, 5u * T * T);
    }
    EXPECT_EQ(StepPicture::storedBytes() - before, 4u * T * T);
    // A picture whose tile fell out is stored afresh, and equal.
    const StepPicture again(base);
    EXPECT_TRUE(same(again.clone(), base));
  }
  EXPECT_EQ(StepPicture::storedBytes(), before);
}

TEST(StepPicture, EqualBytesOfAnotherTypeAreNotShared) {
  // Unsigned and signed 8-bit tiles of the same value hold the same bytes.
  const std::size_t before = StepPicture::storedBytes();
  const StepPicture a(cv::Mat(T, T, CV_8UC1, cv::Scalar(7)));
  const StepPicture b(cv::Mat(T, T, CV_8SC1, cv::Scalar(7)));
  EXPECT_EQ(StepPicture::storedBytes() - before, 2u * T * T);
  EXPECT_EQ(a.clone().type(), CV_8UC1);
  EXPECT_EQ(b.clone().type(), CV_8SC1);
}

TEST(StepPicture, ReadsInAnyOrderGiveEachPictureExactly) {
  // Reads in turn between pictures that share tiles, differ everywhere, differ in shape, or hold
  // tiles of which only some were read before: each read gives its own picture exactly.
  const cv::Mat base = noise(3 * T + 7, 4 * T + 5, CV_8UC3, 21);
  cv::Mat local = base.clone();
  local(cv::Rect(T + 3, 2 * T + 1, 30, 9)).setTo(cv::Scalar(1, 2, 3));
  local.at<cv::Vec3b>(3 * T + 6, 4 * T + 4)[2] ^= 0x80;  // in the last, smaller tile
  const cv::Mat whole = noise(3 * T + 7, 4 * T + 5, CV_8UC3, 22);
  const cv::Mat other = noise(2 * T, 4 * T + 5, CV_8UC3, 23);
  const cv::Mat grey = noise(3 * T + 7, 4 * T + 5, CV_8UC1, 24);
  const StepPicture pictures[] = {base, local, whole, other, grey};
  const cv::Mat* sources[] = {&base, &local, &whole, &other, &grey};
  const int order[] = {0, 1, 0, 1, 1, 2, 0, 3, 1, 4, 0, 2, 2, 1};
  for (int i : order) {
    cv::Mat back = pictures[i].clone();
    EXPECT_TRUE(same(back, *sources[i])) << "picture " << i;
    back.setTo(cv::Scalar::all(9));  // a copy the caller changes reaches no later read
  }
  // Reading a copy of a picture, and a picture stored after reads, give the same pixels.
  const StepPicture copy = pictures[1];
  EXPECT_TRUE(same(copy.clone(), local));
  const StepPicture later(local);
  EXPECT_TRUE(same(pictures[0].clone(), base));
  EXPECT_TRUE(same(later.clone(), local));
}

TEST(StepPicture, ThreadsReadingAtOnceGetTheirOwnPictures) {
  const cv::Mat a = noise(3 * T, 3 * T, CV_8UC3, 31);
  cv::Mat b = a.clone();
  b(cv::Rect(T, T, T, T)).setTo(cv::Scalar(4, 5, 6));
  const StepPicture stored[] = {a, b};
  std::vector<std::thread> readers;
  int wrong[4] = {0, 0, 0, 0};
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        const int i = (round + t) & 1;
        if (!same(stored[i].clone(), i == 0 ? a : b)) ++wrong[t];
      }
    });
  for (std::thread& reader : readers) reader.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "reader " << t;
}

// Storing and reading back share the rows of tiles among threads that wait between pictures:
// after the first, a picture stored or read back on one thread makes no thread, every picture
// comes back exact, and pictures stored and read on several threads at once (the waiting ones
// then busy with one of them) come back exact too.
TEST(StepPicture, StoresAndReadsMakeNoThreadAfterTheFirstAndStayExact) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: no threads shared";
  const cv::Mat first = noise(9 * T + 5, 4 * T + 3, CV_8UC3, 41);
  (void)StepPicture(first).clone();  // the workers are made
  const long made = StepPicture::threadsMade();
  mainwindow::StepPictureCache cache;
  for (int round = 0; round < 20; ++round) {
    cv::Mat picture = first.clone();
    picture(cv::Rect(round % 4 * T, round % 9 * T, T, T)).setTo(cv::Scalar::all(round));
    if (round % 3 == 0) picture = noise(first.rows, first.cols, CV_8UC3, 100 + round);
    const StepPicture stored(picture);
    ASSERT_TRUE(same(stored.clone(), picture)) << "round " << round;
    ASSERT_TRUE(same(cache.clone(stored), picture)) << "round " << round;
  }
  EXPECT_EQ(StepPicture::threadsMade(), made);

  std::vector<std::thread> others;
  int wrong[4] = {0, 0, 0, 0};
  for (int t = 0; t < 4; ++t)
    others.emplace_back([&, t] {
      for (int round = 0; round < 8; ++round) {
        const cv::Mat picture = noise(6 * T + 1, 3 * T + 7, CV_8UC1, 200 + 10 * t + round);
        const StepPicture stored(picture);
        if (!same(stored.clone(), picture)) ++wrong[t];
      }
    });
  for (std::thread& t : others) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(KeepOnce, SharesOnlyEqualPixels) {
  const cv::Mat stored = noise(40, 50, CV_8UC1, 1);
  const cv::Mat equal = stored.clone();
  cv::Mat other = stored.clone();
  other.at<uchar>(39, 49) ^= 1;
  struct Case {
    const char* name;
    cv::Mat picture, stored;
    bool shares;
  };
  for (const Case& c :
       {Case{"equal", equal, stored, true}, Case{"one pixel off", other, stored, false},
        Case{"no stored", equal, cv::Mat(), false},
        Case{"other size", equal(cv::Rect(0, 0, 10, 10)), stored, false}}) {
    const cv::Mat kept = keepOnce(c.picture, c.stored);
    EXPECT_EQ(kept.data == c.stored.data, c.shares) << c.name;
    EXPECT_NE(kept.data, c.picture.data) << c.name << ": the working matrix is never stored";
    EXPECT_TRUE(same(kept, c.picture)) << c.name;
  }
  EXPECT_TRUE(keepOnce(cv::Mat(), stored).empty());
}

namespace {

using mainwindow::StepPictureCache;

// Five steps as an edit history leaves them: local edits (most tiles shared) and edits that
// change every pixel, with a smaller last row and column of tiles.
struct Steps {
  std::vector<cv::Mat> pixels;
  std::vector<StepPicture> stored;
  Steps() {
    cv::Mat picture = noise(3 * T + 7, 4 * T + 5, CV_8UC3, 41);
    for (int i = 0; i < 5; ++i) {
      if (i % 2 == 1) {
        picture = noise(picture.rows, picture.cols, picture.type(), 50 + i);  // every pixel
      } else if (i > 0) {
        picture = picture.clone();
        picture(cv::Rect(T + i, 2 * T + 1, 20, 9)).setTo(cv::Scalar(i, 2, 3));  // local
      }
      pixels.push_back(picture);
      stored.emplace_back(picture);
    }
  }
};

}  // namespace

TEST(StepPictureCache, GivesEachStepExactlyWhetherHeldBeingMadeOrNot) {
  const Steps steps;
  StepPictureCache cache;
  // Undo and redo over the steps: each shown step's neighbours are read ahead, then the next
  // read comes before, while or after the thread makes them.
  const int order[] = {4, 3, 2, 3, 4, 3, 1, 0, 1, 2, 4, 0};
  int round = 0;
  for (int i : order) {
    cv::Mat back = cache.clone(steps.stored[std::size_t(i)]);
    EXPECT_TRUE(same(back, steps.pixels[std::size_t(i)])) << "step " << i << ", read " << round;
    back.setTo(cv::Scalar::all(9));  // a copy the caller changes reaches no later read
    std::vector<StepPicture> ahead;
    for (int n : {i - 1, i + 1, i})
      if (n >= 0 && n < 5) ahead.push_back(steps.stored[std::size_t(n)]);
    cache.keepAhead(ahead);
    if (round++ % 3 == 0) {
      // Let the thread finish: the next reads are copies of what it made.
      for (int wait = 0; wait < 2000 && cache.madePictures() < int(ahead.size()); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(cache.madePictures(), int(ahead.size())) << "after read " << round;
    }
  }
  // A copy of a stored picture is the same picture; an equal picture stored anew too.
  const StepPicture copy = steps.stored[2];
  EXPECT_TRUE(same(cache.clone(copy), steps.pixels[2]));
  EXPECT_TRUE(same(cache.clone(StepPicture(steps.pixels[3])), steps.pixels[3]));
}

TEST(StepPictureCache, HoldsOnlyWhatWasLastNamedAndNothingOnceAPictureIsStored) {
  const Steps steps;
  StepPictureCache cache;
  cache.keepAhead({steps.stored[1], steps.stored[2], steps.stored[1], StepPicture()});
  for (int wait = 0; wait < 2000 && cache.madePictures() < 2; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(cache.madePictures(), 2);
  cache.keepAhead({steps.stored[2]});
  EXPECT_EQ(cache.madePictures(), 1);
  // Storing a picture (a commit) drops what is held: the history changes under it.
  const StepPicture committed(noise(T, T, CV_8UC1, 60));
  EXPECT_EQ(cache.madePictures(), 0);
  cache.keepAhead({steps.stored[3]});
  cache.clear();
  EXPECT_EQ(cache.madePictures(), 0);
  EXPECT_TRUE(same(cache.clone(steps.stored[3]), steps.pixels[3]));
}

TEST(StepPictureCache, AReadRightAfterAStoreWhileTheThreadMakesGivesTheRightPicture) {
  // As an undo right after a commit: steps are being read ahead when a new one is stored.
  const Steps steps;
  for (int round = 0; round < 20; ++round) {
    StepPictureCache cache;
    cache.keepAhead({steps.stored[1], steps.stored[3], steps.stored[4]});
    cv::Mat edited = steps.pixels[4].clone();
    edited.at<cv::Vec3b>(round, round)[0] ^= 0x55;
    const StepPicture committed(edited);
    EXPECT_TRUE(same(cache.clone(committed), edited)) << "round " << round;
    EXPECT_TRUE(same(cache.clone(steps.stored[4]), steps.pixels[4])) << "round " << round;
    cache.keepAhead({steps.stored[3], committed, steps.stored[4]});
    EXPECT_TRUE(same(cache.clone(steps.stored[3]), steps.pixels[3])) << "round " << round;
    EXPECT_TRUE(same(cache.clone(committed), edited)) << "round " << round;
    // Going while the thread makes pictures: it waits for the thread (no job outlives it).
  }
}

TEST(StepPictureCache, ThreadsReadingAtOnceGetTheirOwnPictures) {
  const Steps steps;
  StepPictureCache cache;
  std::vector<std::thread> readers;
  int wrong[3] = {0, 0, 0};
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        const std::size_t i = std::size_t(round + t) % 5;
        if (!same(cache.clone(steps.stored[i]), steps.pixels[i])) ++wrong[t];
        cache.keepAhead({steps.stored[(i + 1) % 5], steps.stored[i]});
      }
    });
  for (std::thread& reader : readers) reader.join();
  for (int t = 0; t < 3; ++t) EXPECT_EQ(wrong[t], 0) << "reader " << t;
}

#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ncnn {
namespace {

// A spin's pause: the processor's for the first rounds, then the scheduler's, so that a
// spinning thread on a busy machine lets the threads it waits for run.
inline void cpuRelax(int spins) {
  if (spins < 1024) {
#if defined(__x86_64__)
    _mm_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

// How long a worker (or the caller, waiting for the last of them) spins before it sleeps: a
// network's layers follow each other within microseconds, so a forward never sleeps between
// them, while an idle pool costs no processor time a moment after the last forward.
constexpr std::chrono::microseconds kSpin(200);

// True on the pool's workers and on a caller while its loop runs: a parallel loop inside
// another runs inline.
thread_local bool t_inside = false;

// A loop's state in one word, so that claiming a share (or a worker's seat at the loop) and
// checking that the loop is still the current one are a single compare-and-swap: the loop's
// number, how many workers it seats and how many have sat down, its share count and how many
// shares have been claimed. (The number wraps; a worker that misses a loop only leaves its
// shares to the others.)
constexpr int kNumberShift = 40, kSeatsShift = 32, kSeatedShift = 24, kSharesShift = 16;
constexpr unsigned long long kClaimedMask = 0xffff, kSharesMask = 0xff, kSeatsMask = 0xff;
inline unsigned long long numberOf(unsigned long long job) { return job >> kNumberShift; }

class WorkerPool {
 public:
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      job_.store((numberOf(job_.load()) + 1) << kNumberShift, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // Runs task(context, t) for t in [0, shares) on up to threads threads, the caller taking
  // share 0 and, with up to threads - 1 workers, whichever shares are left (so a worker the
  // system has not scheduled yet does not hold the loop up); false (nothing run) when another
  // caller holds the pool.
  bool run(int threads, int shares, void (*task)(void*, int), void* context) {
    threads = std::min(threads, kMaxPoolThreads);
    shares = std::min(std::max(shares, 1), kMaxPoolShares);  // within its field of job_
    std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    grow(threads - 1);
    task_ = task;
    context_ = context;
    remaining_.store(shares, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const unsigned long long number = numberOf(job_.load(std::memory_order_relaxed)) + 1;
      job_.store(number << kNumberShift | (unsigned long long)(threads - 1) << kSeatsShift |
                     (unsigned long long)shares << kSharesShift | 1,
                 std::memory_order_release);
    }
    if (sleepers_.load(std::memory_order_acquire) > 0) wake_.notify_all();
    t_inside = true;
    runShare(0);
    unsigned long long job = job_.load(std::memory_order_acquire);
    for (int t; (t = claim(&job)) >= 0;) runShare(t);
    t_inside = false;
    waitShares();
    return true;
  }

 private:
  // Starts workers until there are n; they live until the process ends.
  void grow(int n) {
    while (int(workers_.size()) < n) {
      const unsigned long long seen = numberOf(job_.load(std::memory_order_acquire));
      workers_.emplace_back([this, seen] { work(seen); });
    }
  }

  // The next unclaimed share of the loop *job names, or -1 when none is left or the loop is no
  // longer the current one.
  int claim(unsigned long long* job) {
    for (;;) {
      const unsigned long long j = *job;
      const unsigned long long claimed = j & kClaimedMask;
      if (claimed >= ((j >> kSharesShift) & kSharesMask)) return -1;
      if (job_.compare_exchange_weak(*job, j + 1, std::memory_order_acq_rel,
                                     std::memory_order_acquire))
        return int(claimed);
      if (numberOf(*job) != numberOf(j)) return -1;
    }
  }

  // A seat at the loop *job names for this worker and its first share, in one step: -1 when
  // the loop seats no more workers, has no share left or is no longer the current one.
  int sitAndClaim(unsigned long long* job) {
    for (;;) {
      const unsigned long long j = *job;
      const unsigned long long claimed = j & kClaimedMask;
      if (((j >> kSeatedShift) & kSeatsMask) >= ((j >> kSeatsShift) & kSeatsMask)) return -1;
      if (claimed >= ((j >> kSharesShift) & kSharesMask)) return -1;
      const unsigned long long next = j + (1ull << kSeatedShift) + 1;
      if (job_.compare_exchange_weak(*job, next, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
        *job = next;
        return int(claimed);
      }
      if (numberOf(*job) != numberOf(j)) return -1;
    }
  }

  void runShare(int t) {
    task_(context_, t);
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      { std::lock_guard<std::mutex> lock(done_mutex_); }
      done_.notify_one();
    }
  }

  void waitShares() {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int spins = 0; remaining_.load(std::memory_order_acquire) != 0; spins++) {
      cpuRelax(spins);
      if ((spins & 15) == 15 && std::chrono::steady_clock::now() > until) {
        std::unique_lock<std::mutex> lock(done_mutex_);
        done_.wait(lock, [this] { return remaining_.load(std::memory_order_acquire) == 0; });
        return;
      }
    }
  }

  // Waits for a loop numbered after seen; returns its state.
  unsigned long long awaitJob(unsigned long long seen) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int spins = 0;; spins++) {
      const unsigned long long j = job_.load(std::memory_order_acquire);
      if (numberOf(j) != seen) return j;
      cpuRelax(spins);
      if ((spins & 15) == 15 && std::chrono::steady_clock::now() > until) break;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1, std::memory_order_acq_rel);
    wake_.wait(lock, [&] { return numberOf(job_.load(std::memory_order_acquire)) != seen; });
    sleepers_.fetch_sub(1, std::memory_order_acq_rel);
    return job_.load(std::memory_order_acquire);
  }

  void work(unsigned long long seen) {
    t_inside = true;
    for (;;) {
      unsigned long long job = awaitJob(seen);
      seen = numberOf(job);
      if (stop_) return;
      // A claimed share keeps the loop current, and task_ and context_ with it, until the
      // share is finished.
      for (int t = sitAndClaim(&job); t >= 0; t = claim(&job)) runShare(t);
    }
  }

  std::mutex busy_;  // held by the caller of a loop
  std::vector<std::thread> workers_;

  std::mutex mutex_;  // guards sleeping on job_
  std::condition_variable wake_;
  std::atomic<unsigned long long> job_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> stop_{false};

  // The current loop, published by job_, and its shares not yet finished.
  void (*task_)(void*, int) = nullptr;
  void* context_ = nullptr;
  std::atomic<int> remaining_{0};
  std::mutex done_mutex_;
  std::condition_variable done_;
};

WorkerPool& pool() {
  static WorkerPool p;
  return p;
}

}  // namespace

bool run_on_workers(int threads, void (*task)(void*, int), void* context) {
  return run_on_workers(threads, threads, task, context);
}

bool run_on_workers(int threads, int shares, void (*task)(void*, int), void* context) {
  if (t_inside) return false;
  return pool().run(threads, shares, task, context);
}

}  // namespace ncnn

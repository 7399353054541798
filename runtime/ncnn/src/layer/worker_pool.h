#pragma once
// The runtime's workers: one pool for the process, its threads started the first time a loop
// asks for them and kept, parked, until the process ends. A loop at n threads wakes n - 1 of
// them and runs its first share on the calling thread; a net's or extractor's thread count is
// that n. Only one loop holds the workers at a time: a loop on another thread while they are
// busy, or a loop inside a loop, runs on its caller alone.

namespace ncnn {

// The most threads one loop takes (the pool's workers plus the caller).
constexpr int kMaxPoolThreads = 64;

// Runs task(context, t) for t in [0, threads), t = 0 on the calling thread and the others on
// the pool's workers, and returns when all have finished; false, with nothing run, when the
// pool is held by another caller or this thread is inside a loop already.
bool run_on_workers(int threads, void (*task)(void*, int), void* context);

// How many workers the pool has started so far.
int pool_worker_count();

}  // namespace ncnn

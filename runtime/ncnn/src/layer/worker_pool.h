#pragma once
// The runtime's workers: one pool for the process, its threads started the first time a loop
// asks for them and kept, parked, until the process ends. A loop at n threads is cut into n
// shares (or more, for items taken one by one), and n - 1 workers at most take part: the
// calling thread runs the first share, and the workers and the caller take the others as each
// comes free; a net's or extractor's thread count is that n. Only one loop holds the
// workers at a time: a loop on another thread while they are busy, or a loop inside a loop,
// runs on its caller alone.

namespace ncnn {

// The most threads one loop takes (the pool's workers plus the caller).
constexpr int kMaxPoolThreads = 64;

// Runs task(context, t) for t in [0, threads), each t whole on one thread, t = 0 on the
// calling thread, and returns when all have finished; false, with nothing run, when the
// pool is held by another caller or this thread is inside a loop already.
bool run_on_workers(int threads, void (*task)(void*, int), void* context);

// The most shares one loop is cut into.
constexpr int kMaxPoolShares = 255;

// As above for t in [0, shares) (threads <= shares <= kMaxPoolShares), on up to threads
// threads, each taking the next share left as it comes free.
bool run_on_workers(int threads, int shares, void (*task)(void*, int), void* context);

}  // namespace ncnn

// The output thread: takes the writer's full buffers in turn and writes
// them with the kit's file call, so the file's fault switch and error rules
// hold as for a write of the writer's own.
#include "editor/transfer/outpipe.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "winkit/winkit.h"

namespace {

void stop();

// Disk set aside ahead of the writes, a step at a time (fil_reserve).
constexpr int64_t OUT_RESERVE = 16 << 20;

struct job {
  const char* buf;
  uint32_t n;
};

struct outpipe {
  // A program that ends in the middle of a save (exit from deep inside)
  // lets the thread finish its write first.
  ~outpipe() { stop(); }
  std::mutex m;
  std::condition_variable cv;
  std::thread t;
  bool running = false;
  bool quit = false;
  job q[OUTPIPE_BUFS];         // handed over, oldest first from head
  int head = 0, count = 0;     // count: not yet written (the one being written too)
  bool failed = false;         // a write failed: the rest are not written
  int handle = -1;
  int64_t at = 0;              // bytes written through the pipe
  int64_t reserved = 0;        // set aside up to here
  bool reserving = true;       // until the file refuses it
  bool flushing = false;       // each buffer sent on to the disk, until the file refuses it
  bool tried = false;          // this output has tried to start the thread
};
outpipe op;

// The errno of the last write that failed.
std::atomic<int> lasterr{0};

// One buffer out, the disk ahead of it set aside first. Its way to the disk
// starts at once (where the file has one), so that the save's flush at the
// end waits only for the last of it.
int put(int h, const char* buf, uint32_t n) {
  if (op.reserving && op.at + n > op.reserved) {
    if (fil_reserve(h, op.reserved, OUT_RESERVE) == 0) op.reserved += OUT_RESERVE;
    else op.reserving = false;
  }
  uint32_t done = 0;
  const int w = fil_write(h, buf, n, &done);
  if (w != 0) lasterr.store(errno);
  else if (done != n) lasterr.store(0);
  if (op.flushing && done > 0 && fil_flushstart(h, op.at, done) != 0) op.flushing = false;
  op.at += done;
  return w == 0 && done == n ? 0 : -1;
}

void work() {
  std::unique_lock<std::mutex> g(op.m);
  for (;;) {
    op.cv.wait(g, [] { return op.count > 0 || op.quit; });
    if (op.count == 0) return;
    const job j = op.q[op.head];
    const bool skip = op.failed;
    g.unlock();
    const int r = skip ? -1 : put(op.handle, j.buf, j.n);
    g.lock();
    if (r != 0) op.failed = true;
    op.head = (op.head + 1) % OUTPIPE_BUFS;
    op.count--;
    op.cv.notify_all();
  }
}

// Starts the thread with every signal blocked, so that a signal's handler
// runs on the program's own thread. Without a
// thread (none to be had) the writes are made by the caller.
void start() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  op.quit = false;
  op.tried = true;
  try {
    op.t = std::thread(work);
    op.running = true;
  } catch (const std::system_error&) {
    op.running = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop() {
  if (!op.running) return;
  {
    std::lock_guard<std::mutex> g(op.m);
    op.quit = true;
    op.cv.notify_all();
  }
  op.t.join();
  op.running = false;
  op.head = op.count = 0;
}

}  // namespace

int outpipe_errno() { return lasterr.load(); }

int outpipe_failed() {
  std::lock_guard<std::mutex> g(op.m);
  return op.failed ? -1 : 0;
}

int outpipe_wait() {
  std::unique_lock<std::mutex> g(op.m);
  if (op.running) op.cv.wait(g, [] { return op.count == 0; });
  const int r = op.failed ? -1 : 0;
  op.failed = false;
  return r;
}

int outpipe_put(int h, const char* buf, uint32_t n) {
  if (!op.tried) start();
  std::unique_lock<std::mutex> g(op.m);
  if (!op.running) {
    if (!op.failed && put(h, buf, n) != 0) op.failed = true;
    return op.failed ? -1 : 0;
  }
  // The buffer the writer fills next is the one handed OUTPIPE_BUFS - 1
  // turns ago: it must be written by then.
  op.cv.wait(g, [] { return op.count < OUTPIPE_BUFS - 1; });
  if (op.failed) return -1;
  op.handle = h;
  op.q[(op.head + op.count) % OUTPIPE_BUFS] = job{buf, n};
  op.count++;
  op.cv.notify_all();
  return 0;
}

void outpipe_end(int h) {
  stop();
  if (op.reserved > 0) fil_trim(h);
  op.failed = false;
  op.at = op.reserved = 0;
  op.reserving = true;
  op.flushing = false;
  op.tried = false;
}

void outpipe_sendon() { op.flushing = true; }

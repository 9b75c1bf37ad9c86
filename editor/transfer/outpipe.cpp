// The output thread: takes one buffer at a time from the writer and writes
// it with the kit's file call, so the file's fault switch and error rules
// hold as for a write of the writer's own.
#include "editor/transfer/outpipe.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "winkit/winkit.h"

namespace {

void stop();

// Disk set aside ahead of the writes, a step at a time (fil_reserve).
constexpr int64_t OUT_RESERVE = 16 << 20;

struct outpipe {
  // A program that ends in the middle of a save (exit from deep inside)
  // lets the thread finish its write first.
  ~outpipe() { stop(); }
  std::mutex m;
  std::condition_variable cv;
  std::thread t;
  bool running = false;
  bool quit = false;
  bool full = false;           // a buffer is in hand
  int result = 0;              // of the last write: 0 or -1
  int handle = -1;
  const char* buf = nullptr;
  uint32_t n = 0;
  int64_t at = 0;              // bytes written through the pipe
  int64_t reserved = 0;        // set aside up to here
  bool reserving = true;       // until the file refuses it
  bool tried = false;          // this output has tried to start the thread
};
outpipe op;

// For the signal hook: set once it asks, and while a write is under way.
std::atomic<bool> halted{false};
std::atomic<bool> writing{false};

// One buffer out, the disk ahead of it set aside first.
int put(int h, const char* buf, uint32_t n) {
  if (op.reserving && op.at + n > op.reserved) {
    if (fil_reserve(h, op.reserved, OUT_RESERVE) == 0) op.reserved += OUT_RESERVE;
    else op.reserving = false;
  }
  uint32_t done = 0;
  const int r = fil_write(h, buf, n, &done) == 0 && done == n ? 0 : -1;
  op.at += done;
  return r;
}

void work() {
  std::unique_lock<std::mutex> g(op.m);
  for (;;) {
    op.cv.wait(g, [] { return op.full || op.quit; });
    if (!op.full) return;
    const int h = op.handle;
    const char* buf = op.buf;
    const uint32_t n = op.n;
    g.unlock();
    writing.store(true);
    const int r = halted.load() ? -1 : put(h, buf, n);
    writing.store(false);
    g.lock();
    op.result = r;
    op.full = false;
    op.cv.notify_all();
  }
}

// Starts the thread with every signal blocked, so that a signal's handler
// (and the save's undo in it) runs on the program's own thread. Without a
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
  op.full = false;
  op.result = 0;
}

// The result of a write made without the thread, for the next wait.
int alone = 0;

}  // namespace

int outpipe_wait() {
  if (!op.running) {
    const int r = alone;
    alone = 0;
    return r;
  }
  std::unique_lock<std::mutex> g(op.m);
  op.cv.wait(g, [] { return !op.full; });
  const int r = op.result;
  op.result = 0;
  return r;
}

int outpipe_put(int h, const char* buf, uint32_t n) {
  if (!op.tried) {
    halted.store(false);
    start();
  }
  if (outpipe_wait() != 0) return -1;
  if (!op.running) {
    alone = put(h, buf, n);
    return 0;
  }
  std::lock_guard<std::mutex> g(op.m);
  op.handle = h;
  op.buf = buf;
  op.n = n;
  op.full = true;
  op.cv.notify_all();
  return 0;
}

void outpipe_end(int h) {
  stop();
  alone = 0;
  if (op.reserved > 0) fil_trim(h);
  op.at = op.reserved = 0;
  op.reserving = true;
  op.tried = false;
}

void outpipe_halt() {
  halted.store(true);
  for (int i = 0; i < 5000 && writing.load(); i++) {
    timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
}

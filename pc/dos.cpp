// The DOS services of the model: the time of day (function 2Ch), the
// clock behind every wait, and the Ctrl-Break checking flag (function 33h).
#include <atomic>
#include <chrono>
#include <ctime>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "pc/machine.h"

namespace {

constexpr int32_t DOS_DAY_CS = 8640000;  // hundredths of a second in a day

int64_t host_ms() { return pc_host_ns() / PC_NS_MS; }
void host_sleep(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The DOS side's values; atomics, as any thread may ask for the time.
struct dos_state {
  std::atomic<int64_t (*)()> now{nullptr};
  std::atomic<void (*)(int64_t)> sleep{nullptr};
  std::atomic<int> breakflag{1};
};
dos_state dos;

std::atomic<uint64_t> news_seen{0};  // pcm.news when the program last looked

}  // namespace

void pc_set_clock(int64_t (*now_ms)(), void (*sleep_ms)(int64_t)) {
  dos.now = now_ms;
  dos.sleep = sleep_ms;
}

int64_t pc_now_ms() {
  auto f = dos.now.load();
  return f ? f() : host_ms();
}

void pc_sleep_ms(int64_t ms) {
  auto f = dos.sleep.load();
  if (f) f(ms);
  else host_sleep(ms);
}

bool dos_clock_put_in() { return dos.sleep.load() != nullptr; }

int pc_news_fd() { return pcm.newsfd.load(); }

void pc_news() { pcm.news++; }

int pc_news_arm() {
  if (pc_news_fd() < 0) return 0;
  pcm.news_armed = true;
  uint64_t n = pcm.news;
  if (news_seen.exchange(n) == n) return 0;
  pcm.news_armed = false;  // a handler ran since the program last looked
  return 1;
}

void pc_news_seen() {
  // Still armed: the device thread did not write the descriptor.
  int fd = pcm.news_armed.exchange(false) ? -1 : pcm.newsfd.load();
  if (fd >= 0) {
    uint64_t v;
    ssize_t n = read(fd, &v, sizeof v);
    (void)n;
  }
  news_seen = pcm.news.load();
}

int pc_wait_news(int64_t ms) {
  int fd = pc_news_fd();
  if (fd < 0) {
    pc_sleep_ms(ms);
    return 0;
  }
  if (pc_news_arm()) return 1;
  pollfd p{fd, POLLIN, 0};
  int r = poll(&p, 1, ms < 0 ? 0 : int(ms));
  pc_news_seen();
  return r > 0;
}

int32_t pc_timeofday() {
  if (auto f = dos.now.load()) {
    // A clock put in by a test counts from midnight.
    int64_t cs = f() / 10 % DOS_DAY_CS;
    return int32_t(cs < 0 ? cs + DOS_DAY_CS : cs);
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The zone's conversion once a second: a polling program asks many
  // thousand times in one.
  thread_local time_t sec = -1;
  thread_local int32_t day_cs = 0;
  if (ts.tv_sec != sec) {
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    sec = ts.tv_sec;
    day_cs = ((int32_t(tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec) * 100;
  }
  return day_cs + int32_t(ts.tv_nsec / 10000000);
}

int dos_getbreak() { return dos.breakflag; }
void dos_setbreak(int on) { dos.breakflag = on ? 1 : 0; }

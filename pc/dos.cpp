// The DOS services of the model: the time of day (function 2Ch), the
// clock behind every wait, and the Ctrl-Break checking flag (function 33h).
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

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

int32_t pc_timeofday() {
  if (auto f = dos.now.load()) {
    // A clock put in by a test counts from midnight.
    int64_t cs = f() / 10 % DOS_DAY_CS;
    return int32_t(cs < 0 ? cs + DOS_DAY_CS : cs);
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  return ((int32_t(tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec) * 100 +
         int32_t(ts.tv_nsec / 10000000);
}

int dos_getbreak() { return dos.breakflag; }
void dos_setbreak(int on) { dos.breakflag = on ? 1 : 0; }

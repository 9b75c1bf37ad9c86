// Keyboard, speaker and the kit's one clock.
#include <chrono>
#include <thread>

#include "winkit/kit.h"

int64_t kit_now_ms() {
#ifdef KQ_TEST_SEAMS
  if (kit_headless()) return kt.clock_ms;
#endif
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

void kit_sleep_ms(int64_t ms) {
  if (ms <= 0) return;
#ifdef KQ_TEST_SEAMS
  if (kit_headless()) {
    kt.clock_ms += ms;
    return;
  }
#endif
  pr_flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Takes in whatever keys the terminal has ready, without waiting.
// Programs that poll without waiting still see their screen now and then.
static void gather() {
  if (kit_headless()) return;
  pr_flush_now_and_then();
  if (kt.keys.empty()) pr_poll(0);
}

#ifdef KQ_TEST_SEAMS
// Headless: a key script that stays empty while the program keeps polling
// ends the run (hl_keys_exhausted) instead of letting it poll forever.
void kit_idle_check() {
  if (!kit_headless()) return;
  if (!kt.keys.empty()) {
    kt.idle_since = kt.idle_clock = kt.clock_ms;
    kt.idle_spins = 0;
    return;
  }
  if (kt.clock_ms != kt.idle_clock) {
    kt.idle_clock = kt.clock_ms;
    kt.idle_spins = 0;
  } else if (++kt.idle_spins >= kt.spin_limit) {
    kt.idle_spins = 0;
    throw hl_keys_exhausted{};
  }
  if (kt.clock_ms - kt.idle_since >= kt.idle_limit) {
    kt.idle_since = kt.clock_ms;
    throw hl_keys_exhausted{};
  }
}
#endif

int kit_wait_key_or(int64_t ms, int fd) {
  gather();
  if (!kt.keys.empty()) return 1;
#ifdef KQ_TEST_SEAMS
  if (kit_headless()) {
    kit_idle_check();
    if (ms > 0) kt.clock_ms += ms;
    return 0;
  }
#endif
  pr_start();
  pr_flush();
  pr_poll(ms < 0 ? 0 : ms, fd);
  return kt.keys.empty() ? 0 : 1;
}

int kit_wait_key(int64_t ms) { return kit_wait_key_or(ms, -1); }

int kbd_ready(int* ascii, int* scan) {
  gather();
#ifdef KQ_TEST_SEAMS
  kit_idle_check();
#endif
  if (kt.keys.empty()) return 0;
  int code = kt.keys.front();
  if (ascii) *ascii = code < 256 ? code : 0;
  if (scan) *scan = code < 256 ? 0 : code - 256;
  return 1;
}

int kbd_read(int* code) {
  if (kt.keys.empty()) {
#ifdef KQ_TEST_SEAMS
    if (kit_headless()) throw hl_keys_exhausted{};
#endif
    pr_start();  // waiting for a key takes the terminal back after kit_suspend
    pr_flush();
    while (kt.keys.empty()) pr_poll(-1);
  }
  int k = kt.keys.front();
  kt.keys.pop_front();
#ifdef KQ_TEST_SEAMS
  kt.idle_since = kt.clock_ms;
  kt.idle_spins = 0;
#endif
  if (k < 256) {
    if (code) *code = k;
    return 1;
  }
  if (code) *code = k - 256;
  return 0;
}

int kbd_getkey() {
  int code = 0;
  return kbd_read(&code) ? code : 256 + code;
}

// A tick is 1/18.2 second.
static int64_t ticks_ms(int ticks) { return ticks <= 0 ? 0 : (int64_t)ticks * 10000 / 182; }

int snd_tone(int hz, int ticks) {
#ifdef KQ_TEST_SEAMS
  if (kit_headless())
    kt.tones.push_back(hl_tone{hz, ticks});
  else
#else
  (void)hz;   // the terminal's bell has one pitch
#endif
    pr_beep();
  kit_sleep_ms(ticks_ms(ticks));
  return 0;
}

int snd_delay(int ticks) {
  kit_sleep_ms(ticks_ms(ticks));
  return 0;
}

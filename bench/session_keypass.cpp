// Times one pass of ROMPAD's key loop (refresh, status line, key, dispatch)
// for a one-row motion, headless. Target: under 20 microseconds a pass.
//   build-bench/bench_session [passes]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "editor/buffer/store.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/session/session.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

namespace {

void startup() {
  hl_begin();
  session_reset();
  try {
    static char name[] = "rompad";
    static char* argv[] = {name, nullptr};
    rompad_main(1, argv);
  } catch (const hl_keys_exhausted&) {
  }
  // 64 KiB of real data under the page.
  for (int32_t a = 0; a < 0x10000; a++) {
    posdat(a);
    putdat((uint16_t)(a * 7 & 0xFF));
  }
}

// One pass of the key loop, rotated so that the key arrives while the
// program waits for it (a key queued before the refresh would break it off).
void pass(int key) {
  hl_keys({key});
  int k = kbd_getkey();
  clear_msgs();
  dispatch(k);
  cursor(0);
  refresh();
  statusline();
  cursor(1);
}

// Microseconds a pass, alternating keys a and b.
double run(int passes, int a, int b) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; i++) pass(i & 1 ? b : a);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / passes;
}

}  // namespace

int main(int argc, char** argv) {
  int passes = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (passes < 2) passes = 2;
  startup();
  // Cursor on row 10: Down and Up move it within the page.
  for (int i = 0; i < 9; i++) pass(KEY_DOWN);
  double within = run(passes, KEY_DOWN, KEY_UP);
  // Cursor on row 20: every Down scrolls the data area by one row.
  pass(KEY_END);
  double scroll = run(passes, KEY_DOWN, KEY_DOWN);
  std::printf("key-loop pass, one-row motion within the page: %.2f us\n", within);
  std::printf("key-loop pass, one-row motion scrolling:       %.2f us\n", scroll);
  std::printf("target: under 20 us: %s\n", within < 20 && scroll < 20 ? "met" : "NOT met");
  return within < 20 && scroll < 20 ? 0 : 1;
}

// Times the spill of a 64 MiB buffer of 4096-byte memory segments into
// rom-pad.CKP in the current directory; prints the seconds taken.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/session/report.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

int main(int argc, char** argv) {
  const int32_t mib = argc > 1 ? std::atoi(argv[1]) : 64;
  const int32_t segs = mib * 256;
  hl_begin();
  edstate_reset();
  store_reset();
  mem_setbudget(int64_t{4} << 30);
  initdat();
  for (int32_t i = 0; i < segs; ++i) {
    posdat(i * 4096);
    store.fill_byte = static_cast<uint16_t>((i * 37) & 0xFF);
    insdat(store.cur, store.cur_off, 4096, 1);
  }
  store.fill_byte = 0xFF;
  auto t0 = std::chrono::steady_clock::now();
  flushdat(1);
  auto t1 = std::chrono::steady_clock::now();
  const int ok = buf_size() == segs * 4096 && getdat() == 0xFF;
  std::printf("%.6f\n", std::chrono::duration<double>(t1 - t0).count());
  delckp();
  freedat();
  return ok ? 0 : 1;
}

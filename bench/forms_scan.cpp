// Search for an absent 4-byte string and checksum through a 64 MiB buffer
// of 4096-byte memory segments; prints the throughput of each.
#include <chrono>
#include <cstdio>

#include "buffer_make.h"
#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/formvals.h"
#include "editor/session/commands.h"
#include "editor/view/report.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

namespace {

enum : int32_t { SEGS = 16384 };  // 4096-byte segments: 64 MiB

// Memory segments filled with bytes below 0x80, so a string of bytes at or
// above 0x80 is never found.
void build() {
  makebuffer(SEGS, [](int32_t) { return uint8_t{0}; });
  fcarry_reset();
  posdat(0);
  uint32_t x = 12345;
  segment* s = store.cur;
  while (s->prev) s = s->prev;
  for (; s; s = s->next) {
    if (s->kind != SEG_MEM) continue;
    uint8_t* p = mem_segptr(s->block);
    for (int32_t k = 0; k < s->length; k++) {
      x = x * 1103515245u + 12345u;
      p[k] = (uint8_t)((x >> 24) & 0x7F);
    }
  }
}

template <class F>
double best_seconds(F f, int runs) {
  double best = 1e9;
  for (int r = 0; r < runs; r++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    if (d.count() < best) best = d.count();
  }
  return best;
}

}  // namespace

int main() {
  build();
  const double bytes = (double)buf_size();
  const uint8_t pat[4] = {0x80, 0x81, 0x82, 0x83};
  int32_t hit = 0;
  double ts = best_seconds([&] { hit = bufsearch(0, pat, 4); }, 5);
  uint16_t sum = 0;
  const int32_t lo = 0, hi = FV_TOP;  // to the last address: ends where the buffer does
  double tc = best_seconds([&] { sum = rangesum(lo, hi); }, 5);
  std::printf("buffer            %.0f MiB\n", bytes / (1 << 20));
  std::printf("search (absent)   %.2f GB/s  (%s)\n", bytes / ts / 1e9, hit < 0 ? "not found" : "FOUND?");
  std::printf("checksum 0..%X  %.2f GB/s  (sum %04X)\n", (unsigned)FV_TOP, bytes / tc / 1e9, (unsigned)sum);
  bool ok = hit < 0 && bytes / ts >= 1e9 && bytes / tc >= 1e9;
  std::printf("%s\n", ok ? "target met (>= 1 GB/s)" : "TARGET MISSED");
  return ok ? 0 : 1;
}

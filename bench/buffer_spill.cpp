// Times the spill of a 64 MiB buffer of 4096-byte memory segments into
// rom-pad.CKP in the current directory; prints the seconds taken.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "buffer_make.h"
#include "editor/buffer/spill.h"

int main(int argc, char** argv) {
  const int32_t mib = argc > 1 ? std::atoi(argv[1]) : 64;
  const int32_t segs = mib * 256;
  makebuffer(segs, [](int32_t i) { return static_cast<uint8_t>(i * 37); });
  auto t0 = std::chrono::steady_clock::now();
  flushdat(1);
  auto t1 = std::chrono::steady_clock::now();
  const int ok = buf_size() == segs * 4096 && getdat() == 0xFF;
  std::printf("%.6f\n", std::chrono::duration<double>(t1 - t0).count());
  delckp();
  freedat();
  return ok ? 0 : 1;
}

// Line benchmark set-up shared by the pseudo-terminal and network runs:
// wall and processor clocks, and COM1 opened at a baud rate with DTR and
// RTS up, 8 data bits and no parity.
#pragma once

#include <chrono>
#include <cstdint>
#include <sys/resource.h>

#include "terminal/asy.h"

inline double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor seconds of this process so far (user and system).
inline double cpu_s() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The driver's handle on COM1 set to baud, or -1 when it does not open.
inline int open_line(uint16_t baud) {
  int h = asyopen(1, 4, 256, 256);
  if (h < 0) return -1;
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  p.mode = 0x20C;
  p.baud = baud;
  p.mcr = 3;
  p.lcr = 3;
  asyctl(h, ASY_SET, &p);
  return h;
}

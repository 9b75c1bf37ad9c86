// Record text built in place, shared by the format writers: mark, fields
// and data as digit pairs, then the line end.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "editor/transfer/hexdigits.h"

// The two digits of every byte value.
constexpr std::array<char, 512> wrf_pairs() {
  std::array<char, 512> t{};
  for (int i = 0; i < 256; i++) {
    t[2 * i] = HEX_DIGIT[i >> 4];
    t[2 * i + 1] = HEX_DIGIT[i & 0xF];
  }
  return t;
}
inline constexpr std::array<char, 512> WRF_PAIRS = wrf_pairs();

// The digit pairs of n bytes at p; returns the end. The bytes' sum goes
// into *sum. The loop that every data byte of a save goes through.
inline char* wrf_hex(char* __restrict p, const uint8_t* __restrict d, int n, uint32_t* sum) {
  uint32_t s = 0;
  for (int i = 0; i < n; i++) {
    const uint8_t v = d[i];
    std::memcpy(p + 2 * i, WRF_PAIRS.data() + 2 * v, 2);
    s += v;
  }
  *sum += s;
  return p + 2 * n;
}

struct wrec {
  char* p;
  explicit wrec(char* t) : p(t) {}
  void mark(char a, char b = 0) {
    *p++ = a;
    if (b) *p++ = b;
  }
  void b(uint32_t v) {
    std::memcpy(p, WRF_PAIRS.data() + 2 * (v & 0xFF), 2);
    p += 2;
  }
  void w(uint32_t v) {
    b(v >> 8);
    b(v);
  }
  // The data bytes; returns their sum.
  uint32_t data(const uint8_t* d, int n) {
    uint32_t s = 0;
    p = wrf_hex(p, d, n, &s);
    return s;
  }
  void end() {
    *p++ = '\r';
    *p++ = '\n';
  }
};

inline int wrf_copy(char* t, const char* s) {
  const size_t n = strlen(s);
  memcpy(t, s, n);
  return static_cast<int>(n);
}

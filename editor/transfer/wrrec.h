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

struct wrec {
  char* p;
  explicit wrec(char* t) : p(t) {}
  void mark(char a, char b = 0) {
    *p++ = a;
    if (b) *p++ = b;
  }
  void b(uint32_t v) {
    memcpy(p, WRF_PAIRS.data() + 2 * (v & 0xFF), 2);
    p += 2;
  }
  void w(uint32_t v) {
    b(v >> 8);
    b(v);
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

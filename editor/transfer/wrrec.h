// Record text built in place, shared by the format writers: mark, fields
// and data as digit pairs, then the line end.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The digit pairs of the first k (1 to 16) of the 16 bytes at d, 32
// characters at p of which the first 2 k count; their sum goes into *sum.
inline char* wrf_hex16(char* p, const uint8_t* d, int k, uint32_t* sum) {
  alignas(16) static constexpr uint8_t keep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  x = _mm_and_si128(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16 - k)));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low);
  const __m128i lo = _mm_and_si128(x, low);
  // A nibble n becomes '0' + n, and 7 more above 9 (to 'A' .. 'F').
  auto digits = [](__m128i n) {
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letter);
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), digits(_mm_unpacklo_epi8(hi, lo)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), digits(_mm_unpackhi_epi8(hi, lo)));
  const __m128i s = _mm_sad_epu8(x, _mm_setzero_si128());
  *sum += static_cast<uint32_t>(_mm_cvtsi128_si32(s)) + static_cast<uint32_t>(_mm_extract_epi16(s, 4));
  return p + 2 * k;
}
#endif

// The digit pairs of n bytes at p; returns the end. The bytes' sum goes
// into *sum. The loop that every data byte of a save goes through. Where
// avail (the bytes that may be read from d, n or more) allows, 16 bytes
// at a time: the text may then run up to 32 characters past its end, which
// the room of wrf_room leaves.
inline char* wrf_hex(char* __restrict p, const uint8_t* __restrict d, int n, uint32_t* sum,
                     int avail = 0) {
#if defined(__SSE2__)
  for (; n > 0 && avail >= 16; avail -= 16) {
    const int k = n < 16 ? n : 16;
    p = wrf_hex16(p, d, k, sum);
    d += k;
    n -= k;
  }
#else
  (void)avail;
#endif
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
  // The data bytes (avail of them may be read, see wrf_hex); returns their sum.
  uint32_t data(const uint8_t* d, int n, int avail = 0) {
    uint32_t s = 0;
    p = wrf_hex(p, d, n, &s, avail);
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

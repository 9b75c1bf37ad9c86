// Data digits to bytes, 16 bytes at a time where the machine has SSE2 and
// the 32 digits are all good; any other block goes digit by digit, so bad
// digits are reported in order and give the same bytes as rdf_byte.
#include "editor/transfer/rdfmt.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// The values of 16 digit characters; false when one is not a hex digit.
inline bool nibbles(__m128i c, __m128i* v) {
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
  const __m128i low = _mm_or_si128(c, _mm_set1_epi8(0x20));  // A-F as a-f
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(low, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(low, _mm_set1_epi8('f' + 1)));
  if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
  const __m128i dv = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i lv = _mm_sub_epi8(low, _mm_set1_epi8('a' - 10));
  *v = _mm_or_si128(_mm_and_si128(digit, dv), _mm_andnot_si128(digit, lv));
  return true;
}

// Digit pairs (high digit first) of 16 values to 8 bytes, in 16-bit lanes.
inline __m128i pairs(__m128i v) {
  const __m128i hi = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 4);
  return _mm_or_si128(hi, _mm_srli_epi16(v, 8));
}

// 32 digits at p to 16 bytes at dst; false (nothing stored) on a bad digit.
inline bool block(const char* p, uint8_t* dst, uint32_t* sum) {
  __m128i a, b;
  if (!nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), &a) ||
      !nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), &b))
    return false;
  const __m128i bytes = _mm_packus_epi16(pairs(a), pairs(b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
  const __m128i s = _mm_sad_epu8(bytes, _mm_setzero_si128());
  *sum += static_cast<uint32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
  return true;
}

}  // namespace
#endif

uint32_t rdf_bytes(const char* d, int n, uint8_t* dst, rdline* out) {
  uint32_t sum = 0;
  int i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16)
    if (!block(d + 2 * i, dst + i, &sum))
      for (int k = i; k < i + 16; k++) sum += dst[k] = rdf_byte(d + 2 * k, out);
#endif
  for (; i < n; i++) sum += dst[i] = rdf_byte(d + 2 * i, out);
  return sum;
}

// The bytes a split save keeps: every 2nd or 4th byte of a run, moved to
// the front, 16 at a time with SSE2 where the run goes on far enough.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// to[k] := d[k * step] for k below n (step 2 or 4); reads no byte past
// d[(n - 1) * step].
template <int step>
void wr_pick(uint8_t* __restrict to, const uint8_t* __restrict d, int n) {
  static_assert(step == 2 || step == 4, "halves or quarters");
  int k = 0;
#if defined(__SSE2__)
  // The 16 bytes from k read up to d[(k + 16) * step - 1], which lies
  // inside the run while k + 17 <= n.
  auto at = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k * step + 16 * i)); };
  for (; k + 17 <= n; k += 16) {
    __m128i v;
    if (step == 2) {
      const __m128i low = _mm_set1_epi16(0x00FF);
      v = _mm_packus_epi16(_mm_and_si128(at(0), low), _mm_and_si128(at(1), low));
    } else {
      const __m128i low = _mm_set1_epi32(0x000000FF);
      const __m128i a = _mm_packs_epi32(_mm_and_si128(at(0), low), _mm_and_si128(at(1), low));
      const __m128i b = _mm_packs_epi32(_mm_and_si128(at(2), low), _mm_and_si128(at(3), low));
      v = _mm_packus_epi16(a, b);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), v);
  }
#endif
  for (; k < n; k++) to[k] = d[k * step];
}

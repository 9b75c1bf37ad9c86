// place_run: which bytes of an incoming run land at which buffer addresses.
// The one place where range, offset, positions and the address limit meet;
// the reader and storedat both ask it.
#include "editor/buffer/place.h"

int place_step(int positions) {
  if (positions >= 4 && positions <= 7) return 4;
  if (positions == 2 || positions == 3) return 2;
  return 1;
}

int place_of(int positions) {
  if (positions >= 4 && positions <= 7) return positions - 4;
  if (positions == 3) return 1;
  return 0;
}

// The indexes k of 0..n-1 with lo <= v + k * step <= hi, as [*k0, *k1]
// (empty when *k0 > *k1).
static void within(int64_t v, int64_t n, int64_t step, int64_t lo, int64_t hi, int64_t* k0,
                   int64_t* k1) {
  if (v < lo) {
    const int64_t k = (lo - v + step - 1) / step;
    if (k > *k0) *k0 = k;
  }
  if (v + (n - 1) * step > hi) {
    const int64_t k = hi < v ? -1 : (hi - v) / step;
    if (k < *k1) *k1 = k;
  }
}

placed place_run(const store_place& pl, int64_t at, int64_t n) {
  placed p;
  p.step = place_step(pl.positions);
  p.place = place_of(pl.positions);
  const int64_t dest = at + pl.offset + p.place;  // buffer address of byte 0
  const int64_t next = at + n * p.step;           // the first byte after the run
  p.more = next <= pl.range_hi && next + pl.offset + p.place <= STORE_LAST;
  const bool open = pl.range_hi >= STORE_LAST;
  p.top = next + pl.offset + p.place > STORE_LAST && (open || next <= pl.range_hi);
  if (n <= 0) return p;
  int64_t k0 = 0, k1 = n - 1;
  if (dest + (n - 1) * p.step > STORE_LAST) {
    // Some bytes would land past the end: the first of them the range lets in.
    int64_t o0 = dest > STORE_LAST ? 0 : (STORE_LAST - dest) / p.step + 1, o1 = n - 1;
    within(at, n, p.step, pl.range_lo, open ? INT64_MAX / 8 : pl.range_hi, &o0, &o1);
    if (o0 <= o1) p.over = dest + o0 * p.step;
  }
  within(at, n, p.step, pl.range_lo, pl.range_hi, &k0, &k1);
  within(dest, n, p.step, 0, STORE_LAST, &k0, &k1);
  if (k0 > k1) return p;
  p.first = k0;
  p.count = k1 - k0 + 1;
  p.at = at + k0 * p.step;
  p.addr = dest + k0 * p.step;
  return p;
}

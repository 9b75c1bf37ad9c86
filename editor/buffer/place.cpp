// storedat: puts incoming load data into the buffer by range, offset and
// PROM position.
#include "editor/buffer/place.h"

#include <cstring>
#include <vector>

#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/session/report.h"

constexpr int64_t PLACE_CHUNK = 0xFFFF;  // insdat and deldat take 16-bit counts

// Step between data bytes and the place of a data byte within its group.
static int placestep(int positions) {
  if (positions >= 4 && positions <= 7) return 4;
  if (positions == 2 || positions == 3) return 2;
  return 1;
}
static int placeof(int positions) {
  if (positions >= 4 && positions <= 7) return positions - 4;
  if (positions == 3) return 1;
  return 0;
}

// Replaces len bytes at b (len <= PLACE_CHUNK) by a new memory segment
// holding img. Falls back to byte writes when the new segment is not where
// it should be.
static void putrun(int32_t b, const uint8_t* img, int32_t len) {
  const auto n = static_cast<uint16_t>(len);
  posdat(b);
  deldat(store.cur, store.cur_off, n);
  posdat(b);
  insdat(store.cur, store.cur_off, n, 1);
  posdat(b);
  const segment* s = store.cur;
  if (s->kind == SEG_MEM && store.cur_off == 0 && s->length >= len) {
    std::memcpy(blkptr(s->block), img, static_cast<size_t>(len));
    return;
  }
  for (int32_t i = 0; i < len; ++i) {
    posdat(b + i);
    putdat(img[i]);
  }
}

int storedat_at(int64_t a, int16_t n, const uint8_t* bytes) {
  const store_place& pl = store.place;
  if (!store.cur || n <= 0 || a > pl.range_hi || a + n <= pl.range_lo) return 0;
  int64_t cnt = n;
  if (a < pl.range_lo) {
    bytes += pl.range_lo - a;
    cnt -= pl.range_lo - a;
    a = pl.range_lo;
  }
  if (a + cnt > static_cast<int64_t>(pl.range_hi) + 1) cnt = pl.range_hi + 1 - a;

  const int step = placestep(pl.positions);
  const int at = placeof(pl.positions);
  int64_t b = a + pl.offset;
  // Data byte k lands at b + at + k * step; keep only those inside the buffer.
  if (b + at > STORE_LAST) return 0;
  int64_t first = 0;
  if (b + at < 0) first = (-(b + at) + step - 1) / step;
  int64_t last = cnt - 1;
  if (b + at + last * step > STORE_LAST) last = (STORE_LAST - b - at) / step;
  if (first > last) return 0;
  bytes += first;
  cnt = last - first + 1;
  b += first * step;

  posdat(static_cast<int32_t>(b < 0 ? 0 : b));
  setmod();

  if (pl.positions == 1 || !ed.editing) {
    // Whole groups of step bytes, the places between the data bytes filled.
    int64_t lo = b, hi = b + cnt * step;
    if (lo < 0) lo = 0;
    if (hi > STORE_END) hi = STORE_END;
    std::vector<uint8_t> img;
    const uint8_t* src = bytes;
    if (step > 1 || b < 0) {
      img.assign(static_cast<size_t>(hi - lo), static_cast<uint8_t>(store.fill_byte));
      for (int64_t k = 0; k < cnt; ++k) img[static_cast<size_t>(b + at + k * step - lo)] = bytes[k];
      src = img.data();
    }
    for (int64_t o = lo; o < hi; o += PLACE_CHUNK) {
      const int64_t len = hi - o < PLACE_CHUNK ? hi - o : PLACE_CHUNK;
      putrun(static_cast<int32_t>(o), src + (o - lo), static_cast<int32_t>(len));
    }
  } else {
    for (int64_t k = 0; k < cnt; ++k) {
      posdat(static_cast<int32_t>(b + at + k * step));
      putdat(bytes[k]);
    }
  }
  return static_cast<int>(cnt);
}

int storedat(int16_t n, const uint8_t* bytes) {
  if (!store.cur) return 0;
  return storedat_at(store.cur_addr, n, bytes);
}

// storedat: puts incoming load data into the buffer by range, offset and
// PROM position.
#include "editor/buffer/place.h"

#include <cstring>
#include <vector>

#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"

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

enum { PLACE_MAXMEM = 4096 };  // memory segments grow no larger than condensing makes them

// Loads mostly append: when b is the end of the buffer and the segment
// before it is in memory, the bytes join that segment (its block grown by
// doubling, up to 4096 bytes) instead of costing a segment of their own.
// The buffer reads exactly as after inserting a new segment there.
static bool append(int32_t b, const uint8_t* img, int32_t len) {
  posdat(b);
  segment* z = store.cur;
  if (z->next || store.cur_off != z->length) return false;
  segment* m = z->length == 0 ? z->prev : z;
  if (!m || m->kind != SEG_MEM || m->start + m->length != b) return false;
  const int32_t need = m->length + len;
  if (need > PLACE_MAXMEM || static_cast<int64_t>(store.size) + len > STORE_END) return false;
  if (need > m->room) {
    int32_t want = m->room * 2 < PLACE_MAXMEM ? m->room * 2 : PLACE_MAXMEM;
    if (want < need) want = need;
    const uint32_t nb = blkalloc(want);
    if (nb == SEG_NOBLOCK) return false;
    std::memcpy(blkptr(nb), blkptr(m->block), static_cast<size_t>(m->length));
    blkfree(m->block);
    m->block = nb;
    m->room = blkroom(want);
  }
  std::memcpy(blkptr(m->block) + m->length, img, static_cast<size_t>(len));
  m->length = need;
  if (z != m) z->start += len;
  store.size += len;
  return true;
}

// Replaces len bytes at b (len <= PLACE_CHUNK) by a new memory segment
// holding img. Falls back to byte writes when the new segment is not where
// it should be.
static void putrun(int32_t b, const uint8_t* img, int32_t len) {
  if (append(b, img, len)) return;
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
  const int step = placestep(pl.positions);
  const int at = placeof(pl.positions);
  // Data byte k has the scaled incoming address a + k * step; the range is
  // compared with that, so a split run drops whole data bytes, not addresses.
  if (!store.cur || n <= 0 || a > pl.range_hi || a + static_cast<int64_t>(n - 1) * step < pl.range_lo)
    return 0;
  int64_t cnt = n;
  if (a < pl.range_lo) {
    const int64_t drop = (pl.range_lo - a + step - 1) / step;
    bytes += drop;
    cnt -= drop;
    a += drop * step;
  }
  if (a + (cnt - 1) * step > pl.range_hi) cnt = (pl.range_hi - a) / step + 1;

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

  if (pl.positions == 1 || !pl.merge) {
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

// storedat: puts incoming load data into the buffer by range, offset and
// PROM position.
#include "editor/buffer/place.h"

#include <cstring>
#include <vector>

#include "editor/buffer/journal.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"

constexpr int64_t PLACE_CHUNK = 0xFFFF;  // insdat and deldat take 16-bit counts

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
  uint32_t nb = SEG_NOBLOCK;
  int32_t want = 0;
  if (need > m->room) {
    want = m->room * 2 < PLACE_MAXMEM ? m->room * 2 : PLACE_MAXMEM;
    if (want < need) want = need;
    nb = blkalloc(want);
    if (nb == SEG_NOBLOCK) return false;
  }
  // Nothing can fail from here on: the undo journal records bytes added at
  // the end (it cuts nothing there). Asked only when it is on: this is the
  // load's path for every record.
  const int j = jrn_on() ? jrn_cut(b, 0) : -1;
  if (nb != SEG_NOBLOCK) {
    std::memcpy(blkptr(nb), blkptr(m->block), static_cast<size_t>(m->length));
    blkfree(m->block);
    m->block = nb;
    m->room = blkroom(want);
  }
  std::memcpy(blkptr(m->block) + m->length, img, static_cast<size_t>(len));
  m->length = need;
  if (z != m) z->start += len;
  store.size += len;
  if (j == 0) jrn_done();
  return true;
}

// Replaces len bytes at b (len <= PLACE_CHUNK) by a new memory segment
// holding img. 0, or STORE_REFUSED (nothing changed).
static int putrun(int32_t b, const uint8_t* img, int32_t len) {
  if (append(b, img, len)) return 0;
  const int r = replacedat(b, static_cast<uint16_t>(len));
  if (r != 0) return r == STORE_REFUSED ? r : 0;
  posdat(b);
  std::memcpy(blkptr(store.cur->block), img, static_cast<size_t>(len));
  return 0;
}

int storeplaced(const placed& p, const uint8_t* bytes) {
  // A recovery's load stores no more runs than the load it repeats.
  if (!store.cur || p.count <= 0 || !rec_run()) return 0;
  const int64_t step = p.step, cnt = p.count;
  bytes += p.first;
  const int64_t b = p.addr - p.place;  // the first kept byte's group
  posdat(static_cast<int32_t>(b < 0 ? 0 : b));

  if (store.place.positions == 1 || !store.place.merge) {
    // Whole groups of step bytes, the places between the data bytes filled.
    int64_t lo = b, hi = b + cnt * step;
    if (lo < 0) lo = 0;
    if (hi > STORE_END) hi = STORE_END;
    std::vector<uint8_t> img;
    const uint8_t* src = bytes;
    if (step > 1 || b < 0) {
      img.assign(static_cast<size_t>(hi - lo), static_cast<uint8_t>(store.fill_byte));
      for (int64_t k = 0; k < cnt; ++k) img[static_cast<size_t>(p.addr + k * step - lo)] = bytes[k];
      src = img.data();
    }
    for (int64_t o = lo; o < hi; o += PLACE_CHUNK) {
      const int64_t len = hi - o < PLACE_CHUNK ? hi - o : PLACE_CHUNK;
      if (putrun(static_cast<int32_t>(o), src + (o - lo), static_cast<int32_t>(len)) != 0)
        return STORE_REFUSED;
      setmod();
    }
  } else {
    for (int64_t k = 0; k < cnt; ++k) {
      posdat(static_cast<int32_t>(p.addr + k * step));
      if (putdat(bytes[k]) != 0) return STORE_REFUSED;
      setmod();
    }
  }
  return static_cast<int>(cnt);
}

int storedat_at(int64_t a, int16_t n, const uint8_t* bytes) {
  if (!store.cur) return 0;
  return storeplaced(place_run(store.place, a, n), bytes);
}

int storedat(int16_t n, const uint8_t* bytes) {
  if (!store.cur) return 0;
  return storedat_at(store.cur_addr, n, bytes);
}

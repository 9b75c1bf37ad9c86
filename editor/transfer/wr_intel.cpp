// Intel hex records: data (00), extended segment (02) and linear (04)
// bases, start addresses (03, 05), the end (01).
#include "editor/transfer/wrfmt.h"
#include "editor/transfer/wrrec.h"

namespace {

// avail: the bytes that may be read from d (see wrf_hex).
char* record(char* t, uint32_t addr, int type, const uint8_t* d, int n, int avail = 0) {
  wrec r(t);
  r.mark(':');
  r.b(static_cast<uint32_t>(n));
  r.w(addr & 0xFFFF);
  r.b(static_cast<uint32_t>(type));
  uint32_t sum = static_cast<uint32_t>(n) + ((addr >> 8) & 0xFF) + (addr & 0xFF) +
                 static_cast<uint32_t>(type);
  sum += r.data(d, n, avail);
  r.b((0x100 - (sum & 0xFF)) & 0xFF);
  r.end();
  return r.p;
}

// Moves the record base to the 64 KiB page of oa. Up to 0xFFFFF it is an
// extended segment record (02), as always; above, an extended linear
// address record (04). Readers differ on whether the two bases add up
// (objcopy) or the last replaces the other (srec_cat), so only one of them is
// ever non-zero: going above 1 MiB first puts the segment back to 0, coming
// down puts the linear base back to 0.
char* base(char* t, uint32_t oa, intel_wstate* st) {
  const uint32_t page = oa >> 16;
  uint8_t v[2] = {0, 0};
  if (oa > 0xFFFFF) {
    if (st->seg != 0) {
      st->seg = 0;
      t = record(t, 0, 2, v, 2);
    }
    if (page != st->lin) {
      st->lin = page;
      v[0] = static_cast<uint8_t>(page >> 8);
      v[1] = static_cast<uint8_t>(page);
      t = record(t, 0, 4, v, 2);
    }
    return t;
  }
  if (st->lin != 0) {
    st->lin = 0;
    t = record(t, 0, 4, v, 2);
  }
  if (page != st->seg) {
    st->seg = page;
    v[0] = static_cast<uint8_t>((page * 0x1000) >> 8);
    t = record(t, 0, 2, v, 2);
  }
  return t;
}

}  // namespace

// A record never crosses a 64 KiB boundary: the address record goes
// between its parts.
int wr_intel(char* t, uint64_t oa, const uint8_t* d, int n, intel_wstate* st, bool* over) {
  char* p = t;
  *over = false;
  while (n > 0) {
    if (oa > 0xFFFFFFFF) {
      *over = true;
      break;
    }
    p = base(p, static_cast<uint32_t>(oa), st);
    int k = static_cast<int>(0x10000 - (oa & 0xFFFF));
    if (k > n) k = n;
    if (k > WRF_RECMAX) k = WRF_RECMAX;
    p = record(p, static_cast<uint32_t>(oa), 0, d, k, n);
    oa += static_cast<uint32_t>(k);
    d += k;
    n -= k;
  }
  return static_cast<int>(p - t);
}

int wr_intel_end(char* t) { return wrf_copy(t, ":00000001FF\r\n"); }

int wr_intel_start(char* t, const hex_entry& e) {
  if (e.kind == ENTRY_NONE) return 0;
  const bool seg = e.kind == ENTRY_SEGMENT || e.value <= 0xFFFF;
  const uint32_t v = e.value;
  const uint8_t d[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return static_cast<int>(record(t, 0, seg ? 3 : 5, d, 4) - t);
}

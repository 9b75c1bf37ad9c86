// Tektronix hex: "/", 16-bit address, count, header sum of those six
// digits, data, data sum of its digits; a count of 0 ends the file.
#include "editor/transfer/wrfmt.h"
#include "editor/transfer/wrrec.h"

namespace {

char* record(char* t, uint32_t oa, const uint8_t* d, int n) {
  wrec r(t);
  r.mark('/');
  r.w(oa);
  r.b(static_cast<uint32_t>(n));
  uint32_t hs = 0;
  for (char* q = t + 1; q < r.p; q++) hs += static_cast<uint32_t>(hex_val(*q));
  r.b(hs & 0xFF);
  uint32_t ds = 0;
  for (int i = 0; i < n; i++) {
    r.b(d[i]);
    ds += (d[i] >> 4) + (d[i] & 0xF);
  }
  r.b(ds & 0xFF);
  r.end();
  return r.p;
}

}  // namespace

// Addresses have 16 bits: a run that goes past 0xFFFF keeps its bytes below
// 0x10000 and stops there, as one starting above it does.
int wr_tek(char* t, uint32_t oa, const uint8_t* d, int n, bool* over) {
  char* p = t;
  *over = false;
  for (int i = 0; i < n; i += WRF_RECMAX) {
    const uint32_t a = oa + static_cast<uint32_t>(i);
    const int m = n - i < WRF_RECMAX ? n - i : WRF_RECMAX;
    if (a >= 0x10000) {
      *over = true;
      break;
    }
    const int k = a + static_cast<uint32_t>(m) > 0x10000 ? static_cast<int>(0x10000 - a) : m;
    p = record(p, a, d + i, k);
    if (k < m) {
      *over = true;
      break;
    }
  }
  return static_cast<int>(p - t);
}

int wr_tek_end(char* t) { return wrf_copy(t, "/00000000\r\n"); }

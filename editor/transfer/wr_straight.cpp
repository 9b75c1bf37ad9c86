// Straight hex: digit pairs, no addresses, WRF_LINE digits a line; the last
// line ends with the file.
#include "editor/transfer/wrfmt.h"
#include "editor/transfer/wrrec.h"

int wr_straight(char* t, const uint8_t* d, int n, straight_wstate* st) {
  char* p = t;
  uint32_t sum = 0;
  while (n > 0) {
    int k = (WRF_LINE - st->nd) / 2;
    if (k > n) k = n;
    p = wrf_hex(p, d, k, &sum, n);
    d += k;
    n -= k;
    st->nd += 2 * k;
    if (st->nd >= WRF_LINE) {
      *p++ = '\r';
      *p++ = '\n';
      st->nd = 0;
    }
  }
  return static_cast<int>(p - t);
}

int wr_straight_end(char* t, straight_wstate* st) {
  if (st->nd == 0) return 0;
  st->nd = 0;
  return wrf_copy(t, "\r\n");
}

// Straight hex: digit pairs, no addresses; the bytes follow one another.
#include "editor/transfer/rdfmt.h"

// Turns one piece of a line into bytes, keeping in st what the next piece of the same line needs.
int rd_straight(const char* s, int n, bool cut, straight_state* st, uint8_t* out) {
  int k = 0, i = 0;
  if (!st->done && st->hi >= 0) {
    int lo = n > 0 ? hex_val(s[0]) : -1;
    if (lo >= 0) out[k++] = static_cast<uint8_t>(st->hi << 4 | lo);
    else st->done = true;
    st->hi = -1;
    i = 1;
  }
  for (; !st->done && i < n; i += 2) {
    int hi = hex_val(s[i]);
    int lo = i + 1 < n ? hex_val(s[i + 1]) : -1;
    if (hi >= 0 && lo >= 0) {
      out[k++] = static_cast<uint8_t>(hi << 4 | lo);
      continue;
    }
    // If a cut piece ends in 4 and the next starts with 1, they join as 0x41.
    if (hi >= 0 && i + 1 == n && cut) st->hi = hi;
    else st->done = true;
    break;
  }
  if (!cut) {
    st->hi = -1;
    st->done = false;
  }
  return k;
}

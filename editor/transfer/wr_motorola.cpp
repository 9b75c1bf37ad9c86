// Motorola S-records: S1, S2 or S3 by the address of each record, a header
// (S0) before each block and its end record (S9, S8, S7) after it.
#include "editor/transfer/wrfmt.h"
#include "editor/transfer/wrrec.h"

namespace {

// Header and end records, well-formed with address 0.
const char* const SREC_END[4] = {"", "S9030000FC\r\n", "S804000000FB\r\n", "S70500000000FA\r\n"};
const char SREC_HEAD[] = "S0030000FC\r\n";

// avail: the bytes that may be read from d (see wrf_hex).
char* record(char* t, uint32_t oa, const uint8_t* d, int n, int avail, srec_wstate* st) {
  if (st->type == 0) t += wrf_copy(t, SREC_HEAD);
  const int type = oa >= 0x1000000 ? 3 : oa >= 0x10000 ? 2 : 1;
  if (st->type != 0 && st->type != type) {
    t += wrf_copy(t, SREC_END[st->type]);
    t += wrf_copy(t, SREC_HEAD);
  }
  const int ab = type + 1;
  const uint32_t count = static_cast<uint32_t>(ab + n + 1);
  wrec r(t);
  r.mark('S', static_cast<char>('0' + type));
  r.b(count);
  uint32_t sum = count + (oa >> 24) + ((oa >> 16) & 0xFF) + ((oa >> 8) & 0xFF) + (oa & 0xFF);
  if (type == 3) r.w(oa >> 16);
  else if (type == 2) r.b(oa >> 16);
  r.w(oa);
  sum += r.data(d, n, avail);
  r.b(~sum & 0xFF);
  r.end();
  st->type = type;
  return r.p;
}

}  // namespace

int wr_motorola(char* t, uint32_t oa, const uint8_t* d, int n, srec_wstate* st, int rec) {
  char* p = t;
  for (int i = 0; i < n; i += rec)
    p = record(p, oa + static_cast<uint32_t>(i), d + i, n - i < rec ? n - i : rec, n - i, st);
  return static_cast<int>(p - t);
}

// No data, no records at all.
int wr_motorola_end(char* t, const srec_wstate* st) {
  return st->type >= 1 && st->type <= 3 ? wrf_copy(t, SREC_END[st->type]) : 0;
}

// Motorola S-records: S1, S2 or S3 by the address of each record, a header
// (S0) before each block and its end record (S9, S8, S7) after it.
#include "editor/transfer/wrfmt.h"
#include "editor/transfer/wrrec.h"

#include <cstring>

namespace {

// Header and end records, well-formed with address 0.
const char* const SREC_END[4] = {"", "S9030000FC\r\n", "S804000000FB\r\n", "S70500000000FA\r\n"};
const char SREC_HEAD[] = "S0030000FC\r\n";

int srec_type(uint32_t oa) { return oa >= 0x1000000 ? 3 : oa >= 0x10000 ? 2 : 1; }

// The sum of a record's count and address bytes.
uint32_t head_sum(uint32_t count, uint32_t oa) {
  return count + (oa >> 24) + ((oa >> 16) & 0xFF) + ((oa >> 8) & 0xFF) + (oa & 0xFF);
}

// avail: the bytes that may be read from d (see wrf_hex).
char* record(char* t, uint32_t oa, const uint8_t* d, int n, int avail, srec_wstate* st) {
  if (st->type == 0) t += wrf_copy(t, SREC_HEAD);
  const int type = srec_type(oa);
  if (st->type != 0 && st->type != type && !st->oneblock) {
    t += wrf_copy(t, SREC_END[st->type]);
    t += wrf_copy(t, SREC_HEAD);
  }
  if (type > st->widest) st->widest = type;
  const int ab = type + 1;
  const uint32_t count = static_cast<uint32_t>(ab + n + 1);
  wrec r(t);
  r.mark('S', static_cast<char>('0' + type));
  r.b(count);
  uint32_t sum = head_sum(count, oa);
  if (type == 3) r.w(oa >> 16);
  else if (type == 2) r.b(oa >> 16);
  r.w(oa);
  sum += r.data(d, n, avail);
  r.b(~sum & 0xFF);
  r.end();
  st->type = type;
  return r.p;
}

// Whole records of one type that follow a record of that type: what
// record() writes for them, with what is the same from record to record
// (mark, count) worked out once.
char* same_records(char* p, uint32_t oa, const uint8_t* d, int k, int rec, int avail, int type) {
  const int ab = type + 1;
  const uint32_t count = static_cast<uint32_t>(ab + rec + 1);
  char head[4] = {'S', static_cast<char>('0' + type), WRF_PAIRS[2 * count], WRF_PAIRS[2 * count + 1]};
  for (int j = 0; j < k; j++, oa += static_cast<uint32_t>(rec), d += rec, avail -= rec) {
    std::memcpy(p, head, 4);
    p += 4;
    uint32_t sum = head_sum(count, oa);
    for (int b = ab - 1; b >= 0; b--, p += 2) std::memcpy(p, WRF_PAIRS.data() + 2 * ((oa >> (8 * b)) & 0xFF), 2);
    p = wrf_hex(p, d, rec, &sum, avail);
    std::memcpy(p, WRF_PAIRS.data() + 2 * (~sum & 0xFF), 2);
    p[2] = '\r';
    p[3] = '\n';
    p += 4;
  }
  return p;
}

}  // namespace

int wr_motorola(char* t, uint32_t oa, const uint8_t* d, int n, srec_wstate* st, int rec) {
  char* p = t;
  int i = 0;
  while (i < n) {
    const uint32_t a = oa + static_cast<uint32_t>(i);
    const int type = srec_type(a);
    // After a record of its type, the whole records up to the next type.
    if (st->type == type && n - i >= 2 * rec) {
      int k = (n - i) / rec - 1;  // the last record goes the general way
      // The next type starts at 0x10000, 0x1000000, or where the address
      // wraps to 0.
      const uint64_t next = type == 1 ? 0x10000u : type == 2 ? 0x1000000u : 0x100000000u;
      if (a + static_cast<uint64_t>(k) * static_cast<uint64_t>(rec) > next)
        k = static_cast<int>((next - a) / static_cast<uint64_t>(rec));
      if (k > 0) {
        p = same_records(p, a, d + i, k, rec, n - i, type);
        i += k * rec;
        continue;
      }
    }
    p = record(p, a, d + i, n - i < rec ? n - i : rec, n - i, st);
    i += rec;
  }
  return static_cast<int>(p - t);
}

// No data and no start address, no records at all.
int wr_motorola_end(char* t, const srec_wstate* st, const hex_entry& e) {
  const bool data = st->type >= 1 && st->type <= 3;
  const int last = st->oneblock ? st->widest : st->type;
  if (e.kind == ENTRY_NONE) return data ? wrf_copy(t, SREC_END[last]) : 0;
  char* p = t;
  if (!data) p += wrf_copy(p, SREC_HEAD);
  const uint32_t a = entry_addr(e);
  const int need = srec_type(a);
  const int type = data && last > need ? last : need;
  const int ab = type + 1;
  const uint32_t count = static_cast<uint32_t>(ab + 1);
  wrec r(p);
  r.mark('S', static_cast<char>('0' + 10 - type));
  r.b(count);
  if (type == 3) r.w(a >> 16);
  else if (type == 2) r.b(a >> 16);
  r.w(a);
  r.b(~head_sum(count, a) & 0xFF);
  r.end();
  return static_cast<int>(r.p - t);
}

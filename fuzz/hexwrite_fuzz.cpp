// The format writers on their own, with our line readers as the oracle: the
// first byte chooses Intel, Motorola, Tektronix or Straight hex, the rest is
// a list of runs (four address bytes, two length bytes, then the data). The
// runs' text must stay within the room the writer keeps for it, be lines of
// records the reader takes without a report, and read back as the same
// bytes at the same addresses, up to where the format's addresses end.
// Stops (abort) at the first difference.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "editor/transfer/rdfmt.h"
#include "editor/transfer/wrfmt.h"

namespace {

enum {
  MAXRUN = 4096,       // the most bytes of one piece
  MAXTOTAL = 1 << 16,  // bytes of all runs together, to keep each input quick
};

uint32_t be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const int fmt = data[0] % 4;
  size_t at = 1;
  std::string text;
  std::map<uint64_t, uint8_t> want;   // Straight: the bytes in order from 0
  uint64_t straight_next = 0;
  intel_wstate ist;
  srec_wstate sst;
  straight_wstate dst;
  std::vector<char> t(static_cast<size_t>(wrf_room(MAXRUN)));
  std::vector<uint8_t> run(MAXRUN);
  bool over = false;
  int total = 0;
  while (!over && at + 6 <= size && total < MAXTOTAL) {
    uint32_t oa = be(data + at, 4);
    int n = static_cast<int>(be(data + at + 4, 2) % MAXRUN) + 1;
    at += 6;
    total += n;
    if (fmt == 2) oa &= 0x1FFFF;   // mostly below Tektronix's limit, some past it
    // Motorola's addresses are 32 bits; the writer is never given a run past them.
    if (fmt == 1 && static_cast<uint64_t>(oa) + static_cast<uint64_t>(n) > 0x100000000ULL)
      n = static_cast<int>(0x100000000ULL - oa);
    for (int i = 0; i < n; i++) run[static_cast<size_t>(i)] = at < size ? data[at++] : static_cast<uint8_t>(i * 7);
    int k = 0;
    uint64_t limit = 0x100000000ULL;   // first address the format cannot give
    switch (fmt) {
      case 0: k = wr_intel(t.data(), oa, run.data(), n, &ist, &over); break;
      case 1: k = wr_motorola(t.data(), oa, run.data(), n, &sst); break;
      case 2:
        k = wr_tek(t.data(), oa, run.data(), n, &over);
        limit = 0x10000;
        break;
      default: k = wr_straight(t.data(), run.data(), n, &dst); break;
    }
    check(k >= 0 && k <= wrf_room(n));
    text.append(t.data(), static_cast<size_t>(k));
    for (int i = 0; i < n; i++) {
      const uint64_t a = fmt == 3 ? straight_next++ : static_cast<uint64_t>(oa) + static_cast<uint64_t>(i);
      if (a < limit) want[a] = run[static_cast<size_t>(i)];
    }
    // Over exactly when the run reached past the format's addresses.
    check(over == (fmt != 3 && static_cast<uint64_t>(oa) + static_cast<uint64_t>(n) > limit));
  }
  int k = 0;
  switch (fmt) {
    case 0: k = wr_intel_end(t.data()); break;
    case 1: k = wr_motorola_end(t.data(), &sst); break;
    case 2: k = wr_tek_end(t.data()); break;
    default: k = wr_straight_end(t.data(), &dst); break;
  }
  check(k >= 0 && k <= wrf_room(0));
  text.append(t.data(), static_cast<size_t>(k));

  // Read it back, line by line.
  std::map<uint64_t, uint8_t> got;
  intel_state rist;
  straight_state rsst;
  std::vector<uint8_t> sbuf(WRF_LINE / 2 + 1);
  uint64_t snext = 0;
  int ended = 0;
  for (size_t p = 0; p < text.size();) {
    const size_t e = text.find("\r\n", p);
    check(e != std::string::npos);
    const char* s = text.data() + p;
    const int len = static_cast<int>(e - p);
    check(memchr(s, '\r', static_cast<size_t>(len)) == nullptr && memchr(s, '\n', static_cast<size_t>(len)) == nullptr);
    p = e + 2;
    check(!ended);
    if (fmt == 3) {
      check(len > 0 && len <= WRF_LINE && len % 2 == 0);
      int m = rd_straight(s, len, false, &rsst, sbuf.data());
      check(m == len / 2);
      for (int i = 0; i < m; i++) got[snext++] = sbuf[static_cast<size_t>(i)];
      continue;
    }
    rdline l;
    switch (fmt) {
      case 0: rd_intel(s, len, &rist, &l); break;
      case 1: rd_motorola(s, len, &l); break;
      default: rd_tek(s, len, &l); break;
    }
    check(l.nrep == 0);
    ended = l.ended;
    for (int i = 0; i < l.n; i++) got[static_cast<uint64_t>(l.at) + static_cast<uint64_t>(i)] = l.data[i];
  }
  // Intel and Tektronix end with their end record; Motorola's carries no flag.
  if (fmt == 0 || fmt == 2) check(ended);
  check(got == want);
  return 0;
}

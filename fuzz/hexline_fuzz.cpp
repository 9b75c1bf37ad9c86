// The format readers on their own, one line at a time: the first byte
// chooses Intel, Motorola, Tektronix or Straight hex, the rest is the line.
// Stops (abort) when what a reader gives breaks its bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/transfer/rdfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  // The block decoder against the digit-by-digit one on the same digits:
  // the same bytes, sum and reports, whatever the digits are.
  {
    const int nb = static_cast<int>((size - 1) / 2 > 255 ? 255 : (size - 1) / 2);
    const char* d = reinterpret_cast<const char*>(data + 1);
    rdline a, b;
    const uint32_t sa = rdf_bytes(d, nb, a.data, &a);
    uint32_t sb = 0;
    for (int i = 0; i < nb; i++) sb += b.data[i] = rdf_byte(d + 2 * i, &b);
    if (sa != sb || a.nrep != b.nrep || memcmp(a.data, b.data, static_cast<size_t>(nb)) != 0 ||
        memcmp(a.rep, b.rep, static_cast<size_t>(a.nrep)) != 0)
      abort();
  }
  // The line as the reader hands it over: its own buffer, no terminator
  // looked at past n.
  std::vector<char> line(data + 1, data + size);
  const char* s = line.data();
  const int n = static_cast<int>(line.size());
  rdline l;
  switch (data[0] % 4) {
    case 0: {
      intel_state st;
      st.base = 0xFFFF0000u;   // the highest linear base: the address must not wrap into 64 bits
      rd_intel(s, n, &st, &l);
      if (l.n > 0 && (l.at < 0 || l.at > 0xFFFFFFFFLL)) abort();
      break;
    }
    case 1:
      rd_motorola(s, n, &l);
      if (l.n > 252 || (l.n > 0 && l.at > 0xFFFFFFFFLL)) abort();
      break;
    case 2:
      rd_tek(s, n, &l);
      if (l.n > 0 && l.at > 0xFFFF) abort();
      break;
    default: {
      straight_state st;
      std::vector<uint8_t> out(static_cast<size_t>(n) / 2 + 1);
      int k = rd_straight(s, n, data[0] & 4, &st, out.data());
      if (k < 0 || k > n / 2 + 1) abort();
      return 0;
    }
  }
  if (l.n < 0 || l.n > 255 || l.nrep > RDF_MAXREP) abort();
  // Data only from a line long enough to hold it.
  if (l.n > 0 && n < 2 * l.n) abort();
  return 0;
}

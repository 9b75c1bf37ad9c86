// Downloads: a range of the device memory as hex digit lines, Intel,
// Motorola or Tektronix records, 16 bytes a line, ended by Ctrl-D.
#include <cstdio>

#include "sim/sim.h"

namespace {

constexpr uint32_t OUT_LINE = 16;
constexpr char OUT_END = 0x04;

void hex2(std::string* s, uint8_t b) {
  static const char d[] = "0123456789ABCDEF";
  s->push_back(d[b >> 4]);
  s->push_back(d[b & 15]);
}

// One record: its bytes as digit pairs and a checksum of the given kind.
void record(std::string* s, const char* mark, const std::vector<uint8_t>& r, int kind) {
  s->append(mark);
  unsigned sum = 0;
  for (uint8_t b : r) {
    hex2(s, b);
    sum += b;
  }
  if (kind == 'I') hex2(s, uint8_t(0x100 - (sum & 0xFF)));
  if (kind == 'M') hex2(s, uint8_t(0xFF - (sum & 0xFF)));
  s->append("\r\n");
}

unsigned nibbles(const std::vector<uint8_t>& r, size_t from, size_t to) {
  unsigned sum = 0;
  for (size_t i = from; i < to; i++) sum += (r[i] >> 4) + (r[i] & 15);
  return sum;
}

}  // namespace

std::string down_text(char form, uint32_t from, uint32_t to, std::string* err) {
  std::string s;
  const auto& m = simmem.bytes;
  if (form == 'T' && to > 0xFFFF) {
    *err = "Tektronix records reach only to FFFF.";
    return "";
  }
  if (form == 'M') s.append("S0030000FC\r\n");
  uint32_t seg = 0;
  int mtype = to > 0xFFFFFF ? 3 : to > 0xFFFF ? 2 : 1;
  for (uint32_t a = from; a <= to;) {
    uint32_t n = std::min<uint32_t>(OUT_LINE, to - a + 1);
    if (form == 'I') {
      // Records never cross a 64 KiB boundary; a new one gets its segment record.
      n = std::min<uint32_t>(n, 0x10000 - (a & 0xFFFF));
      if ((a & 0xFFFF0000) != seg) {
        seg = a & 0xFFFF0000;
        record(&s, ":", {2, 0, 0, 2, uint8_t(seg >> 12), uint8_t(seg >> 4)}, 'I');
      }
      std::vector<uint8_t> r = {uint8_t(n), uint8_t(a >> 8), uint8_t(a), 0};
      r.insert(r.end(), m.begin() + a, m.begin() + a + n);
      record(&s, ":", r, 'I');
    } else if (form == 'M') {
      std::vector<uint8_t> r = {uint8_t(n + uint32_t(mtype) + 2)};
      for (int i = mtype; i >= 0; i--) r.push_back(uint8_t(a >> (8 * i)));
      r.insert(r.end(), m.begin() + a, m.begin() + a + n);
      record(&s, mtype == 1 ? "S1" : mtype == 2 ? "S2" : "S3", r, 'M');
    } else if (form == 'T') {
      std::vector<uint8_t> r = {uint8_t(a >> 8), uint8_t(a), uint8_t(n)};
      r.push_back(uint8_t(nibbles(r, 0, 3)));
      r.insert(r.end(), m.begin() + a, m.begin() + a + n);
      r.push_back(uint8_t(nibbles(r, 4, r.size())));
      record(&s, "/", r, 'T');
    } else {
      std::vector<uint8_t> r(m.begin() + a, m.begin() + a + n);
      record(&s, "", r, 'H');
    }
    a += n;
    if (a == 0) break;  // wrapped past the top of the address space
  }
  if (form == 'I') s.append(":00000001FF\r\n");
  if (form == 'M') s.append(mtype == 1 ? "S9030000FC\r\n" : mtype == 2 ? "S804000000FB\r\n" : "S70500000000FA\r\n");
  if (form == 'T') s.append("/00000000\r\n");
  s.push_back(OUT_END);
  return s;
}

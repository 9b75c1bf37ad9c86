// Uploads: Intel, Motorola and Tektronix records, or plain lines of hex
// digit pairs (what KQ sends for a binary file), one line at a time. Records
// run together on one line (a file whose line feeds were dropped) are read
// one after the other; anything else after a record makes the line bad.
#include "sim/sim.h"

namespace {

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a run of digit pairs from s[at]; false when a digit is missing.
bool pairs(const std::string& s, size_t at, size_t n, std::vector<uint8_t>* out) {
  if (at + 2 * n > s.size()) return false;
  for (size_t i = 0; i < n; i++) {
    int h = digit(s[at + 2 * i]), l = digit(s[at + 2 * i + 1]);
    if (h < 0 || l < 0) return false;
    out->push_back(uint8_t(h << 4 | l));
  }
  return true;
}

void store(sim_upload* u, uint32_t addr, const std::vector<uint8_t>& data, size_t from) {
  for (size_t i = from; i < data.size(); i++, addr++) {
    if (!mem_put(addr, data[i])) {
      u->outside++;
      continue;
    }
    u->bytes++;
    if (addr < u->lo) u->lo = addr;
    if (addr > u->hi) u->hi = addr;
  }
}

// Each record reader takes the record that starts at s[0] and returns its
// length, or 0 (counted bad) when it is malformed.
size_t intel(sim_upload* u, const std::string& s) {
  std::vector<uint8_t> r;
  if (!pairs(s, 1, 1, &r) || !pairs(s, 3, size_t(r[0]) + 4, &r)) {
    u->bad++;
    return 0;
  }
  uint8_t sum = 0;
  for (uint8_t b : r) sum = uint8_t(sum + b);
  if (sum != 0) {
    u->bad++;
    return 0;
  }
  u->records++;
  uint32_t addr = uint32_t(r[1]) << 8 | r[2];
  switch (r[3]) {
    case 0x00:
      r.pop_back();
      store(u, u->base + addr, r, 4);
      break;
    case 0x01:
      u->ended = true;
      break;
    case 0x02:
      if (r[0] == 2) u->base = (uint32_t(r[4]) << 8 | r[5]) << 4;
      break;
    case 0x04:
      if (r[0] == 2) u->base = (uint32_t(r[4]) << 8 | r[5]) << 16;
      break;
    default:
      break;  // start addresses mean nothing to a programmer
  }
  return 11 + 2 * size_t(r[0]);
}

size_t motorola(sim_upload* u, const std::string& s) {
  std::vector<uint8_t> r;
  char type = s.size() > 1 ? s[1] : 0;
  if (!pairs(s, 2, 1, &r) || r[0] < 1 || !pairs(s, 4, r[0], &r)) {
    u->bad++;
    return 0;
  }
  uint8_t sum = 0;
  for (uint8_t b : r) sum = uint8_t(sum + b);
  if (sum != 0xFF) {
    u->bad++;
    return 0;
  }
  u->records++;
  size_t len = 4 + 2 * size_t(r[0]);
  size_t alen = type == '1' ? 2 : type == '2' ? 3 : type == '3' ? 4 : 0;
  if (type >= '7' && type <= '9') u->ended = true;
  if (!alen || r[0] < alen + 1) return len;
  uint32_t addr = 0;
  for (size_t i = 0; i < alen; i++) addr = addr << 8 | r[1 + i];
  r.pop_back();
  store(u, addr, r, 1 + alen);
  return len;
}

size_t tektronix(sim_upload* u, const std::string& s) {
  std::vector<uint8_t> h;
  if (!pairs(s, 1, 4, &h)) {
    u->bad++;
    return 0;
  }
  unsigned hsum = 0;
  for (size_t i = 1; i <= 6; i++) hsum += unsigned(digit(s[i]));
  if ((hsum & 0xFF) != h[3]) {
    u->bad++;
    return 0;
  }
  if (h[2] == 0) {
    u->records++;
    u->ended = true;
    return 9;
  }
  std::vector<uint8_t> d;
  if (!pairs(s, 9, size_t(h[2]) + 1, &d)) {
    u->bad++;
    return 0;
  }
  unsigned dsum = 0;
  for (size_t i = 0; i < 2 * size_t(h[2]); i++) dsum += unsigned(digit(s[9 + i]));
  if ((dsum & 0xFF) != d.back()) {
    u->bad++;
    return 0;
  }
  u->records++;
  d.pop_back();
  store(u, uint32_t(h[0]) << 8 | h[1], d, 0);
  return 11 + 2 * size_t(h[2]);
}

void plain(sim_upload* u, const std::string& s) {
  std::vector<uint8_t> d;
  size_t i = 0;
  while (i + 1 < s.size() && digit(s[i]) >= 0 && digit(s[i + 1]) >= 0) {
    d.push_back(uint8_t(digit(s[i]) << 4 | digit(s[i + 1])));
    i += 2;
  }
  if (i < s.size()) u->bad++;  // a stray character or a lone digit
  store(u, u->next, d, 0);
  u->next += uint32_t(d.size());
}

// True when s starts with a record of one of the three forms.
bool record(const std::string& s) {
  if (s.empty()) return false;
  if (s[0] == ':' || s[0] == '/') return true;
  return s[0] == 'S' && s.size() > 1 && s[1] >= '0' && s[1] <= '9';
}

}  // namespace

void up_line(sim_upload* u, const std::string& line) {
  size_t a = line.find_first_not_of(" \t");
  if (a == std::string::npos) return;  // blank lines (CR CR from a hex upload)
  size_t b = line.find_last_not_of(" \t");
  std::string s = line.substr(a, b - a + 1);
  if (u->ended) return;  // after an end record nothing more is taken
  if (!record(s)) {
    if (digit(s[0]) >= 0) plain(u, s);
    else u->bad++;
    return;
  }
  for (size_t at = 0; at < s.size() && !u->ended;) {
    std::string r = s.substr(at);
    if (!record(r)) {
      u->bad++;  // not a record after a record
      return;
    }
    size_t n = r[0] == ':' ? intel(u, r) : r[0] == 'S' ? motorola(u, r) : tektronix(u, r);
    if (n == 0) return;  // the rest of the line cannot be framed
    at += n;
  }
}

namespace {

// Whether a record starts at s[at]: 1 yes, 0 no, -1 cannot tell yet.
int starts(const std::string& s, size_t at) {
  if (s[at] == ':' || s[at] == '/') return 1;
  if (s[at] != 'S') return 0;
  if (at + 1 >= s.size()) return -1;
  return s[at + 1] >= '0' && s[at + 1] <= '9' ? 1 : 0;
}

// Length of the record at s[at] from its count; 0 when the count has not
// all arrived, npos when it is no count.
size_t reclen(const std::string& s, size_t at) {
  size_t where = s[at] == ':' ? 1 : s[at] == 'S' ? 2 : 5;  // the count's digits
  if (at + where + 2 > s.size()) return 0;
  int h = digit(s[at + where]), l = digit(s[at + where + 1]);
  if (h < 0 || l < 0) return std::string::npos;
  size_t n = size_t(h << 4 | l);
  if (s[at] == ':') return 11 + 2 * n;
  if (s[at] == 'S') return 4 + 2 * n;
  return n == 0 ? 9 : 11 + 2 * n;
}

// Whether what follows a whole piece at s[at] makes the rest of the line
// bad: blanks alone may yet turn out to end the line, a piece cut short may
// yet be completed; anything else that cannot go on the line is bad.
bool bad_after(const std::string& s, size_t at, bool plain) {
  size_t b = s.find_first_not_of(" \t", at);
  if (b == std::string::npos) return false;
  if (b > at) return true;  // a blank inside the line
  return plain ? !(digit(s[b]) >= 0 && b + 1 == s.size()) : starts(s, b) == 0;
}

}  // namespace

size_t up_ready(const std::string& s, bool* rest_bad) {
  // The part left always starts with a whole record or digit pair, so that
  // it reads later as the rest of the same line would.
  *rest_bad = false;
  size_t at = s.find_first_not_of(" \t");
  if (at == std::string::npos) return 0;
  int k = starts(s, at);
  if (k < 0) return 0;
  size_t last = at;  // start of the last whole piece
  if (k == 0) {
    while (at + 1 < s.size() && digit(s[at]) >= 0 && digit(s[at + 1]) >= 0) {
      last = at;
      at += 2;
    }
    *rest_bad = bad_after(s, at, true);
    return *rest_bad ? at : last;
  }
  for (;;) {
    size_t n = reclen(s, at);
    if (n == std::string::npos) {
      *rest_bad = true;
      return at;
    }
    if (n == 0 || at + n > s.size()) return at;
    last = at;
    at += n;
    *rest_bad = bad_after(s, at, false);
    if (*rest_bad) return at;
    if (at == s.size() || starts(s, at) != 1) return last;
  }
}

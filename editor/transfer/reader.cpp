// tran2bin: reads the load's input, record by record or piece by piece, and
// hands the bytes with their scaled incoming addresses to the buffer.
#include "editor/transfer/reader.h"

#include <cstdio>
#include <cstring>

#include "editor/buffer/place.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"
#include "editor/transfer/hexdigits.h"
#include "editor/transfer/ramimage.h"
#include "winkit/winkit.h"

rdstate rd;

void rd_reset() { rd = rdstate{}; }

int rd_piece(int positions) { return 4096 / xfer_step(positions); }

namespace {

enum {
  RD_KEYEVERY = 64,     // text lines between two looks at the keyboard
  RD_STRAIGHT = 819,    // Straight hex bytes gathered before they are stored
  RD_MAXPIECE = 4096,
};

const char* const RD_TYPENAMES[] = {"", "", "INTEL ", "MOTOROLA ", "TEKHEX ", "STRAIGHT HEX "};

// The working values of one read.
struct reading {
  xfer_opts o;
  int step = 1;
  int piece = RD_MAXPIECE;
  const char* tname = "";
  const char* line = nullptr;  // the line being handled, for the reports
  long lineno = 0;             // its number in the input, from 1
  int ended = 0;               // an end record was met
  // Consecutive records gather into one run before they are stored.
  int64_t pend_at = 0;
  int pend_n = 0;
  uint8_t pend[RD_MAXPIECE];
  uint8_t work[2 * RD_MAXPIECE];
};
reading r;

void put(int32_t addr, int16_t n, const uint8_t* bytes) {
  if (rd.store) {
    rd.store(addr, n, bytes);
    return;
  }
  posdat(addr);
  storedat(n, bytes);
}

// Stores n bytes whose first one has the scaled incoming address at: byte i
// is kept when at + i * step lies in the range and its group of step buffer
// bytes lies inside the buffer. Computed in 64 bits, so no address wraps.
void emit(int64_t at, int n, const uint8_t* bytes) {
  const int64_t step = r.step;
  int64_t first = 0, last = n - 1;
  if (at < r.o.range_lo) first = (r.o.range_lo - at + step - 1) / step;
  if (at + last * step > r.o.range_hi) {
    int64_t room = r.o.range_hi - at;
    last = room < 0 ? -1 : room / step;
  }
  const int64_t b = at + r.o.offset;   // buffer address of byte 0's group
  if (b + first * step < 0) first = (-b + step - 1) / step;
  if (b + (last + 1) * step - 1 > STORE_LAST) last = (STORE_LAST + 1 - b) / step - 1;
  if (first > last) return;
  put(static_cast<int32_t>(at + first * step), static_cast<int16_t>(last - first + 1),
        bytes + first);
}

// A run of any length, stored in pieces.
void emit_all(int64_t at, int n, const uint8_t* bytes) {
  while (n > 0) {
    int k = n < r.piece ? n : r.piece;
    emit(at, k, bytes);
    at += static_cast<int64_t>(k) * r.step;
    bytes += k;
    n -= k;
  }
}

// How much of the input has been read, for a long load.
void progress() {
  if (r.o.io_type != FV_IO_RAM) report_progress(in.base + in.pos, in.size);
}

void flushpend() {
  if (r.pend_n > 0) emit(r.pend_at, r.pend_n, r.pend);
  r.pend_n = 0;
}

// A record's bytes: joined to the pending run when they continue it.
void add(int64_t at, int n, const uint8_t* bytes) {
  if (n <= 0) return;
  if (r.pend_n > 0 && at == r.pend_at + static_cast<int64_t>(r.pend_n) * r.step &&
      r.pend_n + n <= r.piece) {
    memcpy(r.pend + r.pend_n, bytes, static_cast<size_t>(n));
    r.pend_n += n;
    return;
  }
  flushpend();
  r.pend_at = at;
  memcpy(r.pend, bytes, static_cast<size_t>(n));
  r.pend_n = n;
}

void badline(const char* what) {
  char text[80];
  snprintf(text, sizeof text, what, r.tname);
  report_badline(text, r.line, r.lineno);
  rd.errors = 1;
  rd.reports++;
}
void badrec() { badline("tran2bin:  bad %srecord format:"); }
void badsum() { badline("tran2bin:  warning, bad %schecksum -"); }

bool digits(const char* p, int n) {
  for (int i = 0; i < n; i++)
    if (hex_val(p[i]) < 0) return false;
  return true;
}
// Fields already known to be digits.
uint32_t field(const char* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 4 | static_cast<uint32_t>(hex_val(p[i]));
  return v;
}
// One data byte: a bad digit is reported; a bad high digit counts as 0, and
// with a bad low digit the byte is the high digit's value alone.
uint8_t byteat(const char* p) {
  int h = hex_val(p[0]), l = hex_val(p[1]);
  if (h < 0) {
    badrec();
    h = 0;
  }
  if (l < 0) {
    badrec();
    return static_cast<uint8_t>(h);
  }
  return static_cast<uint8_t>(h << 4 | l);
}

// Intel: base is the extended segment or linear base of what follows.
uint32_t intel_base = 0;

void intel(const char* s, int n) {
  if (n < 9 || s[0] != ':' || !digits(s + 1, 8)) return badrec();
  const int count = static_cast<int>(field(s + 1, 2));
  const uint32_t addr = field(s + 3, 4);
  const int type = static_cast<int>(field(s + 7, 2));
  const bool fits = n >= 11 + 2 * count;
  uint8_t data[256];
  switch (type) {
    case 0: {
      if (count == 0) return;
      if (!fits) return badrec();
      uint32_t sum = static_cast<uint32_t>(count) + (addr >> 8) + (addr & 0xFF);
      for (int i = 0; i < count; i++) sum += data[i] = byteat(s + 9 + 2 * i);
      sum += byteat(s + 9 + 2 * count);
      if (sum & 0xFF) badsum();
      add(static_cast<int64_t>(intel_base + addr) * r.step, count, data);
      return;
    }
    case 1: {
      if (!fits) return badrec();
      uint8_t ck = byteat(s + 9 + 2 * count);
      if (count != 0 || addr != 0 || ck != 0xFF) badsum();
      r.ended = 1;
      return;
    }
    case 2:
    case 4: {
      if (count != 2 || addr != 0 || !fits) return badrec();
      uint32_t v = static_cast<uint32_t>(byteat(s + 9)) << 8;
      v |= byteat(s + 11);
      intel_base = type == 2 ? v << 4 : v << 16;
      return;
    }
    case 3:
    case 5:
      return;
    default:
      return badrec();
  }
}

void motorola(const char* s, int n) {
  if (n < 4 || s[0] != 'S' || s[1] < '0' || s[1] > '9' || !digits(s + 2, 2)) return badrec();
  const int type = s[1] - '0';
  const int count = static_cast<int>(field(s + 2, 2));
  if (type == 4) return badrec();
  if (type < 1 || type > 3 || count == 0) return;   // S0, S5 to S9: nothing to store
  const int ab = type + 1;                           // address bytes
  if (count < ab + 1 || n < 4 + 2 * count || !digits(s + 4, 2 * ab)) return badrec();
  const uint32_t addr = field(s + 4, 2 * ab);
  const int ndata = count - ab - 1;
  uint32_t sum = static_cast<uint32_t>(count);
  for (int i = 0; i < ab; i++) sum += field(s + 4 + 2 * i, 2);
  uint8_t data[256];
  const char* d = s + 4 + 2 * ab;
  for (int i = 0; i < ndata; i++) sum += data[i] = byteat(d + 2 * i);
  sum += byteat(d + 2 * ndata);
  if ((sum & 0xFF) != 0xFF) badsum();
  add(static_cast<int64_t>(addr) * r.step, ndata, data);
}

int digitsum(const char* p, int n) {
  int sum = 0;
  for (int i = 0; i < n; i++) {
    int v = hex_val(p[i]);
    if (v > 0) sum += v;
  }
  return sum;
}

void tek(const char* s, int n) {
  if (n < 9 || s[0] != '/' || !digits(s + 1, 8)) return badrec();
  const uint32_t addr = field(s + 1, 4);
  const int count = static_cast<int>(field(s + 5, 2));
  if (count == 0) {
    r.ended = 1;
    return;
  }
  if (n < 11 + 2 * count) return badrec();
  if ((digitsum(s + 1, 6) & 0xFF) != static_cast<int>(field(s + 7, 2))) badsum();
  uint8_t data[256];
  const char* d = s + 9;
  for (int i = 0; i < count; i++) data[i] = byteat(d + 2 * i);
  const int sum = digitsum(d, 2 * count) & 0xFF;
  if (byteat(d + 2 * count) != sum) badsum();
  add(static_cast<int64_t>(addr) * r.step, count, data);
}

// Straight hex: digit pairs from the start of the line, gathered in work.
// A line longer than the line limit comes in pieces; a lone digit at a cut
// waits for its partner in the next piece, and a non-digit ends the data of
// the whole line, so the bytes are those of the line read whole.
int64_t straight_at = 0;
int straight_n = 0;
int straight_hi = -1;        // lone digit at the end of a cut piece
bool straight_done = false;  // the current line's data has ended

void straight(const char* s, int n, bool cut) {
  int i = 0;
  if (!straight_done && straight_hi >= 0) {
    int lo = n > 0 ? hex_val(s[0]) : -1;
    if (lo >= 0) r.work[straight_n++] = static_cast<uint8_t>(straight_hi << 4 | lo);
    else straight_done = true;
    straight_hi = -1;
    i = 1;
  }
  for (; !straight_done && i < n; i += 2) {
    int hi = hex_val(s[i]);
    int lo = i + 1 < n ? hex_val(s[i + 1]) : -1;
    if (hi >= 0 && lo >= 0) {
      r.work[straight_n++] = static_cast<uint8_t>(hi << 4 | lo);
      continue;
    }
    if (hi >= 0 && i + 1 == n && cut) straight_hi = hi;
    else straight_done = true;
    break;
  }
  if (!cut) {
    straight_hi = -1;
    straight_done = false;
  }
  if (straight_n >= RD_STRAIGHT) {
    emit_all(straight_at, straight_n, r.work);
    straight_at += static_cast<int64_t>(straight_n) * r.step;
    straight_n = 0;
  }
}

void read_text() {
  static char line[RD_MAXPIECE + 1];
  intel_base = 0;
  straight_at = 0;
  straight_n = 0;
  straight_hi = -1;
  straight_done = false;
  long lines = 0;
  int len;
  while (!r.ended && (len = in_line(line, r.piece)) > 0) {
    if (lines++ % RD_KEYEVERY == 0 && (progress(), report_stop())) break;
    int n = len;
    const bool cut = line[n - 1] != '\n';   // the line goes on in the next piece
    if (!cut) line[--n] = 0;
    r.line = line;
    r.lineno = lines;
    switch (r.o.io_type) {
      case FV_IO_INTEL: intel(line, n); break;
      case FV_IO_MOTOROLA: motorola(line, n); break;
      case FV_IO_TEK: tek(line, n); break;
      default: straight(line, n, cut); break;
    }
  }
  flushpend();
  if (straight_n > 0) emit_all(straight_at, straight_n, r.work);
  straight_n = 0;
}

void read_binary() {
  int64_t p = 0, t = 0;
  while (!in.eof && !in.err && (progress(), !report_stop())) {
    if (in_seek(p) != 0) message(MSG_ERROR, "tran2bin:  seek error");
    int got = in_read(r.work, r.piece);
    if (in.err) message(MSG_ERROR, "tran2bin:  read error");
    if (got > 0) {
      emit(t, got, r.work);
      p += got;
      t += static_cast<int64_t>(got) * r.step;
    }
  }
}

void read_ram() {
  const int h = ram_open(0);
  int64_t span = static_cast<int64_t>(r.o.range_hi) - r.o.range_lo + 1;
  const int cnt = span < r.piece ? static_cast<int>(span) : r.piece;
  int64_t s = r.o.range_lo, t = r.o.range_lo;
  while (cnt > 0 && s <= r.o.range_hi && !report_stop()) {
    ram_read(h, static_cast<uint32_t>(s), r.work, cnt);
    emit(t, cnt, r.work);
    s += cnt;
    t += static_cast<int64_t>(cnt) * r.step;
  }
  ram_close(h);
}

}  // namespace

int rd_read(const xfer_opts& o) {
  r.o = o;
  r.step = xfer_step(o.positions);
  r.piece = rd_piece(o.positions);
  r.tname = o.io_type >= 0 && o.io_type <= FV_IO_STRAIGHT ? RD_TYPENAMES[o.io_type] : "";
  r.line = "";
  r.lineno = 0;
  r.ended = 0;
  r.pend_n = 0;
  rd.errors = 0;
  rd.reports = 0;
  rd.stopped = 0;
  store.place.offset = o.offset;
  store.place.range_lo = o.range_lo;
  store.place.range_hi = o.range_hi;
  store.place.positions = o.positions;
  store.place.merge = o.merge;

  if (o.io_type == FV_IO_RAM) read_ram();
  else if (o.io_type == FV_IO_BINARY) read_binary();
  else read_text();

  progress();
  rd.stopped = report_readend(rd.errors) ? 1 : 0;
  rd.errors = 0;
  return 0;
}

// hexopen, hexflush, hexclose: the pieces of a save out as records.
#include "editor/transfer/writer.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "editor/buffer/sink.h"
#include "editor/transfer/hexdigits.h"
#include "editor/transfer/ramimage.h"
#include "winkit/winkit.h"

hexw wr;

namespace {

enum {
  WR_OUTBUF = 1 << 16,   // output gathered before one write
  WR_LINE = 32,          // Straight hex digits a line
  WR_RECMAX = 250,       // data bytes a record holds at most (S3 count field)
  WR_RECTEXT = 600,      // room for the text of the longest record
  WR_ROOM = 4096,        // less room than this left on the disk reads as full
};

// The two digits of every byte value.
constexpr std::array<char, 512> pairs() {
  std::array<char, 512> t{};
  for (int i = 0; i < 256; i++) {
    t[2 * i] = HEX_DIGIT[i >> 4];
    t[2 * i + 1] = HEX_DIGIT[i & 0xF];
  }
  return t;
}
constexpr std::array<char, 512> HEX_PAIR_TABLE = pairs();
const char* const HEX_PAIRS = HEX_PAIR_TABLE.data();

struct wrout {
  char buf[WR_OUTBUF + 1024];
  uint32_t n = 0;
  char digits[2 * WR_WORK + WR_LINE];   // Straight hex digits not yet a full line
  int nd = 0;
  uint8_t kept[WR_WORK];
};
wrout out;

// A failed or short write ends the save: reported once, by the routine's
// name, as a full disk when the file system written to (not the current
// directory's) has less than a piece of room left or its room cannot be
// read. Nothing more is written after it.
void wrfail(const char* name) {
  if (wr.failed) return;
  wr.failed = 1;
  char text[160];
  if (fil_handlefree(wr.handle) < WR_ROOM)
    snprintf(text, sizeof text, "%s:  disk full, file not saved", name);
  else
    snprintf(text, sizeof text, "%s:  error writing to disk, cause unkown, file not saved", name);
  message(MSG_ERROR, text);
}

// Writes the gathered output.
void drain(const char* name) {
  if (out.n == 0 || wr.handle < 0 || wr.failed) {
    out.n = 0;
    return;
  }
  uint32_t done = 0;
  int e = fil_write(wr.handle, out.buf, out.n, &done);
  uint32_t n = out.n;
  out.n = 0;
  if (e != 0 || done != n) wrfail(name);
}

void put(const char* s, uint32_t n) {
  if (out.n + n > sizeof out.buf) drain("hexflush");
  memcpy(out.buf + out.n, s, n);
  out.n += n;
  if (out.n >= WR_OUTBUF) drain("hexflush");
}
void puts0(const char* s) { put(s, static_cast<uint32_t>(strlen(s))); }

// Record text, built in place at the end of the output: mark, fields and
// data as digit pairs, then the line end.
struct rec {
  char* t;
  char* p;
  rec() {
    if (out.n + WR_RECTEXT > sizeof out.buf) drain("hexflush");
    t = p = out.buf + out.n;
  }
  void mark(char a, char b = 0) {
    *p++ = a;
    if (b) *p++ = b;
  }
  void b(uint32_t v) {
    memcpy(p, HEX_PAIRS + 2 * (v & 0xFF), 2);
    p += 2;
  }
  void w(uint32_t v) {
    b(v >> 8);
    b(v);
  }
  void end() {
    *p++ = '\r';
    *p++ = '\n';
    out.n += static_cast<uint32_t>(p - t);
    if (out.n >= WR_OUTBUF) drain("hexflush");
  }
};

void intel_record(uint32_t addr, int type, const uint8_t* d, int n) {
  rec r;
  r.mark(':');
  r.b(static_cast<uint32_t>(n));
  r.w(addr & 0xFFFF);
  r.b(static_cast<uint32_t>(type));
  uint32_t sum = static_cast<uint32_t>(n) + ((addr >> 8) & 0xFF) + (addr & 0xFF) +
                 static_cast<uint32_t>(type);
  for (int i = 0; i < n; i++) {
    r.b(d[i]);
    sum += d[i];
  }
  r.b((0x100 - (sum & 0xFF)) & 0xFF);
  r.end();
}

// Moves the record base to the 64 KiB page of oa. Up to 0xFFFFF it is an
// extended segment record (02), as always; above, an extended linear
// address record (04). Readers differ on whether the two bases add up
// (objcopy) or the last replaces the other (srec_cat), so only one of them is
// ever non-zero: going above 1 MiB first puts the segment back to 0, coming
// down puts the linear base back to 0.
void intel_base(uint32_t oa) {
  const uint32_t page = oa >> 16;
  uint8_t v[2] = {0, 0};
  if (oa > 0xFFFFF) {
    if (wr.intel_seg != 0) {
      wr.intel_seg = 0;
      intel_record(0, 2, v, 2);
    }
    if (page != wr.intel_lin) {
      wr.intel_lin = page;
      v[0] = static_cast<uint8_t>(page >> 8);
      v[1] = static_cast<uint8_t>(page);
      intel_record(0, 4, v, 2);
    }
    return;
  }
  if (wr.intel_lin != 0) {
    wr.intel_lin = 0;
    intel_record(0, 4, v, 2);
  }
  if (page != wr.intel_seg) {
    wr.intel_seg = page;
    v[0] = static_cast<uint8_t>((page * 0x1000) >> 8);
    intel_record(0, 2, v, 2);
  }
}

// Records of one address run; a record never crosses a 64 KiB boundary, the
// address record goes between its parts.
int intel(uint64_t oa, const uint8_t* d, int n) {
  while (n > 0) {
    if (oa > 0xFFFFFFFF) {
      message(MSG_ERROR, "hexflush:  address too large for Intel format");
      return -1;
    }
    intel_base(static_cast<uint32_t>(oa));
    int k = static_cast<int>(0x10000 - (oa & 0xFFFF));
    if (k > n) k = n;
    if (k > WR_RECMAX) k = WR_RECMAX;
    intel_record(static_cast<uint32_t>(oa), 0, d, k);
    oa += static_cast<uint32_t>(k);
    d += k;
    n -= k;
  }
  return 0;
}

// Header and end records, well-formed with address 0.
const char* const SREC_END[4] = {"", "S9030000FC\r\n", "S804000000FB\r\n", "S70500000000FA\r\n"};
const char SREC_HEAD[] = "S0030000FC\r\n";

void motorola(uint32_t oa, const uint8_t* d, int n) {
  if (wr.srec_type == 0) {
    puts0(SREC_HEAD);
    wr.srec_type = 4;
  }
  int type = oa >= 0x1000000 ? 3 : oa >= 0x10000 ? 2 : 1;
  if (wr.srec_type >= 1 && wr.srec_type <= 3 && wr.srec_type != type) {
    puts0(SREC_END[wr.srec_type]);
    puts0(SREC_HEAD);
  }
  int ab = type + 1;
  uint32_t count = static_cast<uint32_t>(ab + n + 1);
  rec r;
  r.mark('S', static_cast<char>('0' + type));
  r.b(count);
  uint32_t sum = count;
  for (int i = ab - 1; i >= 0; i--) {
    uint32_t v = (oa >> (8 * i)) & 0xFF;
    r.b(v);
    sum += v;
  }
  for (int i = 0; i < n; i++) {
    r.b(d[i]);
    sum += d[i];
  }
  r.b(~sum & 0xFF);
  r.end();
  wr.srec_type = static_cast<uint16_t>(type);
}

void tek_record(uint32_t oa, const uint8_t* d, int n) {
  rec r;
  r.mark('/');
  r.w(oa);
  r.b(static_cast<uint32_t>(n));
  uint32_t hs = 0;
  for (char* q = r.t + 1; q < r.p; q++) hs += static_cast<uint32_t>(hex_val(*q));
  r.b(hs & 0xFF);
  uint32_t ds = 0;
  for (int i = 0; i < n; i++) {
    r.b(d[i]);
    ds += (d[i] >> 4) + (d[i] & 0xF);
  }
  r.b(ds & 0xFF);
  r.end();
}

// Tektronix addresses have 16 bits: a piece that runs past 0xFFFF keeps its
// bytes below 0x10000 and stops there, as one starting above it does.
int tek(uint32_t oa, const uint8_t* d, int n) {
  if (oa < 0x10000) {
    int k = oa + static_cast<uint32_t>(n) > 0x10000 ? static_cast<int>(0x10000 - oa) : n;
    tek_record(oa, d, k);
    if (k == n) return 0;
  }
  message(MSG_ERROR, "hexflush:  address too large for Tekhex format");
  return -1;
}

void straight(const uint8_t* d, int n) {
  for (int i = 0; i < n; i++) hex_put2(out.digits + out.nd + 2 * i, d[i]);
  out.nd += 2 * n;
  int at = 0;
  while (out.nd - at >= WR_LINE) {
    put(out.digits + at, WR_LINE);
    put("\r\n", 2);
    at += WR_LINE;
  }
  memmove(out.digits, out.digits + at, static_cast<size_t>(out.nd - at));
  out.nd -= at;
}

// The PC's memory ends at 0xFFFFF: a piece that runs past it keeps its bytes
// below and stops the save there, as the Tektronix writer does at 0xFFFF.
int ram(uint32_t oa, const uint8_t* d, int n) {
  int k = oa >= RAM_SIZE ? 0 : oa + static_cast<uint32_t>(n) > RAM_SIZE ? static_cast<int>(RAM_SIZE - oa) : n;
  if (k > 0 && !wr.failed && ram_write(wr.handle, oa, d, k) < 0) wrfail("hexflush");
  if (k == n) return 0;
  message(MSG_ERROR, "hexflush:  address too large for RAM");
  return -1;
}

}  // namespace

int64_t wr_bufhi(const xfer_opts& o) {
  const int step = xfer_step(o.positions);
  if (step == 1) return o.range_hi;
  return o.range_lo + (static_cast<int64_t>(o.range_hi) - o.range_lo + 1) * step - 1;
}

int64_t wr_outaddr(const xfer_opts& o, int64_t b) {
  const int step = xfer_step(o.positions);
  if (step == 1) return b - o.offset;
  return static_cast<int64_t>(o.range_lo) - o.offset + (b - o.range_lo) / step;
}

int hexopen_with(const xfer_opts& o, const char* filename) {
  wr.o = o;
  wr.handle = -1;
  if (o.io_type == FV_IO_RAM) {
    wr.handle = ram_open(1);
    if (wr.handle < 0) {
      char text[4200];
      snprintf(text, sizeof text, "hexopen:  failed to open '%s'", ram_path());
      message(MSG_ERROR, text);
      return 0;
    }
  } else if (filename && *filename) {
    int h = -1;
    if (fil_create(filename, &h, 0) != 0 || h < 0) {
      char text[4200];
      snprintf(text, sizeof text, "hexopen:  failed to open '%s'", filename);
      message(MSG_ERROR, text);
      return 0;
    }
    wr.handle = h;
  }
  wr.closing = 0;
  wr.out_count = 0;
  wr.srec_type = 0;
  wr.out_addr = 0;
  wr.intel_seg = 0;
  wr.intel_lin = 0;
  wr.failed = 0;
  out.n = 0;
  out.nd = 0;
  return 1;
}


int hexflush() {
  const xfer_opts& o = wr.o;
  int result = 0;
  const int64_t a = wr.out_addr;
  const int n = wr.out_count;
  if (wr.closing && out.nd > 0) {
    put(out.digits, static_cast<uint32_t>(out.nd));
    put("\r\n", 2);
    out.nd = 0;
  }
  if (wr.closing) drain("hexflush");
  if (n > 0) {
    // Range: from range_lo in buffer addresses, up to the buffer address
    // whose output address is range_hi.
    const int64_t hi = wr_bufhi(o);
    int64_t first = a < o.range_lo ? o.range_lo - a : 0;
    int64_t last = a + n - 1 > hi ? hi - a : n - 1;
    // Positions: every step-th byte of the range, from the chosen place.
    const int step = xfer_step(o.positions);
    const int place = xfer_place(o.positions);
    int kept = 0;
    int64_t b0 = -1;
    const uint8_t* d = out.kept;
    if (step == 1) {
      if (first <= last) {
        b0 = a + first;
        kept = static_cast<int>(last - first + 1);
        d = wr.work + first;
      }
    } else {
      int64_t rel = a + first - o.range_lo;   // place of the first byte in the range
      int64_t skip = ((place - rel) % step + step) % step;
      for (int64_t i = first + skip; i <= last; i += step) {
        if (b0 < 0) b0 = a + i;
        out.kept[kept++] = wr.work[i];
      }
    }
    if (kept > 0) {
      const int64_t oa64 = wr_outaddr(o, b0);
      const uint32_t oa = static_cast<uint32_t>(oa64);
      switch (o.io_type) {
        case FV_IO_STRAIGHT: straight(d, kept); break;
        case FV_IO_INTEL: result = intel(static_cast<uint64_t>(oa64), d, kept); break;
        case FV_IO_MOTOROLA:
          for (int i = 0; i < kept; i += WR_RECMAX)
            motorola(oa + static_cast<uint32_t>(i), d + i, kept - i < WR_RECMAX ? kept - i : WR_RECMAX);
          break;
        case FV_IO_TEK:
          for (int i = 0; i < kept && result == 0; i += WR_RECMAX)
            result = tek(oa + static_cast<uint32_t>(i), d + i, kept - i < WR_RECMAX ? kept - i : WR_RECMAX);
          break;
        case FV_IO_BINARY: put(reinterpret_cast<const char*>(d), static_cast<uint32_t>(kept)); break;
        default: result = ram(oa, d, kept); break;
      }
    }
    wr.out_addr = static_cast<int32_t>(a + n);
  }
  wr.out_count = 0;
  return wr.failed ? -1 : result;
}

int hexclose() {
  wr.closing = 1;
  wr.out_count = 0;
  hexflush();
  if (wr.o.io_type == FV_IO_RAM) {
    ram_close(wr.handle);
    wr.handle = -1;
    return wr.failed ? -1 : 0;
  }
  switch (wr.o.io_type) {
    case FV_IO_INTEL: puts0(":00000001FF\r\n"); break;
    case FV_IO_MOTOROLA:
      if (wr.srec_type >= 1 && wr.srec_type <= 3) puts0(SREC_END[wr.srec_type]);
      break;
    case FV_IO_TEK: puts0("/00000000\r\n"); break;
    default: break;
  }
  drain("hexclose");
  // A file system may report a failed write only when the file is closed.
  if (wr.handle >= 0 && fil_close(wr.handle) != 0) wrfail("hexclose");
  wr.handle = -1;
  return wr.failed ? -1 : 0;
}

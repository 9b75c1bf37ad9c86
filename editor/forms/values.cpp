#include "editor/forms/values.h"

#include <cerrno>
#include <string>

#include "editor/buffer/sink.h"
#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/formvals.h"
#include "winkit/winkit.h"

namespace {

// One number of a field: as the form reads it (wrapping in 32 bits, a count
// or byte keeping the low 16), or with exact as written.
int readone(const char* s, int dec, int exact, int bits, int64_t* v) {
  if (exact) return rdwide(s, dec, v);
  if (bits == 16) {
    uint16_t w = 0;
    const int n = rdword(s, dec, &w);
    *v = w;
    return n;
  }
  int32_t l = 0;
  const int n = rdlong(s, dec, &l);
  *v = l;
  return n;
}

const char* const VAL_COUNT_HEX = "Failed to recognize input as a valid number (1 - 0xFFFF)";
const char* const VAL_COUNT_DEC = "Failed to recognize input as a valid number (1 - 65535)";

}  // namespace

const char* val_offset(const char* s, int dec, int32_t* v, int exact) {
  int64_t n = 0;
  if (readone(s, dec, exact, 32, &n) != 1) return "Failed to recognize input as a number";
  // Hex reads as "%lx" does, unsigned: FFFFFFFF is the -1 the field shows.
  const int64_t top = dec ? INT32_MAX : INT64_C(0xFFFFFFFF);
  if (n < INT32_MIN || n > top) return "Failed to recognize input as a number";
  *v = static_cast<int32_t>(static_cast<uint32_t>(n));
  return nullptr;
}

const char* val_address(const char* s, int dec, int32_t* v, int exact) {
  int64_t n = 0;
  if (readone(s, dec, exact, 32, &n) != 1 || n < 0 || n > FV_TOP)
    return "Failed to recognize input as a valid address";
  *v = static_cast<int32_t>(n);
  return nullptr;
}

const char* val_count(const char* s, int dec, uint16_t* v, int exact) {
  int64_t n = 0;
  if (readone(s, dec, exact, 16, &n) != 1 || n < 1 || n > 0xFFFF)
    return dec ? VAL_COUNT_DEC : VAL_COUNT_HEX;
  *v = static_cast<uint16_t>(n);
  return nullptr;
}

const char* val_byte(const char* s, int dec, uint16_t* v, int exact) {
  int64_t n = 0;
  if (readone(s, dec, exact, 16, &n) != 1 || n < 0 || n > 0xFF)
    return dec ? "Failed to recognize input as a valid byte (0 - 255)"
               : "Failed to recognize input as a valid byte (0 - 0xFF)";
  *v = static_cast<uint16_t>(n);
  return nullptr;
}

const char* val_range(const char* s, int dec, int32_t cap, int32_t* lo, int32_t* hi, int exact) {
  int64_t a = 0, b = 0;
  if (exact) {
    if (rdwiderange(s, dec, &a, &b) < 2) return "Failed to recognize input as numbers";
  } else {
    int32_t l = 0, h = 0;
    if (rdrange(s, dec, &l, &h) < 2) return "Failed to recognize input as numbers";
    a = l;
    b = h;
  }
  if (a < 0 || b < 0 || b < a || b > cap) return "Invalid range specification";
  *lo = static_cast<int32_t>(a);
  *hi = static_cast<int32_t>(b);
  return nullptr;
}

int32_t val_clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

const char* val_ramcap(int32_t hi, int16_t type) {
  if (type != FV_IO_RAM || hi <= FV_RAMTOP) return nullptr;
  return "Memory range too high, can't read or write extended RAM";
}

const char* val_offrange(int32_t lo, int32_t offset, int sign) {
  if (static_cast<int64_t>(lo) + sign * static_cast<int64_t>(offset) >= 0) return nullptr;
  return "Invalid range specification";
}

int val_inshift(int32_t offset, int32_t* lo, int32_t* hi) {
  if (static_cast<int64_t>(offset) + *lo >= 0) return 0;
  const int64_t from = -static_cast<int64_t>(offset);
  *hi = val_clamp32(from + (static_cast<int64_t>(*hi) - *lo));
  *lo = val_clamp32(from);
  return 1;
}

int val_outshift(int32_t offset, int32_t* lo, int32_t* hi) {
  if (static_cast<int64_t>(*lo) - offset >= 0) return 0;
  if (offset > FV_TOP) return -1;
  const int64_t top = static_cast<int64_t>(offset) + (static_cast<int64_t>(*hi) - *lo);
  *lo = offset;
  *hi = top > FV_TOP ? FV_TOP : static_cast<int32_t>(top);
  return 1;
}

void val_saverange(int16_t type, int32_t* lo, int32_t* hi) {
  *lo = buf_begin();
  const int32_t end = buf_size() - 1;
  *hi = end < 1 ? FV_TOP : end;
  if (type == FV_IO_RAM && *hi > FV_RAMTOP) *hi = FV_RAMTOP;
  if (*lo > *hi) *lo = 0;
}

bool val_span(int32_t addr, uint16_t count, int insert, int32_t end) {
  // An insert moves the tail up, so the larger of addr and end counts: addr 10, end 100, count 20
  // (hex) reaches 120. 64 bits keep the addition from overflowing.
  int64_t from = addr;
  if (insert && end > from) from = end;
  return from + count <= static_cast<int64_t>(STORE_END);
}

uint16_t rangesum(int32_t lo, int32_t hi) {
  static uint8_t win[4096];
  uint32_t sum = 0;
  // a is 64 bits wide so that it can step past hi even when hi is the largest int32_t.
  for (int64_t a = lo; a <= hi;) {
    int64_t left = hi - a + 1;
    int16_t want = (int16_t)(left < (int64_t)sizeof win ? left : (int64_t)sizeof win);
    int16_t got = fillbuf((int32_t)a, win, want);
    for (int16_t k = 0; k < got; k++) sum += win[k];
    if (got < want) break;  // the end of the buffer: nothing more exists
    a += got;
  }
  return (uint16_t)sum;
}

int sum_fixbyte(int32_t addr, int32_t lo, int32_t hi, uint8_t want, uint16_t sum, uint8_t* oldv,
                uint8_t* newv) {
  if (addr < lo || addr > hi) return 0;
  int32_t end = buf_size();
  posdat(addr);
  uint8_t old = (uint8_t)getdat();
  // Only the low 8 bits matter: with sum 1234, old 10 and want 0 (hex), 00 - 34 + 10 gives DC, and
  // 34 - 10 + DC = 100 ends in 00.
  if (addr < end) {
    *newv = (uint8_t)(want - sum + old);
  } else {
    // The byte lands past the end: the bytes between the end and it become
    // unset and count as fill bytes once it is stored.
    int32_t from = end > lo ? end : lo;
    // Bytes below lo are not summed, hence from. With end 100, addr 104 and fill byte FF (hex) the
    // holes add 3FC.
    uint32_t holes = (uint32_t)(addr - from) * (uint32_t)store.fill_byte;
    *newv = (uint8_t)(want - sum - holes);
  }
  *oldv = old;
  return 1;
}

int sum_store(int32_t addr, int32_t lo, int32_t hi, uint8_t want, uint16_t* sum) {
  const int32_t end = buf_size();
  *sum = rangesum(lo, hi);
  uint8_t oldv = 0, newv = 0;
  if (!sum_fixbyte(addr, lo, hi, want, *sum, &oldv, &newv)) {
    posdat(addr);
    if (putdat(*sum & 0xFF) != 0) return 0;  // refused: no memory even after a spill
  } else if (addr < end && (*sum & 0xFF) == want) {
    return 0;
  } else {
    posdat(addr);
    if (putdat(newv) != 0) return 0;
  }
  return 1;
}

bool devicefile(const char* name) {
  fil_info info;
  return fil_find(name, 0, &info) == 0 && (info.attribute & FIL_ADEVICE);
}

namespace {

enum { VAL_GUESSMAX = 1 << 16 };   // bytes looked at past marks and blank lines

// The first byte of the file that is no byte-order mark at its start and
// not in a blank line (blanks, tabs, CRs) before the first other line.
// 1; 0 when there is none (*skipped: the file is not empty); -1 after a
// failed read.
int firstbyte(int h, uint8_t* b, int* skipped) {
  static uint8_t buf[VAL_GUESSMAX];
  uint32_t n = 0;
  while (n < sizeof buf) {
    uint32_t done = 0;
    if (fil_read(h, buf + n, static_cast<uint32_t>(sizeof buf) - n, &done) != 0) return -1;
    if (done == 0) break;
    n += done;
  }
  uint32_t i = n >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF ? 3 : 0;
  uint32_t line = i;   // where the present line begins
  for (; i < n; i++) {
    const uint8_t c = buf[i];
    if (c == '\n') {
      line = i + 1;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      // A line that is not blank: its first byte decides.
      *b = buf[line];
      return 1;
    }
  }
  *skipped = n > 0;
  return 0;
}

}  // namespace

int16_t guessfile(const char* name, int textmarks) {
  if (!name || !*name) return 0;
  // A pipe or a device is not read here: the byte read would be missing
  // from the load, and a named pipe with no writer would never answer.
  if (devicefile(name)) {
    std::string t = std::string("guesstype:  '") + name + "' is no plain file; its type is not guessed";
    message(MSG_ERROR, t.c_str());
    return 0;
  }
  int h = -1;
  errno = 0;
  if (fil_open(name, &h, 0) != 0 || h < 0) {
    const int err = errno;
    std::string t = std::string("guesstype:  failed to open '") + name + "'";
    message_sys(MSG_ERROR, t.c_str(), err);
    return 0;
  }
  uint8_t b = 0;
  uint32_t done = 0;
  errno = 0;
  int got = 0, skipped = 0;
  if (textmarks) {
    got = firstbyte(h, &b, &skipped);
  } else {
    got = fil_read(h, &b, 1, &done) != 0 ? -1 : done == 1 ? 1 : 0;
  }
  const int err = errno;
  fil_close(h);
  if (got < 0 || (got == 0 && !textmarks)) {
    message_sys(MSG_ERROR, "guesstype:  read error", got < 0 ? err : 0);
    return 0;
  }
  if (got == 0) return skipped ? FV_IO_STRAIGHT : FV_IO_BINARY;
  if (b == ':') return FV_IO_INTEL;
  if (b == 'S') return FV_IO_MOTOROLA;
  if (b == '/') return FV_IO_TEK;
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'))
    return FV_IO_STRAIGHT;
  return FV_IO_BINARY;
}

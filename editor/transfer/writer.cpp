// hexopen, hexflush, hexclose: the pieces of a save out through the format
// writers (wr_*.cpp) into the file, or into PC memory for RAM.
#include "editor/transfer/writer.h"

#include <cstdio>
#include <cstring>

#include "editor/buffer/sink.h"
#include "editor/transfer/ramimage.h"
#include "winkit/winkit.h"

hexw wr;

namespace {

enum {
  WR_OUTBUF = 1 << 16,   // output gathered before one write
  WR_ROOM = 4096,        // less room than this left on the disk reads as full
};

struct wrout {
  char buf[WR_OUTBUF + wrf_room(WR_WORK)];
  uint32_t n = 0;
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

// Room for the text of n bytes at the end of the output.
char* room(int n) {
  if (out.n + static_cast<uint32_t>(wrf_room(n)) > sizeof out.buf) drain("hexflush");
  return out.buf + out.n;
}
void added(int k) {
  out.n += static_cast<uint32_t>(k);
  if (out.n >= WR_OUTBUF) drain("hexflush");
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

// One run of kept bytes at output address oa64, in the save's format.
int run(int64_t oa64, const uint8_t* d, int n) {
  const uint32_t oa = static_cast<uint32_t>(oa64);
  bool over = false;
  switch (wr.o.io_type) {
    case FV_IO_STRAIGHT: added(wr_straight(room(n), d, n, &wr.straight)); return 0;
    case FV_IO_INTEL:
      added(wr_intel(room(n), static_cast<uint64_t>(oa64), d, n, &wr.intel, &over));
      if (over) message(MSG_ERROR, "hexflush:  address too large for Intel format");
      return over ? -1 : 0;
    case FV_IO_MOTOROLA: added(wr_motorola(room(n), oa, d, n, &wr.srec)); return 0;
    case FV_IO_TEK:
      added(wr_tek(room(n), oa, d, n, &over));
      if (over) message(MSG_ERROR, "hexflush:  address too large for Tekhex format");
      return over ? -1 : 0;
    case FV_IO_BINARY:
      memcpy(room(n), d, static_cast<size_t>(n));
      added(n);
      return 0;
    default: return ram(oa, d, n);
  }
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
  wr.out_addr = 0;
  wr.intel = intel_wstate{};
  wr.srec = srec_wstate{};
  wr.straight = straight_wstate{};
  wr.failed = 0;
  out.n = 0;
  return 1;
}

int hexflush() {
  const xfer_opts& o = wr.o;
  int result = 0;
  const int64_t a = wr.out_addr;
  const int n = wr.out_count;
  if (wr.closing && o.io_type == FV_IO_STRAIGHT) added(wr_straight_end(room(0), &wr.straight));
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
    if (kept > 0) result = run(wr_outaddr(o, b0), d, kept);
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
  char* t = room(0);
  switch (wr.o.io_type) {
    case FV_IO_INTEL: out.n += static_cast<uint32_t>(wr_intel_end(t)); break;
    case FV_IO_MOTOROLA: out.n += static_cast<uint32_t>(wr_motorola_end(t, &wr.srec)); break;
    case FV_IO_TEK: out.n += static_cast<uint32_t>(wr_tek_end(t)); break;
    default: break;
  }
  drain("hexclose");
  // A file system may report a failed write only when the file is closed.
  if (wr.handle >= 0 && fil_close(wr.handle) != 0) wrfail("hexclose");
  wr.handle = -1;
  return wr.failed ? -1 : 0;
}

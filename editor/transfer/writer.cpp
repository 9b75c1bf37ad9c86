// hexopen, hexflush, hexclose: the pieces of a save out through the format
// writers (wr_*.cpp) into the file, or into PC memory for RAM.
#include "editor/transfer/writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/buffer/sink.h"
#include "editor/transfer/outpipe.h"
#include "editor/transfer/ramimage.h"
#include "editor/transfer/wrpick.h"
#include "winkit/winkit.h"

hexw wr;

namespace {

enum {
  // Output gathered before one write. Large writes let the page cache take
  // them in large folios: 1 MiB at a time writes (and later deletes) a
  // 50 MB file with about a third less system time than 64 KiB did.
  WR_OUTBUF = 1 << 20,
  WR_ROOM = 4096,        // less room than this left on the disk reads as full
};

// Buffers used in turn: while the output thread writes the full ones, the
// writer fills the next. Output that fits in one is written at the close,
// directly.
struct wrout {
  char bufs[OUTPIPE_BUFS][WR_OUTBUF + wrf_room(WR_WORK, 1)];
  int cur = 0;
  char* buf = bufs[0];
  uint32_t n = 0;
  const char* handed = nullptr;  // the routine that handed the thread buffers
  uint8_t kept[WR_WORK];
};
wrout out;

// A failed or short write ends the save: reported once, by the routine's
// name, as a full disk when the file system written to (not the current
// directory's) has less than a piece of room left or its room cannot be
// read. Nothing more is written after it.
void wrfail(const char* name, int err) {
  if (wr.failed) return;
  wr.failed = 1;
  char text[160];
  if (fil_handlefree(wr.handle) < WR_ROOM)
    snprintf(text, sizeof text, "%s:  disk full, file not saved", name);
  else
    snprintf(text, sizeof text, "%s:  error writing to disk, cause unkown, file not saved", name);
  message_sys(MSG_ERROR, text, err);
}

// A failed write of the output thread is reported, by the name of the
// routine that handed the buffer over; with wait, after everything handed
// has been written.
void settle(bool wait) {
  if (!out.handed) return;
  const char* name = out.handed;
  if (wait) out.handed = nullptr;
  if ((wait ? outpipe_wait() : outpipe_failed()) != 0) wrfail(name, outpipe_errno());
}

// Writes the gathered output: a full buffer is handed to the output
// thread; the last one (at the close) is written here, after the thread's.
void drain(const char* name, bool last = false) {
  settle(last);
  if (out.n == 0 || wr.handle < 0 || wr.failed) {
    out.n = 0;
    return;
  }
  const uint32_t n = out.n;
  out.n = 0;
  if (last) {
    uint32_t done = 0;
    if (fil_write(wr.handle, out.buf, n, &done) != 0) wrfail(name, errno);
    else if (done != n) wrfail(name, 0);
    return;
  }
  out.handed = name;
  if (outpipe_put(wr.handle, out.buf, n) != 0) {
    settle(true);
    return;
  }
  out.cur = (out.cur + 1) % OUTPIPE_BUFS;
  out.buf = out.bufs[out.cur];
}

// Room for the text of n bytes, in records of rec bytes, at the end of the output.
char* room(int n, int rec = WRF_RECMAX) {
  if (out.n + static_cast<uint32_t>(wrf_room(n, rec)) > sizeof out.bufs[0]) drain("hexflush");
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
  if (k > 0 && !wr.failed && ram_write(wr.handle, oa, d, k) < 0) wrfail("hexflush", errno);
  if (k == n) return 0;
  message(MSG_ERROR, "hexflush:  address too large for RAM");
  return -1;
}

// One run of kept bytes at output address oa64, in the save's format. The
// run is one piece (rec 0), or pieces of rec kept bytes each: one record
// each, or two where Intel crosses a 64 KiB boundary.
int run(int64_t oa64, const uint8_t* d, int n, int rec) {
  const uint32_t oa = static_cast<uint32_t>(oa64);
  const int each = rec > 0 ? rec : n;
  bool over = false;
  switch (wr.o.io_type) {
    case FV_IO_STRAIGHT: added(wr_straight(room(n), d, n, &wr.straight)); return 0;
    case FV_IO_INTEL:
      for (int i = 0; i < n && !over; i += each) {
        const int k = n - i < each ? n - i : each;
        added(wr_intel(room(k), static_cast<uint64_t>(oa64 + i), d + i, k, &wr.intel, &over));
      }
      if (over) message(MSG_ERROR, "hexflush:  address too large for Intel format");
      return over ? -1 : 0;
    case FV_IO_MOTOROLA:
      added(wr_motorola(room(n, rec > 0 ? rec : WRF_RECMAX), oa, d, n, &wr.srec, rec > 0 ? rec : WRF_RECMAX));
      return 0;
    case FV_IO_TEK:
      for (int i = 0; i < n && !over; i += each) {
        const int k = n - i < each ? n - i : each;
        added(wr_tek(room(k), oa + static_cast<uint32_t>(i), d + i, k, &over));
      }
      if (over) message(MSG_ERROR, "hexflush:  address too large for Tekhex format");
      return over ? -1 : 0;
    case FV_IO_BINARY:
      memcpy(room(n), d, static_cast<size_t>(n));
      added(n);
      return 0;
    default: return ram(oa, d, n);
  }
}

// The bytes i to e of the run d at buffer address a that the positions keep
// (every step-th, counted from range_lo), out as one run.
int part(int64_t a, const uint8_t* d, int64_t i, int64_t e, int rec) {
  const xfer_opts& o = wr.o;
  const int step = place_step(o.positions);
  if (step == 1) return run(wr_outaddr(o, a + i), d + i, static_cast<int>(e - i + 1), rec);
  const int64_t rel = a + i - o.range_lo;
  const int64_t skip = ((place_of(o.positions) - rel) % step + step) % step;
  const int kept = e < i + skip ? 0 : static_cast<int>((e - i - skip) / step + 1);
  if (step == 2) wr_pick<2>(out.kept, d + i + skip, kept);
  else wr_pick<4>(out.kept, d + i + skip, kept);
  return kept > 0 ? run(wr_outaddr(o, a + i + skip), out.kept, kept, rec) : 0;
}

}  // namespace

int hexrun(const uint8_t* d, int32_t n, int piece) {
  const xfer_opts& o = wr.o;
  const int64_t a = wr.out_addr;
  int result = 0;
  if (n > 0 && piece > 0) {
    // Range: from range_lo in buffer addresses, up to the buffer address
    // whose output address is range_hi.
    const int64_t hi = wr_bufhi(o);
    int64_t i = a < o.range_lo ? o.range_lo - a : 0;
    const int64_t last = a + n - 1 > hi ? hi - a : n - 1;
    // Where every whole piece keeps the same number of bytes, and that
    // makes one record, whole pieces go out together (up to WR_WORK bytes);
    // otherwise each piece on its own.
    const int step = place_step(o.positions);
    const bool even = piece % step == 0 && piece / step <= WRF_RECMAX;
    const int64_t block = WR_WORK - WR_WORK % piece;
    while (i <= last && result == 0 && !wr.failed) {
      int64_t e = (i / piece + 1) * piece - 1;   // the end of i's piece
      if (even && i % piece == 0 && block > piece) e = i + block - 1;
      if (e > last) e = last;
      result = part(a, d, i, e, even ? piece / step : 0);
      i = e + 1;
    }
    wr.out_addr = static_cast<int32_t>(a + n);
  }
  return wr.failed ? -1 : result;
}

int64_t wr_bufhi(const xfer_opts& o) {
  const int step = place_step(o.positions);
  if (step == 1) return o.range_hi;
  return o.range_lo + (static_cast<int64_t>(o.range_hi) - o.range_lo + 1) * step - 1;
}

int64_t wr_outaddr(const xfer_opts& o, int64_t b) {
  const int step = place_step(o.positions);
  if (step == 1) return b - o.offset;
  return static_cast<int64_t>(o.range_lo) - o.offset + (b - o.range_lo) / step;
}

namespace {

// The writer's state at the start of an output.
void start(const xfer_opts& o, int h, int owned) {
  wr.o = o;
  wr.handle = h;
  wr.owned = owned;
  wr.closing = 0;
  wr.out_count = 0;
  wr.out_addr = 0;
  wr.intel = intel_wstate{};
  wr.srec = srec_wstate{};
  wr.srec.oneblock = o.oneblock;
  wr.straight = straight_wstate{};
  wr.failed = 0;
  out.n = 0;
  out.cur = 0;
  out.buf = out.bufs[0];
}

// An output left open (a save given up before its close) is done with: the
// thread writes what it has and ends.
void leftopen() {
  out.handed = nullptr;
  outpipe_end(wr.handle);
  wr.handle = -1;
}

}  // namespace

int hexopen_with(const xfer_opts& o, const char* filename) {
  leftopen();
  int h = -1;
  if (o.io_type == FV_IO_RAM) {
    h = ram_open(1);
    if (h == RAM_REFUSED) return 0;  // said why
    if (h < 0) {
      char text[4200];
      const int err = errno;
      snprintf(text, sizeof text, "hexopen:  failed to open '%s'", ram_path());
      message_sys(MSG_ERROR, text, err);
      return 0;
    }
  } else if (filename && *filename) {
    errno = 0;
    if (fil_create(filename, &h, 0) != 0 || h < 0) {
      const int err = errno;
      char text[4200];
      snprintf(text, sizeof text, "hexopen:  failed to open '%s'", filename);
      message_sys(MSG_ERROR, text, err);
      return 0;
    }
  }
  start(o, h, 1);
  return 1;
}

void hexopen_handle(const xfer_opts& o, int h) {
  leftopen();
  start(o, h, 0);
  // The save flushes such an output at its end.
  outpipe_sendon();
}

void hexfail(const char* name, int h, int err) {
  const int keep = wr.handle;
  if (h >= 0) wr.handle = h;
  wrfail(name, err);
  wr.handle = keep;
}

int hexflush() {
  if (wr.closing && wr.o.io_type == FV_IO_STRAIGHT) added(wr_straight_end(room(0), &wr.straight));
  if (wr.closing) drain("hexflush", true);
  const int n = wr.out_count;
  wr.out_count = 0;
  if (n <= 0) return wr.failed ? -1 : 0;
  return hexrun(wr.work, n, n);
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
    case FV_IO_INTEL:
      t += wr_intel_start(t, wr.o.entry);
      out.n = static_cast<uint32_t>(t + wr_intel_end(t) - out.buf);
      break;
    case FV_IO_MOTOROLA:
      out.n += static_cast<uint32_t>(wr_motorola_end(t, &wr.srec, wr.o.entry));
      break;
    case FV_IO_TEK: out.n += static_cast<uint32_t>(wr_tek_end(t)); break;
    default: break;
  }
  drain("hexclose", true);   // after everything the thread has
  outpipe_end(wr.handle);
  // A file system may report a failed write only when the file is closed.
  if (wr.owned && wr.handle >= 0 && fil_close(wr.handle) != 0) wrfail("hexclose", errno);
  wr.handle = -1;
  return wr.failed ? -1 : 0;
}

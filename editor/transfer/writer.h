// The writer: buffer pieces out as binary, hex records or into PC memory.
#pragma once

#include <cstdint>

#include "editor/transfer/wrfmt.h"
#include "editor/transfer/xfer.h"

enum { WR_WORK = 4096 };   // the most bytes one piece holds

struct hexw {
  int32_t out_addr = 0;        // buffer address of the next piece's first byte
  uint16_t out_count = 0;      // bytes waiting in the work area
  uint8_t work[WR_WORK] = {};  // the piece
  int handle = -1;             // output file, or the memory image for RAM
  int owned = 1;               // hexclose closes the handle (not one handed over)
  int closing = 0;             // hexclose's last hexflush
  intel_wstate intel;          // what the format writers carry from piece to piece
  srec_wstate srec;
  straight_wstate straight;
  int failed = 0;              // a write of this output failed or was short
  xfer_opts o;                 // the settings of this save
};
extern hexw wr;

// Creates the output (the file filename, or opens the memory image for RAM)
// and resets the writer; 1 when output can start, 0 on failure.
int hexopen_with(const xfer_opts& o, const char* filename);
// Resets the writer for an output already open on handle h, which the
// caller keeps and flushes to the disk: hexclose writes everything and
// leaves it open; the writes are started on their way to the disk as they
// are made.
void hexopen_handle(const xfer_opts& o, int h);
// The report of a write of the output that failed or was short, by the
// routine's name, as the writer gives it ("disk full" judged from the file
// system of handle h, or the output's own when h is -1) with the reason err
// (an errno, 0 none); once per output.
void hexfail(const char* name, int h, int err);
// Writes the out_count bytes of the work area, which belong at buffer
// address out_addr, and advances out_addr by the piece. 0, or -1 after an
// address too large for the format or once a write has failed (failed set;
// a failed or short write is reported once and ends the writing).
int hexflush();
// The n bytes at d, which belong at buffer address out_addr, written as
// hexflush writes them when handed in pieces of `piece` bytes from d (the
// last one shorter), without copying them into the work area; advances
// out_addr by n. 0 or -1 as hexflush.
int hexrun(const uint8_t* d, int32_t n, int piece);
// Writes what is pending and the end record, and closes the output. 0, or
// -1 when any write of the output failed: the file is then incomplete.
int hexclose();

// The last buffer address a save reaches. The range starts at range_lo and
// runs to the byte whose output address, counted as the writer counts it
// (before the offset), is range_hi: for a split that is step times as many
// buffer addresses as output addresses.
int64_t wr_bufhi(const xfer_opts& o);
// Output address of buffer address b under the settings, for a byte the
// positions keep (see docs/transfer.md).
int64_t wr_outaddr(const xfer_opts& o, int64_t b);

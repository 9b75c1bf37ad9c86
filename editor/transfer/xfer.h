// The settings one load or save works with (xfer_opts), the input and
// output types and the arithmetic of the buffer positions (place_step,
// place_of), which the buffer's placement of loads and the writer share.
#pragma once

#include <cstdint>

#include "editor/buffer/place.h"

enum { FV_IO_RAM = 0, FV_IO_BINARY, FV_IO_INTEL, FV_IO_MOTOROLA, FV_IO_TEK, FV_IO_STRAIGHT };
// The hex formats: those with addresses, where gaps of unset bytes can be
// left out of a save.
inline bool hextype(int t) { return t == FV_IO_INTEL || t == FV_IO_MOTOROLA || t == FV_IO_TEK; }

constexpr int32_t FV_RAMTOP = 0xFFFFF;     // highest address of the PC's first megabyte
constexpr int32_t FV_TOP = 0x1FFFFFFF;     // upper bound of a range that takes everything

enum {
  POS_ALL = 1, POS_1OF2, POS_2OF2, POS_1OF4, POS_2OF4, POS_3OF4, POS_4OF4,
};

// The start address (execution start) of a hex file: an Intel 05 record
// or a Motorola S7, S8 or S9 record (linear), or an Intel 03 record (an
// 8086's CS:IP, kept as it was written).
enum { ENTRY_NONE = 0, ENTRY_LINEAR, ENTRY_SEGMENT };
struct hex_entry {
  int16_t kind = ENTRY_NONE;
  uint32_t value = 0;   // linear: the address; segment: CS << 16 | IP
};
// The address it stands for: CS * 16 + IP for a segment one, as an 8086
// starts (and objcopy reads it).
inline uint32_t entry_addr(const hex_entry& e) {
  return e.kind == ENTRY_SEGMENT ? (e.value >> 16) * 16 + (e.value & 0xFFFF) : e.value;
}

// The settings of one load or save: the load and save forms fill one of
// their own, batch mode builds one per operation.
struct xfer_opts {
  int16_t io_type = FV_IO_BINARY;
  int16_t positions = POS_ALL;  // 1 All, 2 "1/2", 3 "2/2", 4 "1/4" .. 7 "4/4"
  int32_t offset = 0;       // load: added to incoming addresses; save: subtracted
  int32_t range_lo = 0;     // inclusive
  int32_t range_hi = FV_TOP;
  int16_t write_ff = 0;     // save: write unset bytes into hex files too
  int16_t merge = 0;        // load: into a buffer being edited (see store_place)
  hex_entry entry;          // save: the start address an Intel or Motorola file ends with
  int16_t oneblock = 0;     // save, Motorola: one block of records (see srec_wstate)
};

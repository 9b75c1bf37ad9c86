// The hex formats' writers, one file each: a pure function from a run of
// bytes at an output address (and the little state a format carries from run
// to run) to the text of its records. The writer (writer.cpp) handles the
// file, the write failures, the reports, the positions and the pieces.
#pragma once

#include <cstdint>

#include "editor/transfer/xfer.h"

enum {
  WRF_RECMAX = 250,   // data bytes a record holds at most (S3 count field)
  WRF_LINE = 32,      // Straight hex digits a line
};

// Room the text of a run of n bytes may take, at most, in any format
// (the end records included), in records of at most rec bytes.
constexpr int wrf_room(int n, int rec = WRF_RECMAX) { return 2 * n + 64 * (n / rec + 3); }

// Each writer puts its text at t and returns the number of characters.
// Lines end in CR LF. *over is set when the run reaches past the addresses
// the format can give: its records stop there.

// Intel carries its extended segment (02) and linear (04) bases.
struct intel_wstate {
  uint32_t seg = 0;   // upper 16 address bits of the last segment record
  uint32_t lin = 0;   // upper 16 bits of the last linear base record
};
int wr_intel(char* t, uint64_t oa, const uint8_t* d, int n, intel_wstate* st, bool* over);
int wr_intel_end(char* t);
// The start address record, for the end of the file (none: no text): an
// 03 record as it was read, or for a linear address 03 (CS 0) while it fits
// 16 bits and 05 above: an 03 with another CS is read as CS * 16 + IP but
// written by some tools as CS << 16 | IP, while 05 means the same to all.
int wr_intel_start(char* t, const hex_entry& e);

// Motorola carries the type of the last data record: a header comes before
// the first, and a change between S1, S2 and S3 closes the block with its
// end record and opens a new one.
struct srec_wstate {
  int type = 0;   // 0 nothing yet, else 1, 2 or 3 of the last data record
  // One block: no end and header records where the type changes, so that
  // readers which stop at the first end record (objcopy) read it all; the
  // end record then matches the widest data record.
  int oneblock = 0;
  int widest = 0;
};
// The run is cut into records of rec bytes (1 to WRF_RECMAX) from its first
// byte, the last one shorter: the text of one call for each rec bytes.
int wr_motorola(char* t, uint32_t oa, const uint8_t* d, int n, srec_wstate* st, int rec = WRF_RECMAX);
// The end record of the last block (nothing when no data record was
// written and there is no start address): S9, S8 or S7 as the block's data
// records, with the start address (a wider one where it needs more bytes),
// else address 0.
int wr_motorola_end(char* t, const srec_wstate* st, const hex_entry& e = hex_entry{});

int wr_tek(char* t, uint32_t oa, const uint8_t* d, int n, bool* over);
int wr_tek_end(char* t);

// Straight hex: the bytes as digit pairs, WRF_LINE digits a line.
struct straight_wstate {
  int nd = 0;   // digits in the current, unfinished line
};
int wr_straight(char* t, const uint8_t* d, int n, straight_wstate* st);
int wr_straight_end(char* t, straight_wstate* st);

// Load placement: range, offset and PROM positions of incoming data.
#pragma once

#include <cstdint>

#include "editor/buffer/store.h"

// Buffer bytes between two data bytes (1 All, 2 the halves, 4 the quarters)
// and the place of the data byte within its group (0 to 3).
int place_step(int positions);
int place_of(int positions);

// Where a run of incoming bytes lands. Data byte k of a run whose first byte
// has the scaled incoming address at has the scaled address at + k * step,
// compared with the range, and lands at buffer address
// at + k * step + offset + place; it is kept when both hold (the range, and
// 0 to STORE_LAST). The kept bytes are always one stretch of the run.
struct placed {
  int64_t first = 0;  // index in the run of the first byte kept
  int64_t count = 0;  // bytes kept; 0 none
  int64_t at = 0;     // scaled incoming address of byte first
  int64_t addr = 0;   // its buffer address
  int step = 1;
  int place = 0;
  // Whether a byte after the run (scaled address at + n * step or higher)
  // can still land: 0 once that is past the range or past STORE_LAST.
  int more = 1;
  // Data lost at the buffer's end: the buffer address of the first byte
  // the range lets in that would land past STORE_LAST, or -1. A range whose
  // top is STORE_LAST or above lets in everything above it: the whole
  // range (0 to 0x1FFFFFFF, or moved up by a negative offset) filters
  // nothing of what a file holds.
  int64_t over = -1;
  // more is 0 because the bytes after the run would land past STORE_LAST
  // where the range lets them in: any that come are lost data.
  int top = 0;
};
// All in 64 bits: no address wraps, whatever the step multiply made of it.
placed place_run(const store_place& pl, int64_t at, int64_t n);

// Stores n incoming bytes for the incoming address last given to posdat,
// applying store.place (range, offset, positions). Returns the number of
// data bytes stored, or STORE_REFUSED when memory could not be found even
// after a spill (what lay before the refused piece is stored).
int storedat(int16_t n, const uint8_t* bytes);
// The same for an incoming address that may not fit 32 bits (an address
// already multiplied by the position step): nothing outside the range or past
// STORE_LAST is stored.
int storedat_at(int64_t addr, int16_t n, const uint8_t* bytes);
// Stores the kept bytes of a run that place_run placed with store.place
// (bytes is the whole run). Returns p.count, or STORE_REFUSED.
int storeplaced(const placed& p, const uint8_t* bytes);

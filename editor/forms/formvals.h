// The form values: what the field checks set and the commands read.
#pragma once

#include <cstdint>
#include <string>

enum { FV_IO_RAM = 0, FV_IO_BINARY, FV_IO_INTEL, FV_IO_MOTOROLA, FV_IO_TEK, FV_IO_STRAIGHT };
// The hex formats: those with addresses, where gaps of unset bytes can be
// left out of a save.
inline bool hextype(int t) { return t == FV_IO_INTEL || t == FV_IO_MOTOROLA || t == FV_IO_TEK; }

constexpr int32_t FV_RAMTOP = 0xFFFFF;     // highest address of the PC's first megabyte
constexpr int32_t FV_TOP = 0x1FFFFFFF;     // upper bound of a range that takes everything

enum {
  FV_SEARCHMAX = 256,   // bytes of search_bytes
  FV_SPAN_NONE = 0,     // the address field's form has no byte count
  FV_SPAN_FILL = 1,     // address + count must stay within the buffer's limit
  FV_SPAN_INSERT = 2,   // the buffer's end + count must too
};

struct form_values {
  int32_t offset = 0;         // load: added to incoming addresses; save: subtracted
  int32_t last_offset = 0;    // last offset accepted; the load form starts with it
  int32_t range_lo = 0;       // inclusive
  int32_t range_hi = FV_TOP;
  int16_t io_type = FV_IO_RAM;
  int16_t positions = 1;      // 1 All, 2 "1/2", 3 "2/2", 4 "1/4" .. 7 "4/4"
  int16_t write_ff = 0;       // save: write unset data to hex files too
  int16_t ff_item = 6;        // save form: index of the write_ff item
  int32_t address = 0;        // address field; -1 none
  uint16_t count = 0;         // byte count; also the length of search_bytes
  uint16_t byte_val = 0xFF;   // byte field, 0 to 255
  uint8_t search_bytes[FV_SEARCHMAX] = {};
  // Checksum form: indices of the force field and the store-address field,
  // and the label texts the preview writes.
  int16_t force_item = 2;
  int16_t sumaddr_item = 3;
  char sumlabel[5][80] = {};
  // Which limit the address and count fields of the running form keep to.
  int16_t span = FV_SPAN_NONE;
};
extern form_values fv;
void fv_reset();

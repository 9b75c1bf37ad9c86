// The values the field checks set: each command keeps its own record and
// points the running form at it (formstate in form.h); what carries from
// one form to the next is in fcarry.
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

// What one form leaves for the next ones.
struct form_carry {
  int32_t last_offset = 0;      // last offset accepted (load or save); the load form starts with it
  // The type the last load or save left: the save form starts with it, and
  // the checksum range keeps to RAM's limit under it.
  int16_t io_type = FV_IO_RAM;
};
extern form_carry fcarry;

// The address, count and byte fields of the editing commands' forms
// (delete, fill, insert, search, set address, checksum).
struct num_values {
  int32_t address = 0;          // address field; -1 none
  uint16_t count = 0;           // byte count
  uint16_t byte_val = 0xFF;     // byte field, 0 to 255
  int16_t span = FV_SPAN_NONE;  // which limit the address and count keep to
};

// The search form's string field: the bytes to search for and their number.
struct search_values {
  uint16_t count = 0;
  uint8_t search_bytes[FV_SEARCHMAX] = {};
};

// The checksum form: its range, the indices of its force field and its
// store-address field, and the label texts the preview writes.
struct sum_values {
  int32_t range_lo = 0;       // inclusive
  int32_t range_hi = FV_TOP;
  int16_t force_item = 2;
  int16_t sumaddr_item = 3;
  char sumlabel[5][80] = {};
};

// fcarry back to its start values.
void fcarry_reset();

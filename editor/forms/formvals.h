// The values the field checks set: each command keeps its own record and
// points the running form at it (formstate in form.h); what carries from
// one form to the next is in fcarry.
#pragma once

#include <cstdint>
#include <string>

#include "editor/transfer/xfer.h"

enum {
  FV_SEARCHMAX = 256,   // bytes of search_bytes
  FV_SPAN_NONE = 0,     // the address field's form has no byte count
  FV_SPAN_FILL = 1,     // address + count must stay within the buffer's limit
  FV_SPAN_INSERT = 2,   // the buffer's end + count must too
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

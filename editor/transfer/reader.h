// The reader: RAM, binary and the four hex record formats into the buffer.
#pragma once

#include <cstdint>

#include "editor/transfer/instream.h"
#include "editor/transfer/xfer.h"

// Where loaded runs go: the buffer (storeplaced) unless a test puts its own
// store here. Runs reach it already placed (place_run): only the bytes that
// land, addr the scaled incoming address of the first.
using rd_store_fn = void (*)(int32_t addr, int16_t n, const uint8_t* bytes);

struct rdstate {
  int errors = 0;              // a bad record or checksum was reported (cleared at the end)
  int reports = 0;             // reports printed by the last read
  int stopped = 0;             // the last read was stopped by a key
  int refused = 0;             // the last read stopped where the buffer found no memory
  rd_store_fn store = nullptr; // nullptr: the buffer
  // Batch mode: a UTF-8 byte-order mark at the start of a hex file and
  // blank lines are passed over (the editor reports them as bad records).
  int textmarks = 0;
  hex_entry entry;             // the last start address record the last read met
};
extern rdstate rd;
void rd_reset();

int rd_piece(int positions);   // P: 4096, 2048 or 1024 bytes

// Reads the whole input (or until an end record or a stop asked through the
// sink) with the load's input stream, reports and the sink's end of reading
// included; the settings also go to storedat's placement. Returns 0.
int rd_read(const xfer_opts& o);

// The reader: RAM, binary and the four hex record formats into the buffer.
#pragma once

#include <cstdint>

#include "editor/transfer/instream.h"
#include "editor/transfer/xfer.h"

// Where loaded runs go: posdat (addr) then storedat (n, bytes) unless a test
// puts its own store here. Runs reach it already clipped to the range and to
// the buffer's last address.
using rd_store_fn = void (*)(int32_t addr, int16_t n, const uint8_t* bytes);

struct rdstate {
  int errors = 0;              // a bad record or checksum was reported (cleared at the end)
  int reports = 0;             // reports printed by the last read
  int stopped = 0;             // the last read was stopped by a key
  rd_store_fn store = nullptr; // nullptr: the buffer's posdat + storedat
};
extern rdstate rd;
void rd_reset();

int rd_piece(int positions);   // P: 4096, 2048 or 1024 bytes

// Reads the whole input (or until an end record or a key) with the form
// values and the load's input stream; reports and the end-of-reading prompt
// included. Returns 0.
int tran2bin();
// The same with explicit settings (also given to storedat's placement).
int rd_read(const xfer_opts& o);

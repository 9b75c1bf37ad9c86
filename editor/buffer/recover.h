// Memory recovery: condensing the segment list and escalating to a spill.
#pragma once

#include <cstdint>

enum { CLEAN_INSERT = 1, CLEAN_PUT = 2, CLEAN_DELETE = 3, CLEAN_REPLACE = 4 };

// Condenses the list; 1 if anything changed, else 0.
int packdat();
// Recovers from lack of memory and performs the interrupted operation again
// at addr: CLEAN_INSERT (x = count), CLEAN_PUT (x = byte), CLEAN_DELETE
// (x = count), CLEAN_REPLACE (x = count, replacedat). Returns what the
// operation returns; STORE_REFUSED when memory cannot be found even after a
// spill, or the spill failed: the operation is refused, with a message, and
// the buffer is as it was.
int clean_mem(int32_t addr, uint16_t x, int op, int in_memory);
// The kit's recovery hook (registered by initdat): memory for a window.
// Round 1 condenses, round 2 spills; 1 when it did something to try again
// after, 0 when there is nothing more to free.
int relieve(int round);

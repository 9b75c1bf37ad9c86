// Runs of bytes filled, inserted and deleted at an address: the work of the
// fill, insert and delete commands, shared by the editor and batch mode.
#pragma once

#include <cstdint>

// Replaces n bytes from a by n bytes of b (setting modified). 0, or -1 when
// the run would pass the buffer's last address, or STORE_REFUSED (no memory
// even after a spill); nothing changes then.
int buf_fill(int32_t a, uint16_t n, uint16_t b);
// Inserts n bytes of b at a, in memory. 0, or -1 when that would take the
// buffer past its last address, or STORE_REFUSED (nothing changes then).
int buf_insert(int32_t a, uint16_t n, uint16_t b);
// Deletes n bytes from a. 0, or -1 when a is at or past the buffer's end,
// or STORE_REFUSED (nothing deleted).
int buf_delete(int32_t a, uint16_t n);

struct segment;
enum { SEGCOPY_SEEK = -1, SEGCOPY_READ = -2 };
// The bytes of one run of the buffer, whatever holds them: n bytes of s
// from offset off (inside its length) into dst, from memory, from the
// checkpoint file, or fill_byte where it is unset. 0; SEGCOPY_SEEK or
// SEGCOPY_READ when the checkpoint file failed (bytes not read are fill_byte).
// fillbuf and the save's walk read the buffer through it.
int seg_copy(const segment* s, int32_t off, uint8_t* dst, int32_t n);

// The walk over the buffer's runs in address order that fillbuf, the spill
// and the save share: each step gives the next stretch of one segment (at
// most max bytes, empty segments passed over) with its kind and address,
// and brings the start of every segment it passes up to date.
struct runwalk {
  segment* next = nullptr;   // the segment the next run comes from
  int32_t next_off = 0;      // and its offset there
  // The run last given:
  const segment* seg = nullptr;
  int32_t off = 0;           // offset in seg
  int32_t addr = 0;          // buffer address of its first byte
  int32_t len = 0;
  int16_t kind = 0;          // SEG_UNSET, SEG_MEM or SEG_FILE
};
// A walk from address a (posdat (a) first; past the end it gives nothing).
runwalk run_from(int32_t a);
// The next run, at most max bytes: 1, or 0 at the end of the buffer.
int run_next(runwalk* w, int32_t max);
// The kind of the run that run_next would give next; 0 at the end.
int run_peek(runwalk* w);
// The last run's bytes into dst: seg_copy's result.
int run_read(const runwalk* w, uint8_t* dst);
// The last run's bytes where they lie in memory (a SEG_MEM run), to be read
// without a copy until the buffer next changes; nullptr for other runs.
const uint8_t* run_bytes(const runwalk* w);

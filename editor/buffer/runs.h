// Runs of bytes filled, inserted and deleted at an address: the work of the
// fill, insert and delete commands, shared by the editor and batch mode.
#pragma once

#include <cstdint>

// Replaces n bytes from a by n bytes of b (setting modified). 0, or -1 when
// the run would pass the buffer's last address (the old bytes are gone then).
int buf_fill(int32_t a, uint16_t n, uint16_t b);
// Inserts n bytes of b at a, in memory. 0, or -1 when that would take the
// buffer past its last address (nothing changes then).
int buf_insert(int32_t a, uint16_t n, uint16_t b);
// Deletes n bytes from a. 0, or -1 when a is at or past the buffer's end.
int buf_delete(int32_t a, uint16_t n);

struct segment;
enum { SEGCOPY_SEEK = -1, SEGCOPY_READ = -2 };
// The bytes of one run of the buffer, whatever holds them: n bytes of s
// from offset off (inside its length) into dst, from memory, from the
// checkpoint file, or fill_byte where it is unset. 0; SEGCOPY_SEEK or
// SEGCOPY_READ when the checkpoint file failed (bytes not read are fill_byte).
// fillbuf and the save's walk read the buffer through it.
int seg_copy(const segment* s, int32_t off, uint8_t* dst, int32_t n);

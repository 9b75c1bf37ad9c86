// Segment records and their memory blocks: helpers shared by the store's
// operations, the recovery and the spill.
#pragma once

#include <cstdint>

#include "editor/buffer/store.h"

// A zeroed record of the given kind with no block, or nullptr when the
// memory budget refuses it.
segment* segnew(int16_t kind);
// Frees a record and its block (the record must be unlinked already).
void segfree(segment* s);
// A block for n bytes filled with fill_byte; SEG_NOBLOCK when refused.
uint32_t blkalloc(int32_t n);
void blkfree(uint32_t block);
// The bytes a block for n bytes holds: whole paragraphs.
int32_t blkroom(int32_t n);
uint8_t* blkptr(uint32_t block);

void linkafter(segment* s, segment* n);   // n goes right after s
void linkbefore(segment* s, segment* n);  // n goes right before s
void unlink(segment* s);
segment* firstseg();                       // walks back from the current one
// A tail of s from offset `from` on, starting at address start, of the kind
// of s (memory bytes copied, file position moved on); nullptr when memory
// is refused.
segment* tailof(const segment* s, int32_t from, int32_t start);
// putdat's way for a byte that is not in memory (unset, in the checkpoint,
// past the end): it becomes a byte of its own in memory holding fill_byte.
// All it takes is taken first; then the journal hears of the write of b
// (jrn_noteput), then the list changes. 0, or STORE_REFUSED (nothing
// changed, nothing recorded).
int ownbyte(int32_t a, uint16_t b);

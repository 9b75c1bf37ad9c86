// Runs of segments taken out of the buffer's list and put back: what the
// undo journal holds. A chain is the store's own segments, unlinked, with
// their blocks; nothing is copied except the tail of a segment that a cut
// splits, as insdat and deldat do.
#pragma once

#include <cstdint>

#include "editor/buffer/store.h"

struct jchain {
  segment* head = nullptr;
  segment* tail = nullptr;
  int32_t len = 0;  // bytes the chain covers (holes included)
};

// Makes a segment start at address a (0 <= a <= store.size), splitting the
// one that holds it. 0, or -1 when memory is refused (nothing changed).
int jsplit(int32_t a);
// Takes [a, a + n) out of the buffer into c (n > 0, a + n <= store.size),
// where segments already start at a and at a + n (jsplit). Allocates
// nothing, except one empty segment when the whole buffer goes and the list
// has no empty last segment to keep: -1 (nothing changed) when that is
// refused. The position is left at a.
int jdetach(int32_t a, int32_t n, jchain* c);
// Puts c into the buffer at a, where a segment starts (or at the end). c is
// empty afterwards. Allocates nothing. The position is left at a.
void jsplice(int32_t a, jchain* c);
// Frees a chain's segments and blocks.
void jfree(jchain* c);
// c2 behind c1; c2 is empty afterwards.
void jappend(jchain* c1, jchain* c2);
// Memory a chain holds: its records and its blocks (in whole paragraphs).
int64_t jmem(const jchain* c);

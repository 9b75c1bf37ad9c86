/*
 * Allocates, frees and links segment records and the memory blocks they own. The link functions
 * change only next and prev: start, store.cur and the offsets are left for the caller to put
 * right.
 */
#include "editor/buffer/seg.h"

#include <cstring>

#include "winkit/winkit.h"

segment* segnew(int16_t kind) {
  auto* s = static_cast<segment*>(mem_alloc(sizeof(segment)));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof *s);
  s->kind = kind;
  s->block = SEG_NOBLOCK;
  s->file = -1;
  return s;
}

void segfree(segment* s) {
  if (!s) return;
  if (s->block != SEG_NOBLOCK) blkfree(s->block);
  mem_free(s, sizeof(segment));
}

uint32_t blkalloc(int32_t n) {
  uint32_t seg = SEG_NOBLOCK, largest = 0;
  uint32_t paras = (static_cast<uint32_t>(n) + 15) / 16;
  // Sizes round up to 16-byte paragraphs: 17 bytes take two, and an empty block still takes one.
  if (paras == 0) paras = 1;
  if (mem_dosalloc(paras, &seg, &largest) != 0 || seg == SEG_NOBLOCK) return SEG_NOBLOCK;
  if (n > 0) std::memset(mem_segptr(seg), store.fill_byte & 0xFF, static_cast<size_t>(n));
  return seg;
}

int32_t blkroom(int32_t n) {
  const int32_t paras = (n + 15) / 16;
  // This must round as blkalloc does, or room would misstate the block: 17 gives 32, 0 gives 16.
  return (paras > 0 ? paras : 1) * 16;
}

void blkfree(uint32_t block) {
  if (block != SEG_NOBLOCK) mem_dosfree(block);
}

uint8_t* blkptr(uint32_t block) { return mem_segptr(block); }

void linkafter(segment* s, segment* n) {
  n->prev = s;
  n->next = s->next;
  if (s->next) s->next->prev = n;
  s->next = n;
}

void linkbefore(segment* s, segment* n) {
  n->next = s;
  n->prev = s->prev;
  if (s->prev) s->prev->next = n;
  s->prev = n;
}

void unlink(segment* s) {
  if (s->prev) s->prev->next = s->next;
  if (s->next) s->next->prev = s->prev;
  // Both links are cleared, so a caller walking the list must save the neighbour first.
  s->next = s->prev = nullptr;
}

segment* firstseg() {
  segment* s = store.cur;
  if (!s) return nullptr;
  while (s->prev) s = s->prev;
  return s;
}

/*
 * Hands out the buffer's bytes as runs, each inside one segment, and makes the bulk inserts, fills
 * and deletes. A walk begins at run_from, each run_next describes a piece, and run_read or
 * run_bytes gets at its bytes. The changes pass their byte through the shared store.fill_byte,
 * which goes back to 0xFF afterwards.
 */
#include "editor/buffer/runs.h"

#include <cstring>

#include "editor/buffer/journal.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "winkit/winkit.h"

int seg_copy(const segment* s, int32_t off, uint8_t* dst, int32_t n) {
  if (n <= 0) return 0;
  if (s->kind == SEG_MEM) {
    std::memcpy(dst, blkptr(s->block) + off, static_cast<size_t>(n));
    return 0;
  }
  if (s->kind != SEG_FILE) {
    std::memset(dst, store.fill_byte & 0xFF, static_cast<size_t>(n));
    return 0;
  }
  int64_t pos = static_cast<int64_t>(s->filepos) + off;
  uint32_t done = 0;
  int r = 0;
  if (fil_seek(s->file, 0, &pos) != 0) r = SEGCOPY_SEEK;
  else if (fil_read(s->file, dst, static_cast<uint32_t>(n), &done) != 0 ||
           done != static_cast<uint32_t>(n))
    r = SEGCOPY_READ;
  // A failed seek leaves done at 0, so all of dst is filled; a read of 3 out of 8 bytes keeps the
  // 3 and fills 5. The caller gets defined bytes along with the error.
  if (done < static_cast<uint32_t>(n))
    std::memset(dst + done, store.fill_byte & 0xFF, static_cast<size_t>(n - done));
  return r;
}

runwalk run_from(int32_t a) {
  runwalk w;
  if (!store.cur) return w;
  posdat(a);
  w.next = store.cur;
  w.next_off = store.cur_off;
  return w;
}

// Moves on past the ends of segments (the empty ones too), setting the
// start of each segment reached.
static void skipdone(runwalk* w) {
  while (w->next && w->next_off >= w->next->length) {
    segment* s = w->next;
    if (s->next) s->next->start = s->start + s->length;
    w->next = s->next;
    w->next_off = 0;
  }
}

int run_peek(runwalk* w) {
  skipdone(w);
  return w->next ? w->next->kind : 0;
}

// A run stops at its segment's end or at max: with length 10, next_off 6 and max 3 it gives 3
// bytes, then 1. Returns 0 at the end of the list or when max is not positive.
int run_next(runwalk* w, int32_t max) {
  skipdone(w);
  segment* s = w->next;
  if (!s || max <= 0) return 0;
  const int32_t left = s->length - w->next_off;
  w->seg = s;
  w->off = w->next_off;
  w->addr = s->start + w->next_off;
  w->len = left < max ? left : max;
  w->kind = s->kind;
  w->next_off += w->len;
  skipdone(w);
  return 1;
}

int run_read(const runwalk* w, uint8_t* dst) { return seg_copy(w->seg, w->off, dst, w->len); }

// Null for file and unset runs, whose bytes must be fetched with run_read.
const uint8_t* run_bytes(const runwalk* w) {
  return w->kind == SEG_MEM ? blkptr(w->seg->block) + w->off : nullptr;
}

static int insrun(int32_t a, uint16_t n, uint16_t b) {
  posdat(a);
  store.fill_byte = b;
  int r = insdat(store.cur, store.cur_off, n, 1);
  store.fill_byte = 0xFF;
  return r;
}

// The undo journal takes the bytes a change replaces (jrn_cut); without it
// they are deleted.
int buf_insert(int32_t a, uint16_t n, uint16_t b) {
  const int j = jrn_cut(a, 0);
  const int r = insrun(a, n, b);
  if (j == 0) jrn_done();
  return r;
}

int buf_fill(int32_t a, uint16_t n, uint16_t b) {
  // replacedat hands the old bytes to the undo journal.
  store.fill_byte = b;
  int r = replacedat(a, n);
  store.fill_byte = 0xFF;
  // Only a fill that returned 0 marks the buffer modified.
  if (r == 0) setmod();
  return r;
}

int buf_delete(int32_t a, uint16_t n) {
  posdat(a);
  if (a < 0 || store.cur_off >= store.cur->length) return -1;  // at or past the end
  const int j = jrn_cut(a, n);
  if (j == 0) {
    jrn_done();
    return 0;
  }
  // deldat works from store.cur, so the position is set again after the jrn_cut call.
  posdat(a);
  return deldat(store.cur, store.cur_off, n);
}

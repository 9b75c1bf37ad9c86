// Insertion, deletion and replacement: split segments and link in new ones;
// only the tail of a split memory segment is copied. Each takes all the
// memory it needs before it changes anything, so an operation that memory
// recovery cannot help is refused whole.
#include <cstring>

#include "editor/buffer/journal.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"

segment* tailof(const segment* s, int32_t from, int32_t start) {
  segment* t = segnew(s->kind);
  if (!t) return nullptr;
  t->start = start;
  t->length = s->length - from;
  if (s->kind == SEG_MEM) {
    t->block = blkalloc(t->length);
    t->room = blkroom(t->length);
    if (t->block == SEG_NOBLOCK) {
      segfree(t);
      return nullptr;
    }
    std::memcpy(blkptr(t->block), blkptr(s->block) + from, static_cast<size_t>(t->length));
  } else if (s->kind == SEG_FILE) {
    t->file = s->file;
    t->filepos = s->filepos + from;
  }
  return t;
}

// A new segment of n bytes: in memory holding fill_byte, or unset.
static segment* newrun(uint16_t n, int in_memory) {
  segment* nw = segnew(in_memory ? SEG_MEM : SEG_UNSET);
  if (!nw || !in_memory) return nw;
  nw->block = blkalloc(n);
  nw->room = blkroom(n);
  if (nw->block == SEG_NOBLOCK) {
    segfree(nw);
    return nullptr;
  }
  return nw;
}

// Links nw (n bytes) in at offset a of s, with the tail t of s when a lies
// inside s and the hole gap when it lies past its end (both taken already).
static void linkin(segment* s, int32_t a, uint16_t n, segment* nw, segment* t, segment* gap) {
  const int64_t at = static_cast<int64_t>(s->start) + a;
  const int64_t after = a > s->length ? at + n : static_cast<int64_t>(store.size) + n;
  nw->start = static_cast<int32_t>(at);
  nw->length = n;
  if (a == 0) {
    linkbefore(s, nw);
    s->start += n;
  } else if (a < s->length) {
    s->length = a;
    linkafter(s, t);
    linkafter(s, nw);
  } else if (a == s->length) {
    linkafter(s, nw);
  } else {
    gap->start = s->start + s->length;
    gap->length = a - s->length;
    linkafter(s, gap);
    linkafter(gap, nw);
  }
  store.size = static_cast<int32_t>(after);
}

int insdat(segment* s, int32_t a, uint16_t n, int in_memory) {
  if (!s || a < 0 || n == 0) return n == 0 ? 0 : -1;
  const int64_t at = static_cast<int64_t>(s->start) + a;
  const int64_t after = a > s->length ? at + n : static_cast<int64_t>(store.size) + n;
  if (after > STORE_END) return -1;

  segment* nw = newrun(n, in_memory);
  segment* t = nullptr;
  segment* gap = nullptr;
  bool ok = nw != nullptr;
  if (ok && a > 0 && a < s->length) ok = (t = tailof(s, a, static_cast<int32_t>(at) + n)) != nullptr;
  if (ok && a > s->length) ok = (gap = segnew(SEG_UNSET)) != nullptr;
  if (!ok) {
    segfree(nw);
    segfree(t);
    segfree(gap);
    return clean_mem(static_cast<int32_t>(at), n, CLEAN_INSERT, in_memory);
  }
  linkin(s, a, n, nw, t, gap);
  return 0;
}

int deldat(segment* s, int32_t a, uint16_t n) {
  if (!s || a < 0 || a >= s->length) return -1;
  const int32_t d = s->start + a;
  // Where the deletion ends: when inside a segment, its tail needs a record
  // (and a block) of its own, taken before anything goes.
  segment* e = s;
  int64_t eo = a, left = n;
  while (e && eo + left >= e->length) {
    left -= e->length - eo;
    e = left > 0 ? e->next : nullptr;
    eo = 0;
  }
  segment* t = nullptr;
  if (e) {
    t = tailof(e, static_cast<int32_t>(eo + left), d);
    if (!t) return clean_mem(d, n, CLEAN_DELETE, 0);
  }
  int32_t done = 0;
  while (done < n) {
    const int32_t r = n - done;
    if (static_cast<int64_t>(a) + r < s->length) {
      // s is the segment found above: its tail stays.
      s->length = a;
      linkafter(s, t);
      done += r;
      break;
    }
    done += s->length - a;
    s->length = a;
    segment* nx = s->next;
    if (s->length == 0 && s != store.cur) {
      unlink(s);
      segfree(s);
    }
    if (!nx) break;
    s = nx;
    a = 0;
  }
  store.size -= done;
  return 0;
}

int replacedat(int32_t a, uint16_t n) {
  if (!store.cur || a < 0 || n == 0) return n == 0 ? 0 : -1;
  if (static_cast<int64_t>(a) + n > STORE_END) return -1;
  // The new bytes' segment (and the hole before them, when a lies past the
  // end) first; then the old bytes go, to the undo journal (jrn_cut) or
  // deleted, which cuts the list at a, so the new segment goes in there
  // without a split.
  posdat(a);
  const bool past = store.cur_off > store.cur->length;
  segment* nw = newrun(n, 1);
  segment* gap = past && nw ? segnew(SEG_UNSET) : nullptr;
  if (!nw || (past && !gap)) {
    segfree(nw);
    return clean_mem(a, n, CLEAN_REPLACE, 1);
  }
  const int j = jrn_cut(a, n);
  posdat(a);
  if (j != 0 && !past && deldat(store.cur, store.cur_off, n) == STORE_REFUSED) {
    segfree(nw);
    segfree(gap);
    return STORE_REFUSED;
  }
  posdat(a);
  linkin(store.cur, store.cur_off, n, nw, nullptr, gap);
  if (j == 0) jrn_done();
  return 0;
}

int ownbyte(int32_t a, uint16_t b) {
  posdat(a);
  segment* s = store.cur;
  const int32_t o = store.cur_off;
  const bool inside = o < s->length;
  segment* nw = newrun(1, 1);
  segment* t = nullptr;
  segment* gap = nullptr;
  bool ok = nw != nullptr;
  if (ok && inside && o > 0 && o + 1 < s->length) ok = (t = tailof(s, o + 1, a + 1)) != nullptr;
  if (ok && o > s->length) ok = (gap = segnew(SEG_UNSET)) != nullptr;
  if (!ok) {
    segfree(nw);
    segfree(t);
    return clean_mem(a, b, CLEAN_PUT, 0);
  }
  // Nothing can fail from here on.
  jrn_noteput(a, b);
  posdat(a);
  s = store.cur;
  if (!inside) {
    linkin(s, o, 1, nw, nullptr, gap);
    return 0;
  }
  nw->start = a;
  nw->length = 1;
  if (o == 0) {
    // The first byte of s: s starts one byte later.
    linkbefore(s, nw);
    s->start = a + 1;
    s->length--;
    if (s->kind == SEG_FILE) s->filepos++;
    store.cur = nw;
    store.cur_off = 0;
    if (s->length == 0 && s->next) {
      unlink(s);
      segfree(s);
    } else if (s->length == 0) {
      // The buffer's empty last segment, as ever.
      s->kind = SEG_UNSET;
      s->file = -1;
    }
  } else {
    // s keeps its bytes before a, the tail those after it.
    s->length = o;
    if (t) linkafter(s, t);
    linkafter(s, nw);
  }
  return 0;
}

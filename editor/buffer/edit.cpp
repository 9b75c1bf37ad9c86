// Insertion and deletion: split segments and link in new ones; only the tail
// of a split memory segment is copied.
#include <cstring>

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

int insdat(segment* s, int32_t a, uint16_t n, int in_memory) {
  if (!s || a < 0 || n == 0) return n == 0 ? 0 : -1;
  const int64_t at = static_cast<int64_t>(s->start) + a;
  const int64_t after = a > s->length ? at + n : static_cast<int64_t>(store.size) + n;
  if (after > STORE_END) return -1;

  segment* nw = segnew(in_memory ? SEG_MEM : SEG_UNSET);
  segment* t = nullptr;
  segment* gap = nullptr;
  bool ok = nw != nullptr;
  if (ok && in_memory) {
    nw->block = blkalloc(n);
    nw->room = blkroom(n);
    ok = nw->block != SEG_NOBLOCK;
  }
  if (ok && a > 0 && a < s->length) ok = (t = tailof(s, a, static_cast<int32_t>(at) + n)) != nullptr;
  if (ok && a > s->length) {
    gap = segnew(SEG_UNSET);
    ok = gap != nullptr;
  }
  if (!ok) {
    segfree(nw);
    segfree(t);
    segfree(gap);
    clean_mem(static_cast<int32_t>(at), n, CLEAN_INSERT, in_memory);
    return 0;
  }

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
  return 0;
}

int deldat(segment* s, int32_t a, uint16_t n) {
  if (!s || a < 0 || a >= s->length) return -1;
  const int32_t d = s->start + a;
  int32_t done = 0;
  while (done < n) {
    const int32_t r = n - done;
    if (static_cast<int64_t>(a) + r < s->length) {
      segment* t = tailof(s, a + r, s->start + a + r);
      if (!t) {
        store.size -= done;
        clean_mem(d, static_cast<uint16_t>(r), CLEAN_DELETE, 0);
        return 0;
      }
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

// Cutting runs of segments out of the buffer's list and putting them back.
#include "editor/buffer/jchain.h"

#include "editor/buffer/seg.h"

int jsplit(int32_t a) {
  if (!store.cur) return -1;
  posdat(a);
  segment* s = store.cur;
  const int32_t off = store.cur_off;
  if (off <= 0 || off >= s->length) return 0;  // a boundary already, or the end
  segment* t = tailof(s, off, a);
  if (!t) return -1;
  s->length = off;
  linkafter(s, t);
  store.cur = t;
  store.cur_off = 0;
  store.cur_addr = a;
  return 0;
}

// The position at a, where a segment starts: that segment current.
static void at(int32_t a) {
  posdat(a);
}

int jdetach(int32_t a, int32_t n, jchain* c) {
  *c = jchain{};
  if (n <= 0) return 0;
  at(a);
  segment* first = store.cur;
  segment* last = first;
  int32_t got = first->length;
  while (got < n && last->next) {
    last = last->next;
    got += last->length;
  }
  segment* before = first->prev;
  segment* after = last->next;
  segment* keep = nullptr;
  if (!before && !after) {
    // The whole buffer goes: the empty buffer is one empty unset segment.
    keep = segnew(SEG_UNSET);
    if (!keep) return -1;
  }
  if (before) before->next = after;
  if (after) after->prev = before;
  first->prev = nullptr;
  last->next = nullptr;
  c->head = first;
  c->tail = last;
  c->len = got;
  if (keep) {
    keep->start = 0;
    after = keep;
  }
  if (after) {
    after->start = a;
    store.cur = after;
    store.cur_off = 0;
  } else {
    store.cur = before;
    store.cur_off = a - before->start;
  }
  store.cur_addr = a;
  store.size -= got;
  return 0;
}

void jsplice(int32_t a, jchain* c) {
  if (!c->head) return;
  at(a);
  segment* s = store.cur;
  if (store.cur_off == 0) {
    // Before the segment that starts at a (or the empty last one).
    c->head->prev = s->prev;
    if (s->prev) s->prev->next = c->head;
    c->tail->next = s;
    s->prev = c->tail;
  } else {
    // At the end, behind a last segment that holds bytes.
    c->tail->next = s->next;
    if (s->next) s->next->prev = c->tail;
    s->next = c->head;
    c->head->prev = s;
  }
  c->head->start = a;
  store.cur = c->head;
  store.cur_off = 0;
  store.cur_addr = a;
  store.size += c->len;
  *c = jchain{};
}

void jfree(jchain* c) {
  segment* s = c->head;
  while (s) {
    segment* n = s->next;
    segfree(s);
    s = n;
  }
  *c = jchain{};
}

void jappend(jchain* c1, jchain* c2) {
  if (!c2->head) return;
  if (!c1->head) {
    *c1 = *c2;
  } else {
    c1->tail->next = c2->head;
    c2->head->prev = c1->tail;
    c1->tail = c2->tail;
    c1->len += c2->len;
  }
  *c2 = jchain{};
}

int64_t jmem(const jchain* c) {
  int64_t m = 0;
  for (const segment* s = c->head; s; s = s->next) {
    m += static_cast<int64_t>(sizeof(segment));
    if (s->block != SEG_NOBLOCK) m += blkroom(s->room > s->length ? s->room : s->length);
  }
  return m;
}

// Undo and redo: a step's parts taken back from the last, or done again
// from the first.
#include "editor/buffer/recover.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/sink.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/jstate.h"

// The buffer's last segment is an empty one, so that taking ranges out
// never leaves the list without a segment. 0, or -1 when refused.
static int emptylast() {
  posdat(STORE_LAST);
  segment* s = store.cur;
  while (s->next) s = s->next;
  if (s->length == 0) return 0;
  segment* z = segnew(SEG_UNSET);
  if (!z) return -1;
  z->start = s->start + s->length;
  linkafter(s, z);
  return 0;
}

// Memory for a split or an empty segment: the old steps first, then the
// store's own ways (condensing, a spill). 1 when something was freed.
static int relief(int round) {
  if (round == 0) return jrn_relieve();
  if (round == 1) return packdat();
  if (round == 2) return flushdat(0) == 0 ? 1 : 0;
  return 0;
}

int prepare(const int32_t* at, int n, int whole) {
  for (int round = 0;; ++round) {
    bool ok = !whole || emptylast() == 0;
    for (int i = 0; ok && i < n; ++i) ok = jsplit(at[i]) == 0;
    if (ok) return 0;
    while (!relief(round)) {
      if (++round > 2) return -1;
    }
  }
}

bool stepempty(const jstep* s) {
  for (const jpart* p = s->first; p; p = p->next)
    if (p->n > 0) return false;
  return true;
}

namespace {

// Swaps every range of a pieces part with its chain.
int swappieces(jpart* p) {
  auto* v = static_cast<jpiece*>(p->v);
  if (p->n == 0) return 0;
  // Boundaries first (they may need memory), then the swaps (they need none).
  int whole = 0;
  for (int32_t i = 0; i < p->n; ++i)
    if (v[i].lo == 0 && v[i].len == store.size) whole = 1;
  for (int32_t i = p->n - 1; i >= 0; --i) {
    const int32_t at[2] = {v[i].lo + v[i].len, v[i].lo};
    if (prepare(at, 2, whole && i == 0) != 0) return JRN_NOMEM;
  }
  for (int32_t i = p->n - 1; i >= 0; --i) {
    jchain now;
    jdetach(v[i].lo, v[i].len, &now);
    const int32_t oldlen = v[i].old.len;
    jsplice(v[i].lo, &v[i].old);
    v[i].old = now;
    v[i].len = oldlen;
  }
  // A range that changed its length moved every range above it.
  int32_t delta = 0;
  for (int32_t i = 0; i < p->n; ++i) {
    v[i].lo += delta;
    delta += v[i].len - v[i].old.len;
  }
  return 0;
}

// The length of the buffer back to size: what lies behind it goes.
void shorten(int32_t size) {
  if (store.size <= size) return;
  const int32_t at[1] = {size};
  if (prepare(at, 1, size == 0) != 0) return;
  jchain gone;
  jdetach(size, store.size - size, &gone);
  jfree(&gone);
}

void undobytes(jpart* p) {
  auto* v = static_cast<jbyte*>(p->v);
  for (int32_t i = p->n - 1; i >= 0; --i) {
    const jbyte& e = v[i];
    if (e.kind == JB_PAST) {
      shorten(e.size);
      continue;
    }
    posdat(e.addr);
    segment* s = store.cur;
    if (e.kind == JB_UNSET) {
      if (s->kind == SEG_UNSET) continue;
      deldat(s, store.cur_off, 1);
      posdat(e.addr);
      insdat(store.cur, store.cur_off, 1, 0);
    } else if (s->kind == SEG_MEM && store.cur_off < s->length) {
      blkptr(s->block)[store.cur_off] = e.old;
    } else {
      putdat(e.old);
    }
  }
}

void redobytes(jpart* p) {
  const auto* v = static_cast<const jbyte*>(p->v);
  for (int32_t i = 0; i < p->n; ++i) {
    posdat(v[i].addr);
    putdat(v[i].nw);
  }
}

// Where the step's changes begin, and whether one covers the whole buffer.
void where(const jstep* s, jrn_where* w) {
  bool first = true;
  for (const jpart* p = s->first; p; p = p->next) {
    for (int32_t i = 0; i < p->n; ++i) {
      int32_t a;
      if (p->kind == JP_PIECES) {
        const jpiece& q = static_cast<const jpiece*>(p->v)[i];
        a = q.lo;
        if (q.lo == 0 && q.len == store.size) w->whole = 1;
      } else {
        a = static_cast<const jbyte*>(p->v)[i].addr;
      }
      if (first || a < w->addr) w->addr = a;
      first = false;
    }
  }
  w->note = s->note;
}

void setclean(jstep* s) {
  if (s->swaps) {
    const int64_t c = J.clean;
    J.clean = s->other;
    s->other = c;
  }
  const int was = store.modified;
  store.modified = J.pos != J.clean;
  if (store.modified && !was) report_modified();
}

}  // namespace

int jrn_undo(jrn_where* w) {
  if (!J.on || J.open) return JRN_NONE;
  jrn_break();
  jstep* s = J.applied;
  if (!s) return JRN_NONE;
  J.busy = 1;
  J.keep = s;
  int r = 0;
  for (jpart* p = s->last; p && r == 0; p = p->prev) {
    if (p->kind == JP_PIECES) r = swappieces(p);
    else undobytes(p);
  }
  J.keep = nullptr;
  J.busy = 0;
  if (r != 0) return r;
  J.applied = s->prev;
  J.pos--;
  J.moved = s;
  setclean(s);
  if (w) where(s, w);
  return 0;
}

int jrn_redo(jrn_where* w) {
  if (!J.on || J.open) return JRN_NONE;
  jrn_break();
  jstep* s = J.applied ? J.applied->next : J.oldest;
  if (!s) return JRN_NONE;
  J.busy = 1;
  J.keep = s;
  int r = 0;
  for (jpart* p = s->first; p && r == 0; p = p->next) {
    if (p->kind == JP_PIECES) r = swappieces(p);
    else redobytes(p);
  }
  J.keep = nullptr;
  J.busy = 0;
  if (r != 0) return r;
  J.applied = s;
  J.pos++;
  J.moved = s;
  setclean(s);
  if (w) where(s, w);
  return 0;
}

// Recording changes into the open key's step: ranges the store replaces
// (jrn_cut, jrn_done) and bytes it writes one at a time (jrn_noteput).
#include <cstring>

#include "editor/buffer/jstate.h"
#include "editor/buffer/seg.h"
#include "winkit/winkit.h"

namespace {

// The undone steps go: a new change cannot be followed by them.
void dropredo() {
  jstep* s = J.applied ? J.applied->next : J.oldest;
  while (s) {
    jstep* n = s->next;
    unlinkstep(s);
    freestep(s);
    s = n;
  }
  if (J.clean > J.pos) J.clean = -1;
}

// The open key's step, made at its first change.
jstep* recstep() {
  if (J.rec) return J.rec;
  dropredo();
  auto* s = static_cast<jstep*>(jalloc(sizeof(jstep)));
  if (!s) return nullptr;
  std::memset(s, 0, sizeof *s);
  s->prev = J.newest;
  if (J.newest) J.newest->next = s;
  else J.oldest = s;
  J.newest = s;
  J.applied = s;
  J.pos++;
  J.steps++;
  J.rec = s;
  if (J.note) {
    s->note = J.note;
    s->notesize = J.notesize;
    J.note = nullptr;
    J.notesize = 0;
  }
  return s;
}

// The step's last part when it is of this kind, else a new one.
jpart* partof(jstep* s, int kind) {
  if (s->last && s->last->kind == kind) return s->last;
  auto* p = static_cast<jpart*>(jalloc(sizeof(jpart)));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof *p);
  p->kind = kind;
  p->prev = s->last;
  if (s->last) s->last->next = p;
  else s->first = p;
  s->last = p;
  return p;
}

// Room for one more entry.
bool grow(jpart* p) {
  if (p->n < p->cap) return true;
  const size_t es = elemsize(p->kind);
  const int32_t nc = p->cap ? p->cap * 2 : 4;
  void* nv = jalloc(static_cast<size_t>(nc) * es);
  if (!nv) return false;
  if (p->v) {
    std::memcpy(nv, p->v, static_cast<size_t>(p->n) * es);
    mem_free(p->v, static_cast<size_t>(p->cap) * es);
  }
  p->v = nv;
  p->cap = nc;
  return true;
}

// The journal cannot record this change: everything it holds goes, and the
// rest of the key changes the buffer unrecorded.
int giveup() {
  if (!J.rec) {
    // The change still makes a new state, only one without its step.
    if (J.clean > J.pos) J.clean = -1;
    J.pos++;
  }
  jrn_clear();
  J.open = 0;
  live();
  J.dropped = 1;
  return -1;
}

int32_t lower(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t higher(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace

int jrn_takecut(int32_t a, int64_t n) {
  if (!J.on || !J.open || J.busy || J.pending || !store.cur || n < 0) return -1;
  const int32_t size = store.size;
  const int32_t A = lower(a, size);
  int64_t e = static_cast<int64_t>(a) + n;
  const int32_t E = static_cast<int32_t>(e < size ? (e < A ? A : e) : size);
  jstep* s = recstep();
  jpart* p = s ? partof(s, JP_PIECES) : nullptr;
  if (!p || !grow(p)) return giveup();
  auto* v = static_cast<jpiece*>(p->v);

  // The pieces the range meets or touches: i0 .. i1 (none when i0 > i1).
  int32_t i0 = 0, i1 = p->n - 1;
  {
    int32_t lo = 0, hi = p->n;
    while (lo < hi) {
      const int32_t m = (lo + hi) / 2;
      if (v[m].lo + v[m].len < A) lo = m + 1;
      else hi = m;
    }
    i0 = lo;
    i1 = i0 - 1;
    while (i1 + 1 < p->n && v[i1 + 1].lo <= E) ++i1;
  }

  // Segments must start at every edge inside the range.
  {
    int32_t at[64];
    int k = 0;
    bool ok = true;
    at[k++] = E;
    for (int32_t i = i1; i >= i0 && ok; --i) {
      const int32_t edges[2] = {v[i].lo + v[i].len, v[i].lo};
      for (int32_t x : edges) {
        if (x <= A || x >= E) continue;
        if (k == 64) {
          ok = prepare(at, k, 0) == 0;
          k = 0;
        }
        at[k++] = x;
      }
    }
    at[k++] = A;
    if (!ok || prepare(at, k, A == 0 && E == size) != 0) return giveup();
  }

  // From the end of the range back to its start: bytes no piece holds are
  // original and join the new piece's chain; bytes a piece holds are this
  // step's own and go.
  jchain merged;
  int32_t hi = E;
  for (int32_t i = i1; i >= i0; --i) {
    const int32_t pend = v[i].lo + v[i].len;
    jchain c;
    if (hi > pend) {
      jdetach(pend, hi - pend, &c);
      jappend(&c, &merged);
      merged = c;
    }
    const int32_t ilo = higher(v[i].lo, A), ihi = lower(pend, hi);
    if (ihi > ilo) {
      jdetach(ilo, ihi - ilo, &c);
      jfree(&c);
    }
    jchain old = v[i].old;
    v[i].old = jchain{};
    jappend(&old, &merged);
    merged = old;
    hi = ilo;
  }
  if (hi > A) {
    jchain c;
    jdetach(A, hi - A, &c);
    jappend(&c, &merged);
    merged = c;
  }

  jpiece np;
  const int32_t ulo = i0 <= i1 ? lower(A, v[i0].lo) : A;
  const int32_t uhi = i0 <= i1 ? higher(E, v[i1].lo + v[i1].len) : E;
  np.lo = ulo;
  np.len = (uhi - ulo) - (E - A);
  np.old = merged;
  const int32_t k = i1 - i0 + 1;
  if (k == 0) {
    std::memmove(&v[i0 + 1], &v[i0], static_cast<size_t>(p->n - i0) * sizeof(jpiece));
    p->n++;
  } else if (k > 1) {
    std::memmove(&v[i0 + 1], &v[i1 + 1], static_cast<size_t>(p->n - i1 - 1) * sizeof(jpiece));
    p->n -= k - 1;
  }
  v[i0] = np;
  J.pending = 1;
  J.pend_part = p;
  J.pend_idx = i0;
  J.pend_lold = E - A;
  J.pend_cut = store.size;
  posdat(a < 0 ? 0 : a);
  return 0;
}

void jrn_done() {
  if (!J.pending) return;
  J.pending = 0;
  jpart* p = J.pend_part;
  auto* v = static_cast<jpiece*>(p->v);
  const int32_t lnew = store.size - J.pend_cut;
  v[J.pend_idx].len += lnew;
  for (int32_t i = J.pend_idx + 1; i < p->n; ++i) v[i].lo += lnew - J.pend_lold;
  if (v[J.pend_idx].len == 0 && v[J.pend_idx].old.len == 0) {
    jfree(&v[J.pend_idx].old);
    std::memmove(&v[J.pend_idx], &v[J.pend_idx + 1],
                 static_cast<size_t>(p->n - J.pend_idx - 1) * sizeof(jpiece));
    p->n--;
  }
}

void jrn_noteputb(int32_t a, uint16_t b) {
  if (!J.on || !J.open || J.busy || J.pending || !store.cur) return;
  if (a < 0 || a > STORE_LAST) return;
  jbyte e{a, store.size, 0, static_cast<uint8_t>(b), JB_PAST};
  if (a < store.size) {
    posdat(a);
    const segment* s = store.cur;
    if (s->kind == SEG_UNSET) {
      e.kind = JB_UNSET;
    } else {
      e.kind = JB_DATA;
      e.old = static_cast<uint8_t>(getdat());
      // putdat leaves an unmodified buffer alone when the byte is the same.
      if (!store.modified && s->kind == SEG_MEM && e.old == e.nw) return;
    }
  }
  jstep* s = recstep();
  jpart* p = s ? partof(s, JP_BYTES) : nullptr;
  if (!p) {
    giveup();
    return;
  }
  auto* v = static_cast<jbyte*>(p->v);
  if (p->n > 0 && v[p->n - 1].addr == a) {
    v[p->n - 1].nw = e.nw;
    return;
  }
  if (!grow(p)) {
    giveup();
    return;
  }
  static_cast<jbyte*>(p->v)[p->n++] = e;
}

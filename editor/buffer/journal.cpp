// The undo journal's history: steps done and undone, the clean point, and
// giving up old steps when memory runs short.
#include "editor/buffer/journal.h"

#include <cstring>

#include "editor/buffer/jstate.h"
#include "winkit/winkit.h"

// Steps form one list from oldest to newest. J.applied is the last step done, null when every step
// kept is undone; the steps after it are the undone ones.
jstate J;
int jrn_live = 0;

// The flag the store's hooks test first.
void live() { jrn_live = J.on && J.open; }

namespace {

// Sizes handed to mem_free come from cap, the room allocated, not from n, the entries in use; only
// those n entries have chains to free.
void freepart(jpart* p) {
  if (p->kind == JP_PIECES) {
    auto* v = static_cast<jpiece*>(p->v);
    for (int32_t i = 0; i < p->n; ++i) jfree(&v[i].old);
  }
  if (p->v) mem_free(p->v, static_cast<size_t>(p->cap) * elemsize(p->kind));
  mem_free(p, sizeof(jpart));
}

}  // namespace

size_t elemsize(int kind) { return kind == JP_PIECES ? sizeof(jpiece) : sizeof(jbyte); }

// Adds up records, spare room, note and held chains, which freestep gives back together;
// jrn_relieve measures its progress by this sum.
int64_t stepmem(const jstep* s) {
  int64_t m = sizeof(jstep) + static_cast<int64_t>(s->notesize);
  for (const jpart* p = s->first; p; p = p->next) {
    m += sizeof(jpart) + static_cast<int64_t>(p->cap) * static_cast<int64_t>(elemsize(p->kind));
    if (p->kind == JP_PIECES) {
      const auto* v = static_cast<const jpiece*>(p->v);
      for (int32_t i = 0; i < p->n; ++i) m += jmem(&v[i].old);
    }
  }
  return m;
}

void freestep(jstep* s) {
  jpart* p = s->first;
  while (p) {
    jpart* n = p->next;
    freepart(p);
    p = n;
  }
  if (s->note) mem_free(s->note, s->notesize);
  mem_free(s, sizeof(jstep));
}

// Clears moved and fresh, which would dangle, but not applied, rec or keep: a caller removing the
// applied step must move J.applied first, as jrn_end and jrn_relieve do.
void unlinkstep(jstep* s) {
  if (J.moved == s) J.moved = nullptr;
  if (J.fresh == s) J.fresh = nullptr;
  if (s->prev) s->prev->next = s->next;
  else J.oldest = s->next;
  if (s->next) s->next->prev = s->prev;
  else J.newest = s->prev;
  s->next = s->prev = nullptr;
  J.steps--;
}

// Ends because each successful jrn_relieve frees at least one step; null comes back only when no
// step can be given up.
void* jalloc(size_t n) {
  void* p = mem_alloc(n);
  while (!p && jrn_relieve()) p = mem_alloc(n);
  return p;
}

// The size counts the closing zero, so "abc" gives 4. Without memory the result is null and the
// size 0.
char* copytext(const char* text, size_t* size) {
  const size_t n = std::strlen(text) + 1;
  auto* p = static_cast<char*>(jalloc(n));
  if (p) std::memcpy(p, text, n);
  *size = p ? n : 0;
  return p;
}

void jrn_enable(int on) {
  J.on = on;
  live();
  if (on) jrn_sync();
}

int jrn_on() { return J.on; }

void jrn_clear() {
  jstep* s = J.oldest;
  while (s) {
    jstep* n = s->next;
    freestep(s);
    s = n;
  }
  J.oldest = J.newest = J.applied = J.rec = J.keep = J.moved = J.fresh = nullptr;
  J.steps = 0;
  J.typing = 0;
  J.pending = 0;
  if (J.note) mem_free(J.note, J.notesize);
  J.note = nullptr;
  J.notesize = 0;
}

void jrn_reset() {
  // Must come before J is overwritten, or the pointers to the steps would be lost.
  jrn_clear();
  J = jstate{};
  live();
}

void jrn_begin(int kind) {
  if (!J.on) return;
  if (!J.open) {
    J.open = 1;
    J.rec = nullptr;
    J.fresh = nullptr;
  }
  J.openkind = kind;
  live();
  // Typing goes on in the last step only when nothing is undone after it; otherwise J.rec stays
  // null.
  if (kind == JRN_TYPE && !J.rec && J.typing && J.applied && J.applied == J.newest &&
      J.applied->typing)
    J.rec = J.applied;
}

void jrn_end() {
  if (!J.on) return;
  if (J.rec && J.rec->typing == 0 && stepempty(J.rec)) {
    // Recorded, but nothing changed after all (a range of no bytes).
    jstep* s = J.rec;
    J.applied = s->prev;
    J.pos--;
    unlinkstep(s);
    freestep(s);
    J.rec = nullptr;
  }
  // Tested before typing is set below, so a typed run's first key makes its step fresh and later
  // keys, which find typing set, do not.
  if (J.rec && J.rec != J.fresh && !J.rec->typing) J.fresh = J.rec;
  if (J.openkind != JRN_TYPE) {
    jrn_break();
  } else if (J.rec) {
    J.typing = 1;
    J.rec->typing = 1;
  }
  if (J.note) mem_free(J.note, J.notesize);
  J.note = nullptr;
  J.notesize = 0;
  J.open = 0;
  J.rec = nullptr;
  live();
}

void jrn_break() {
  J.typing = 0;
  if (J.applied) J.applied->typing = 0;
}

int jrn_busy() { return J.busy; }

void jrn_note(const char* text) {
  if (!J.on || !J.open) return;
  char** slot = J.rec ? &J.rec->note : &J.note;
  size_t* size = J.rec ? &J.rec->notesize : &J.notesize;
  if (*slot) mem_free(*slot, *size);
  *slot = copytext(text, size);
}

void jrn_renote(const char* text) {
  jstep* s = J.moved;
  if (!s) return;
  if (s->note) mem_free(s->note, s->notesize);
  s->note = text ? copytext(text, &s->notesize) : nullptr;
  if (!s->note) s->notesize = 0;
}

void jrn_sync() {
  if (!J.on) return;
  if (!store.modified) {
    // With clean 3 and pos 5, the fresh step keeps 3 in other and clean becomes 5.
    if (J.clean != J.pos && J.fresh && J.fresh == J.applied) {
      // The key's own step (a load) made the buffer unmodified.
      J.fresh->swaps = 1;
      J.fresh->other = J.clean;
    }
    J.clean = J.pos;
  } else if (J.clean == J.pos) {
    J.clean = -1;
  }
  J.fresh = nullptr;
}

int64_t jrn_pos() { return J.pos; }
int64_t jrn_clean() { return J.clean; }
int jrn_steps() { return J.steps; }

int jrn_undoable() {
  int n = 0;
  for (const jstep* s = J.applied; s; s = s->prev) ++n;
  return n;
}

int jrn_redoable() { return J.steps - jrn_undoable(); }

int jrn_relieve() {
  if (!J.oldest) return 0;
  // Fixed before anything goes: with 1000 bytes held in steps of 300, the target is 500 and two
  // steps are freed.
  const int64_t target = jrn_memory() / 2;
  int64_t freed = 0;
  int any = 0;
  while (!any || freed < target) {
    jstep* s = nullptr;
    if (J.applied && J.oldest != J.rec && J.oldest != J.keep) {
      s = J.oldest;  // the oldest step done
      if (J.applied == s) J.applied = nullptr;
    } else if (J.newest && J.newest != J.applied && J.newest != J.rec && J.newest != J.keep) {
      // Undone steps go from the far end, so those left can still be redone in order. A clean
      // point ahead of the present position may lie beyond the cut, so it is given up.
      s = J.newest;  // the newest undone one
      if (J.clean > J.pos) J.clean = -1;
    }
    if (!s) break;
    freed += stepmem(s);
    unlinkstep(s);
    freestep(s);
    any = 1;
  }
  if (any) J.dropped = 1;
  return any;
}

int jrn_dropped() {
  const int d = J.dropped;
  J.dropped = 0;
  return d;
}

int64_t jrn_memory() {
  int64_t m = 0;
  for (const jstep* s = J.oldest; s; s = s->next) m += stepmem(s);
  return m;
}

void jrn_visit(void (*fn)(segment* s, void* arg), void* arg) {
  for (jstep* s = J.oldest; s; s = s->next)
    for (jpart* p = s->first; p; p = p->next) {
      // Other parts hold single bytes, not segments; unset segments are passed over below as they
      // have no data.
      if (p->kind != JP_PIECES) continue;
      auto* v = static_cast<jpiece*>(p->v);
      for (int32_t i = 0; i < p->n; ++i)
        for (segment* g = v[i].old.head; g; g = g->next)
          if (g->kind == SEG_MEM || g->kind == SEG_FILE) fn(g, arg);
    }
}

int jrn_holdsfile() {
  int any = 0;
  // The lambda captures nothing, as a plain function pointer requires, so the result travels
  // through arg.
  jrn_visit([](segment* s, void* arg) { if (s->kind == SEG_FILE) *static_cast<int*>(arg) = 1; },
            &any);
  return any;
}

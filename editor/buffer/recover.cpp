// Memory recovery: condense the segment list; when that frees nothing, spill.
#include "editor/buffer/recover.h"

#include <cstdio>
#include <cstring>

#include "editor/buffer/journal.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"

// Frees memory for the buffer in two stages. packdat merges small neighbouring segments and drops
// empty ones; where that is not enough, flushdat moves the data into the checkpoint file.
// clean_mem climbs these stages through store.spill_level, which stays set while the interrupted
// edit is done again. relieve takes the same stages by round number, and refuses while spill_level
// shows that clean_mem is at work.
enum { PACK_MAXJOIN = 0xFFFE, PACK_MAXMEM = 4096 };

// Joins t into s when their kinds allow it; true when joined.
static bool join(segment* s, segment* t) {
  if (s->kind != t->kind) return false;
  const int64_t len = static_cast<int64_t>(s->length) + t->length;
  if (s->kind == SEG_MEM) {
    if (len >= PACK_MAXJOIN || len > PACK_MAXMEM) return false;
    // The joined block is obtained before the old one is freed, so a refusal leaves both segments
    // whole. 3000 and 1096 bytes just meet the 4096 limit.
    uint32_t b = blkalloc(static_cast<int32_t>(len));
    if (b == SEG_NOBLOCK) return false;
    std::memcpy(blkptr(b), blkptr(s->block), static_cast<size_t>(s->length));
    std::memcpy(blkptr(b) + s->length, blkptr(t->block), static_cast<size_t>(t->length));
    blkfree(s->block);
    s->block = b;
    s->room = blkroom(static_cast<int32_t>(len));
  } else if (s->kind == SEG_FILE) {
    // The bytes must also be neighbours in the file: 50 bytes at filepos 100 join only a segment
    // at 150.
    if (len >= PACK_MAXJOIN || t->file != s->file ||
        t->filepos != s->filepos + s->length)
      return false;
  }
  // Unset segments carry no bytes and join whatever their length.
  s->length = static_cast<int32_t>(len);
  return true;
}

int packdat() {
  if (!store.cur) return 0;
  int any = 0;
  for (;;) {
    int changed = 0;
    posdat(0);
    segment* s = firstseg();
    while (s->next) {
      segment* t = s->next;
      // The current segment stays even when empty, as store.cur must not point to a freed record.
      if (s->length == 0 && s != store.cur) {
        t->start = s->start;
        unlink(s);
        segfree(s);
        changed = 1;
        s = t;
        continue;
      }
      if (join(s, t)) {
        unlink(t);
        if (t == store.cur) {
          store.cur = s;
          store.cur_off = store.cur_addr - s->start;
        }
        segfree(t);
        changed = 1;
        // s stays in place to take in its next neighbour too: three memory segments of 1000 bytes
        // become 2000, then 3000, in one pass.
        continue;
      }
      t->start = s->start + s->length;
      s = t;
    }
    if (!changed) break;
    any = 1;
  }
  return any;
}

// No memory even after a spill: the operation is refused, saying why the
// spill could not help when it was given up.
static int refuse() {
  char text[96];
  if (store.spillerr[0])
    std::snprintf(text, sizeof text, "clean_mem(2):  not enough memory, refused (spill: %s)",
                  store.spillerr);
  else
    std::snprintf(text, sizeof text, "clean_mem(2):  not enough memory, refused");
  message(MSG_ERROR, text);
  store.refusals++;
  return STORE_REFUSED;
}

static void hasblock(segment* s, void* any) {
  if (s->kind == SEG_MEM) *static_cast<bool*>(any) = true;
}

// A spill frees the memory blocks (the buffer's and the undo journal's);
// when there are none (all the data is in the checkpoint already) it could
// free nothing and is not made.
static void spill(int quiet) {
  bool any = false;
  for (segment* s = firstseg(); s && !any; s = s->next) hasblock(s, &any);
  if (!any) jrn_visit(hasblock, &any);
  if (any) flushdat(quiet);
  else store.spillerr[0] = 0;
}

// The interrupted operation again, at addr.
static int again(int32_t addr, uint16_t x, int op, int in_memory) {
  posdat(addr);
  switch (op) {
    case CLEAN_PUT: return putdat(x);
    case CLEAN_INSERT: return insdat(store.cur, store.cur_off, x, in_memory);
    case CLEAN_DELETE: return deldat(store.cur, store.cur_off, x);
    case CLEAN_REPLACE: return replacedat(addr, x);
    default: return 0;
  }
}

// Condense, then give up the undo journal's oldest steps; if that frees
// nothing, spill; if memory runs out again after that, spill; if it runs
// out after a spill, the journal's old steps go, and after that the
// operation is refused. A failure inside the retried operation comes back
// here one level up.
int clean_mem(int32_t addr, uint16_t x, int op, int in_memory) {
  if (store.spill_level >= 2) return jrn_relieve() ? again(addr, x, op, in_memory) : refuse();
  report_busy("Condensing in-memory edit structure, please standby ...");
  store.spill_level++;
  if (store.spill_level == 1) {
    if (!packdat() && !jrn_relieve()) {
      store.spill_level = 2;
      spill(0);
    }
  } else {
    spill(1);
  }
  const int r = again(addr, x, op, in_memory);
  store.spill_level = 0;
  // A refusal keeps its message on the line.
  if (r != STORE_REFUSED) report_busy(" ");
  return r;
}

int relieve(int round) {
  // Never from inside the store's own recovery, nor without a buffer.
  if (!store.cur || store.spill_level != 0) return 0;
  if (round == 1) {
    report_busy("Condensing in-memory edit structure, please standby ...");
    packdat();
    report_busy(" ");
    return 1;
  }
  // Then the undo journal's oldest steps, then a spill.
  static int dropped = 0;
  if (round == 2) {
    dropped = jrn_relieve();
    if (dropped) return 1;
  }
  if (round == 2 || (round == 3 && dropped)) return flushdat(0) == 0 ? 1 : 0;
  return 0;
}

// The spill: every data byte goes to a new spill file, which then replaces
// the run's checkpoint as the file behind all data segments.
#include "editor/buffer/spill.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/buffer/ckpfile.h"
#include "editor/buffer/journal.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

enum { SPILL_PIECE = 4096, SPILL_BATCH = 1 << 20 };

// How one attempt in one place ended.
enum { SPILL_DONE, SPILL_NOROOM, SPILL_FAILED };

// The new checkpoint is written in batches of up to 1 MiB. Nothing in the
// segment list changes while it is written: only a complete file takes
// over, so a failed write or read leaves the old checkpoint and every
// segment as they were.
struct spillw {
  int h = -1;
  std::vector<uint8_t> buf;
  uint32_t used = 0;
  char err[40] = "";   // the first failure; "" while all went well
  const char* on = ""; // the file it was on: "TMP" or "CKP"
};

static void flushw(spillw& w) {
  if (w.used == 0 || w.err[0]) {
    w.used = 0;
    return;
  }
  uint32_t done = 0;
  const int rc = fil_write(w.h, w.buf.data(), w.used, &done);
  if (rc != 0) std::snprintf(w.err, sizeof w.err, "write error %d", rc);
  else if (done != w.used) std::snprintf(w.err, sizeof w.err, "short write");
  w.on = "TMP";
  w.used = 0;
}

// Room for n more bytes in the batch.
static uint8_t* room(spillw& w, uint32_t n) {
  if (w.used + n > w.buf.size()) flushw(w);
  if (n > w.buf.size()) w.buf.resize(n);
  uint8_t* p = w.buf.data() + w.used;
  w.used += n;
  return p;
}

// The buffer's runs in address order, in pieces of up to 4096 bytes; unset
// runs take no room. A piece of the old checkpoint that cannot be read
// gives the spill up: its bytes exist nowhere else.
static void readerr(spillw& w, int e) {
  std::snprintf(w.err, sizeof w.err, "%s", e == SEGCOPY_SEEK ? "seek error" : "read error");
  w.on = "CKP";
}

static void spillruns(spillw& w) {
  runwalk rw = run_from(0);
  while (!w.err[0] && run_next(&rw, SPILL_PIECE)) {
    if (rw.kind == SEG_UNSET) continue;
    uint8_t* dst = room(w, static_cast<uint32_t>(rw.len));
    const int e = run_read(&rw, dst);
    if (e != 0) readerr(w, e);
  }
}

// The bytes the undo journal holds go behind the buffer's, segment by
// segment in the journal's own order.
static void spilljrn(segment* s, void* arg) {
  auto& w = *static_cast<spillw*>(arg);
  for (int32_t off = 0; off < s->length && !w.err[0]; off += SPILL_PIECE) {
    const int32_t n = s->length - off < SPILL_PIECE ? s->length - off : SPILL_PIECE;
    uint8_t* dst = room(w, static_cast<uint32_t>(n));
    const int e = seg_copy(s, off, dst, n);
    if (e != 0) readerr(w, e);
  }
}

struct movectx {
  int h;
  int32_t p;
};

static void movejrn(segment* s, void* arg) {
  auto& m = *static_cast<movectx*>(arg);
  if (s->kind == SEG_MEM) {
    blkfree(s->block);
    s->block = SEG_NOBLOCK;
    s->room = 0;
    s->kind = SEG_FILE;
  }
  s->file = static_cast<int16_t>(m.h);
  s->filepos = m.p;
  m.p += s->length;
}

// Every data segment moves into the new checkpoint at the position the walk
// gave it; memory blocks are freed.
static void takeover(int h) {
  int32_t p = 0;
  for (segment* s = firstseg(); s; s = s->next) {
    if (s->kind != SEG_MEM && s->kind != SEG_FILE) continue;
    if (s->kind == SEG_MEM) {
      blkfree(s->block);
      s->block = SEG_NOBLOCK;
      s->room = 0;
      s->kind = SEG_FILE;
    }
    s->file = static_cast<int16_t>(h);
    s->filepos = p;
    p += s->length;
  }
  movectx m{h, p};
  jrn_visit(movejrn, &m);
}

// One attempt in one place. SPILL_NOROOM when the place cannot take the
// file (it cannot be made there, or its file system is full), so the next
// place may; SPILL_FAILED when trying elsewhere cannot help.
static int spillto(int place, char* why, size_t size) {
  spillfile f;
  if (spill_open(place, &f) != 0) {
    std::snprintf(why, size, "unable to open TMP file");
    std::snprintf(store.spillerr, sizeof store.spillerr, "no TMP file");
    return SPILL_NOROOM;
  }
  spillw w;
  w.h = f.h;
  w.buf.resize(SPILL_BATCH);
  spillruns(w);   // the walk brings every start up to date
  jrn_visit(spilljrn, &w);
  flushw(w);
  if (w.err[0]) {
    // A short write with less than a piece left: the file system is full.
    // Its free space, not the current directory's; unknown counts as none.
    const bool full = w.on[0] == 'T' && fil_handlefree(f.h) < SPILL_PIECE;
    spill_drop(&f);
    if (full) std::snprintf(w.err, sizeof w.err, "disk full");
    std::snprintf(store.spillerr, sizeof store.spillerr, "%s", w.err);
    std::snprintf(why, size, "%s on %s file", w.err, w.on);
    return full ? SPILL_NOROOM : SPILL_FAILED;
  }
  closein();
  const int h = f.h;
  if (spill_commit(&f) != 0) {
    std::snprintf(why, size, "unable to rename TMP file to CKP file");
    std::snprintf(store.spillerr, sizeof store.spillerr, "rename failed");
    return SPILL_FAILED;
  }
  takeover(h);
  return SPILL_DONE;
}

int flushdat(int quiet) {
  if (!store.cur) return 0;
  if (!quiet) report_busy("Creating spill file, please standby...");
  store.spillerr[0] = 0;
  char why[64] = "";
  int r = SPILL_NOROOM;
  for (int place = store.ckpplace; place < CKP_PLACES && r == SPILL_NOROOM; place++)
    r = spillto(place, why, sizeof why);
  if (r != SPILL_DONE) {
    char text[96];
    std::snprintf(text, sizeof text, "flushdat:  %s, spill given up", why);
    message(MSG_ERROR, text);
    return -1;
  }
  store.spillerr[0] = 0;
  packdat();
  if (!quiet) report_busy(" ");
  return 0;
}

void closeckp() { ckp_close(); }

void set_loadin(FILE* f) {
  store.loadin = f;
  store.in_open = f != nullptr;
}

void set_inclose(void (*fn)()) { store.inclose = fn; }

void closein() {
  if (store.inclose) store.inclose();
  if (store.in_open && !store.loading) {
    if (store.loadin) std::fclose(store.loadin);
    store.loadin = nullptr;
    store.in_open = 0;
  }
}

void delckp() {
  closein();
  ckp_delete();
  dropdir();
}

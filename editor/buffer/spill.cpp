// The spill: every data byte goes to a new rom-pad.TMP, which then replaces
// rom-pad.CKP as the checkpoint file behind all data segments.
#include "editor/buffer/spill.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/buffer/journal.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

enum { SPILL_PIECE = 4096, SPILL_BATCH = 1 << 20 };

// The new checkpoint is written to rom-pad.TMP in batches of up to 1 MiB.
// Nothing in the segment list changes while it is written: only a complete
// file takes over, so a failed write leaves the old checkpoint and every
// segment as they were.
struct spillw {
  int h = -1;
  std::vector<uint8_t> buf;
  uint32_t used = 0;
  char err[40] = "";  // the first write that failed; "" while all went well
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
// runs take no room. A piece of the old checkpoint that cannot be read is
// written as fill bytes, so every later file position stays right.
static void spillruns(spillw& w) {
  runwalk rw = run_from(0);
  while (!w.err[0] && run_next(&rw, SPILL_PIECE)) {
    if (rw.kind == SEG_UNSET) continue;
    uint8_t* dst = room(w, static_cast<uint32_t>(rw.len));
    const int e = run_read(&rw, dst);
    if (e == 0) continue;
    message(MSG_ERROR, e == SEGCOPY_SEEK ? "flushdat:  seek error" : "flushdat:  read error");
    std::memset(dst, store.fill_byte & 0xFF, static_cast<size_t>(rw.len));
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
    if (e == 0) continue;
    message(MSG_ERROR, e == SEGCOPY_SEEK ? "flushdat:  seek error" : "flushdat:  read error");
    std::memset(dst, store.fill_byte & 0xFF, static_cast<size_t>(n));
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

// The spill could not write rom-pad.TMP: the incomplete file goes, the old
// checkpoint and the segments stay. A full disk ends the program as ever.
static void giveup(spillw& w) {
  // The file system the spill file is on, which need not be the current
  // directory's; free space that cannot be read counts as none.
  const bool full = fil_handlefree(w.h) < SPILL_PIECE;
  fil_close(w.h);
  std::remove(tmppath());
  if (full) {
    message(MSG_ERROR, "flushdat:  disk full, exiting!");
    store_fatal();
  }
  std::snprintf(store.spillerr, sizeof store.spillerr, "%s", w.err);
  char text[96];
  std::snprintf(text, sizeof text, "flushdat:  %s on TMP file, spill given up", w.err);
  message(MSG_ERROR, text);
}

// rom-pad.TMP is complete: it becomes rom-pad.CKP, and every data segment
// moves into it at the position the walk gave it.
static void takeover(int h) {
  closein();
  closeckp();
  std::remove(ckppath());
  if (fil_rename(tmppath(), ckppath()) != 0) {
    fil_close(h);
    message(MSG_ERROR, "flushdat:  unable to rename TMP file to CKP file");
    store_fatal();
  }
  store.ckp = h;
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

int flushdat(int quiet) {
  if (!store.cur) return 0;
  if (!quiet) report_busy("Creating spill file, please standby...");
  store.spillerr[0] = 0;
  int h = -1;
  const int rc = fil_createnew(tmppath(), &h);
  if (rc != 0 || h < 0) {
    if (rc == FIL_EEXIST)
      message(MSG_ERROR, "flushdat:  rom-pad.TMP is a link or not a plain file, left alone");
    message(MSG_ERROR, "flushdat:  unable to open TMP file, exiting!");
    store_fatal();
  }
  spillw w;
  w.h = h;
  w.buf.resize(SPILL_BATCH);
  spillruns(w);   // the walk brings every start up to date
  jrn_visit(spilljrn, &w);
  flushw(w);
  if (w.err[0]) {
    giveup(w);
    return -1;
  }
  // The open handle goes on as the checkpoint's, so no other file can be
  // put in its place between the rename and a new open.
  takeover(h);
  packdat();
  if (!quiet) report_busy(" ");
  return 0;
}

void closeckp() {
  if (store.ckp != -1) {
    fil_close(store.ckp);
    store.ckp = -1;
  }
}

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
  closeckp();
  std::remove(ckppath());
  dropdir();
}

void store_fatal() {
  closein();
  closeckp();
  kit_exit(1);
}

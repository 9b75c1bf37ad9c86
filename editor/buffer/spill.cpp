// The spill: every data byte goes to a new rom-pad.TMP, which then replaces
// rom-pad.CKP as the checkpoint file behind all data segments.
#include "editor/buffer/spill.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/buffer/recover.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

enum { SPILL_PIECE = 4096, SPILL_BATCH = 1 << 20 };

// The spill file is written in batches of up to 1 MiB. A batch holds either
// memory segments or pieces copied from the old checkpoint, never both, so
// that a failed write can be handled as each kind needs.
struct spillw {
  int h = -1;
  int64_t p = 0;               // file position of the batch's first byte
  std::vector<uint8_t> buf;
  uint32_t used = 0;
  bool mem = false;            // the batch holds memory segments
  std::vector<segment*> pend;  // those segments, in file order
};

static bool writeall(int h, const uint8_t* p, uint32_t n) {
  uint32_t done = 0;
  return fil_write(h, p, n, &done) == 0 && done == n;
}

// Writes the batch. Memory segments give up their blocks once written; when
// the write fails (and the disk is not full) they keep their blocks and stay
// in memory, so their bytes are not lost, and take no room in the file.
// Copied pieces keep their room either way, so later positions stay right.
static void flushw(spillw& w) {
  if (w.used == 0) return;
  const bool ok = writeall(w.h, w.buf.data(), w.used);
  if (!ok) diskerr("flushdat", w.h);
  if (ok || !w.mem) {
    for (segment* s : w.pend) {
      blkfree(s->block);
      s->block = SEG_NOBLOCK;
      s->room = 0;
      s->kind = SEG_FILE;
    }
    w.p += w.used;
  }
  if (!ok) {
    int64_t pos = w.p;  // after a short write, go on where the list expects
    fil_seek(w.h, 0, &pos);
  }
  w.used = 0;
  w.pend.clear();
}

// Room for n more bytes of the given kind in the batch.
static void makeroom(spillw& w, uint32_t n, bool mem) {
  if (w.used > 0 && (w.mem != mem || w.used + n > w.buf.size())) flushw(w);
  if (n > w.buf.size()) w.buf.resize(n);
  w.mem = mem;
}

static void spillmem(spillw& w, segment* s) {
  const auto n = static_cast<uint32_t>(s->length);
  makeroom(w, n, true);
  std::memcpy(w.buf.data() + w.used, blkptr(s->block), n);
  s->filepos = static_cast<int32_t>(w.p + w.used);
  w.used += n;
  w.pend.push_back(s);
}

// A segment of the old checkpoint is copied in pieces of 4096 bytes. A piece
// that cannot be read is written as fill bytes, so every later file position
// stays right.
static void spillfile(spillw& w, segment* s) {
  int32_t filepos = -1;
  for (int32_t o = 0; o < s->length; o += SPILL_PIECE) {
    const int32_t k = s->length - o < SPILL_PIECE ? s->length - o : SPILL_PIECE;
    makeroom(w, static_cast<uint32_t>(k), false);
    if (filepos < 0) filepos = static_cast<int32_t>(w.p + w.used);
    uint8_t* dst = w.buf.data() + w.used;
    uint32_t done = 0;
    int64_t pos = static_cast<int64_t>(s->filepos) + o;
    if (fil_seek(s->file, 0, &pos) != 0) {
      message(MSG_ERROR, "flushdat:  seek error");
    } else if (fil_read(s->file, dst, static_cast<uint32_t>(k), &done) != 0 ||
               done != static_cast<uint32_t>(k)) {
      message(MSG_ERROR, "flushdat:  read error");
      done = 0;
    }
    if (done == 0) std::memset(dst, store.fill_byte & 0xFF, static_cast<size_t>(k));
    w.used += static_cast<uint32_t>(k);
  }
  if (filepos >= 0) s->filepos = filepos;
}

void flushdat(int quiet) {
  if (!store.cur) return;
  if (!quiet) message(MSG_INFO, "Creating spill file, please standby...");
  int h = -1;
  if (fil_create(tmppath(), &h, 0) != 0 || h < 0) {
    message(MSG_ERROR, "flushdat:  unable to open TMP file, exiting!");
    store_fatal();
  }
  spillw w;
  w.h = h;
  w.buf.resize(SPILL_BATCH);
  int32_t a = 0;
  posdat(0);
  for (segment* s = firstseg(); s; s = s->next) {
    if (s->kind == SEG_MEM) spillmem(w, s);
    else if (s->length > 0 && s->kind == SEG_FILE) spillfile(w, s);
    else if (s->kind == SEG_FILE) s->filepos = static_cast<int32_t>(w.p + w.used);
    s->start = a;
    a += s->length;
  }
  flushw(w);
  fil_close(h);
  closein();
  closeckp();

  std::remove(ckppath());
  if (fil_rename(tmppath(), ckppath()) != 0) {
    message(MSG_ERROR, "flushdat:  unable to rename TMP file to CKP file");
    store_fatal();
  }
  if (fil_open(ckppath(), &h, 2) != 0 || h < 0) {
    message(MSG_ERROR, "flushdat:  unable to open CKP file");
    store_fatal();
  }
  store.ckp = h;
  for (segment* s = firstseg(); s; s = s->next)
    if (s->kind == SEG_FILE) s->file = static_cast<int16_t>(h);
  packdat();
  if (!quiet) message(MSG_INFO, " ");
}

void diskerr(const char* name, int h) {
  char text[160];
  if (fil_diskfree(0) >= SPILL_PIECE) {
    std::snprintf(text, sizeof text, "%s:  error writing to disk, cause unkown, continuing", name);
    message(MSG_ERROR, text);
    return;
  }
  std::snprintf(text, sizeof text, "%s:  disk full, exiting!", name);
  message(MSG_ERROR, text);
  fil_close(h);
  store_fatal();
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
}

void store_fatal() {
  closein();
  closeckp();
  kit_exit(1);
}

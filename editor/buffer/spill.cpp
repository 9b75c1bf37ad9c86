// The spill: every data byte goes to a new rom-pad.TMP, which then replaces
// rom-pad.CKP as the checkpoint file behind all data segments.
#include "editor/buffer/spill.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "editor/buffer/recover.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/session/report.h"
#include "winkit/winkit.h"

enum { SPILL_PIECE = 4096 };

// Moves the spill file to position p, so that after a failed or short write
// the next bytes still land where the segment list expects them.
static void seekto(int h, int64_t p) {
  int64_t pos = p;
  fil_seek(h, 0, &pos);
}

static bool writeall(int h, const uint8_t* p, uint32_t n) {
  uint32_t done = 0;
  return fil_write(h, p, n, &done) == 0 && done == n;
}

// A memory segment goes to the file and gives up its block. When the write
// fails (and the disk is not full) it keeps its block and stays in memory:
// its bytes are not lost, and it takes no room in the file.
static bool spillmem(segment* s, int h, int64_t p) {
  if (s->length > 0 && !writeall(h, blkptr(s->block), static_cast<uint32_t>(s->length))) {
    diskerr("flushdat", h);
    seekto(h, p);
    return false;
  }
  blkfree(s->block);
  s->block = SEG_NOBLOCK;
  s->kind = SEG_FILE;
  return true;
}

// A segment of the old checkpoint is copied in pieces. A piece that cannot
// be read is written as fill bytes, so every later file position stays right.
static void spillfile(const segment* s, int h, int64_t p, std::vector<uint8_t>& buf) {
  for (int32_t o = 0; o < s->length; o += SPILL_PIECE) {
    const int32_t k = s->length - o < SPILL_PIECE ? s->length - o : SPILL_PIECE;
    uint32_t done = 0;
    int64_t pos = static_cast<int64_t>(s->filepos) + o;
    if (fil_seek(s->file, 0, &pos) != 0) {
      message(MSG_ERROR, "flushdat:  seek error");
    } else if (fil_read(s->file, buf.data(), static_cast<uint32_t>(k), &done) != 0 ||
               done != static_cast<uint32_t>(k)) {
      message(MSG_ERROR, "flushdat:  read error");
      done = 0;
    }
    if (done == 0) std::fill(buf.begin(), buf.begin() + k, static_cast<uint8_t>(store.fill_byte));
    if (!writeall(h, buf.data(), static_cast<uint32_t>(k))) {
      diskerr("flushdat", h);
      seekto(h, p + o + k);
    }
  }
}

void flushdat(int quiet) {
  if (!store.cur) return;
  if (!quiet) message(MSG_INFO, "Creating spill file, please standby...");
  int h = -1;
  if (fil_create(tmppath(), &h, 0) != 0 || h < 0) {
    message(MSG_ERROR, "flushdat:  unable to open TMP file, exiting!");
    store_fatal();
  }
  std::vector<uint8_t> buf(SPILL_PIECE);
  int64_t p = 0;
  int32_t a = 0;
  posdat(0);
  for (segment* s = firstseg(); s; s = s->next) {
    bool placed = false;
    if (s->kind == SEG_MEM) placed = spillmem(s, h, p);
    else if (s->kind == SEG_FILE) {
      spillfile(s, h, p, buf);
      placed = true;
    }
    if (placed) {
      s->filepos = static_cast<int32_t>(p);
      p += s->length;
    }
    s->start = a;
    a += s->length;
  }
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

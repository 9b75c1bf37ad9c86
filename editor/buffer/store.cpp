// The segment store: the buffer's list, its current position and byte access.
#include "editor/buffer/store.h"

#include <cstdio>

#include "editor/buffer/journal.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

store_state store;

void store_reset() {
  jrn_reset();
  freedat();
  closeckp();
  store = store_state{};
}

void setmod() {
  if (!store.modified) {
    store.modified = 1;
    report_modified();
  }
}

void initdat() {
  freedat();
  segment* s = segnew(SEG_UNSET);
  if (!s) {
    std::fputs("initdat:  no memory for edit buffers\n", stdout);
    std::fflush(stdout);
    closein();
    kit_exit(1);
  }
  store.cur = s;
  store.cur_off = 0;
  store.cur_addr = 0;
  store.size = 0;
  // A window that finds no memory gets it the way the store does.
  mem_setrecover(relieve);
}

void freedat() {
  segment* s = firstseg();
  while (s) {
    segment* n = s->next;
    segfree(s);
    s = n;
  }
  store.cur = nullptr;
  store.cur_off = 0;
  store.cur_addr = 0;
  store.size = 0;
}

void posdat(int32_t a) {
  segment* s = store.cur;
  if (!s) return;
  if (a < s->start) {
    while (s->prev && a < s->start) s = s->prev;
  }
  // Forward from there; starts behind the current segment may be stale.
  while (a - s->start >= s->length && s->next) {
    s->next->start = s->start + s->length;
    s = s->next;
  }
  store.cur = s;
  store.cur_off = a - s->start;
  store.cur_addr = a;
}

// Reads one byte of a checkpoint segment; fill_byte when the read fails.
static uint16_t fileget(const segment* s, int32_t off) {
  int64_t pos = static_cast<int64_t>(s->filepos) + off;
  if (fil_seek(s->file, 0, &pos) != 0) {
    message(MSG_ERROR, "getdat:  seek error");
    return store.fill_byte;
  }
  uint8_t b = 0;
  uint32_t done = 0;
  if (fil_read(s->file, &b, 1, &done) != 0 || done != 1) return store.fill_byte;
  return b;
}

uint16_t getdat() {
  const segment* s = store.cur;
  if (!s) return store.fill_byte;
  int32_t off = store.cur_off;
  if (off < 0 || off >= s->length) {
    if (s->next) message(MSG_ERROR, "getdat: edit buffer error");
    return store.fill_byte;
  }
  switch (s->kind) {
    case SEG_MEM: return blkptr(s->block)[off];
    case SEG_FILE: return fileget(s, off);
    default: return store.fill_byte;
  }
}

int putdat(uint16_t b) {
  const int32_t a = store.cur_addr;
  if (!store.cur) return 0;
  if (!(store.cur->kind == SEG_MEM && store.cur_off >= 0 && store.cur_off < store.cur->length)) {
    // An unset or file byte, or one past the end, becomes a byte of its own
    // in memory first (the journal hears of it there); nothing past the
    // last address.
    if (a < 0 || a > STORE_LAST) return 0;
    const int r = ownbyte(a, b);
    if (r != 0) return r;
    posdat(a);
    setmod();
    if (store.cur->kind != SEG_MEM || store.cur_off >= store.cur->length) return 0;
  } else {
    jrn_noteput(a, b);
    posdat(a);
  }
  uint8_t* p = blkptr(store.cur->block) + store.cur_off;
  if (!store.modified && *p == static_cast<uint8_t>(b)) return 0;
  setmod();
  *p = static_cast<uint8_t>(b);
  return 0;
}

int32_t buf_size() {
  if (!store.cur) {
    message(MSG_ERROR, "buf_size:  no edit buffer");
    return 0;
  }
  posdat(0);
  posdat(STORE_LAST);
  // Only empty segments can follow the one holding the last address; bring
  // their starts up to date as well so the end is that of the true last one.
  segment* s = store.cur;
  while (s->next) {
    s->next->start = s->start + s->length;
    s = s->next;
  }
  store.size = s->start + s->length;
  return store.size;
}

int32_t buf_begin() {
  if (!store.cur) {
    message(MSG_ERROR, "buf_begin:  no edit buffer");
    return 0;
  }
  segment* s = firstseg();
  s->start = 0;
  while (s && (s->kind == SEG_UNSET || s->length == 0)) {
    if (s->next) s->next->start = s->start + s->length;
    s = s->next;
  }
  return s ? s->start : 0;
}

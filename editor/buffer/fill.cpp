// fillbuf: copies runs of buffer bytes into an ordinary array.
#include <cstring>

#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

// Reads k bytes of a checkpoint segment from offset o; bytes that cannot be
// read are given as fill_byte rather than left undefined.
static void fileread(const segment* s, int32_t o, uint8_t* dst, int32_t k) {
  int64_t pos = static_cast<int64_t>(s->filepos) + o;
  uint32_t done = 0;
  if (fil_seek(s->file, 0, &pos) != 0) {
    message(MSG_ERROR, "fillbuf:  seek error");
  } else if (fil_read(s->file, dst, static_cast<uint32_t>(k), &done) != 0 ||
             done != static_cast<uint32_t>(k)) {
    message(MSG_ERROR, "fillbuf:  read error");
  }
  if (done < static_cast<uint32_t>(k)) std::memset(dst + done, store.fill_byte & 0xFF, k - done);
}

int16_t fillbuf(int32_t addr, uint8_t* dst, int16_t n) {
  if (!store.cur || n <= 0 || addr < 0) return 0;
  posdat(addr);
  segment* s = store.cur;
  int32_t o = store.cur_off;
  int32_t got = 0;
  while (got < n && s) {
    int64_t k = static_cast<int64_t>(s->length) - o;
    if (k < 0) k = 0;
    if (k > n - got) k = n - got;
    const int32_t kk = static_cast<int32_t>(k);
    if (kk > 0) {
      if (s->kind == SEG_MEM) std::memcpy(dst + got, blkptr(s->block) + o, static_cast<size_t>(kk));
      else if (s->kind == SEG_FILE) fileread(s, o, dst + got, kk);
      else std::memset(dst + got, store.fill_byte & 0xFF, static_cast<size_t>(kk));
    }
    got += kk;
    o = 0;
    if (s->next) s->next->start = s->start + s->length;
    s = s->next;
  }
  return static_cast<int16_t>(got);
}

// fillbuf: copies runs of buffer bytes into an ordinary array.
#include <cstring>

#include "editor/buffer/runs.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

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
      const int e = seg_copy(s, o, dst + got, kk);
      if (e == SEGCOPY_SEEK) message(MSG_ERROR, "fillbuf:  seek error");
      if (e == SEGCOPY_READ) message(MSG_ERROR, "fillbuf:  read error");
    }
    got += kk;
    o = 0;
    if (s->next) s->next->start = s->start + s->length;
    s = s->next;
  }
  return static_cast<int16_t>(got);
}

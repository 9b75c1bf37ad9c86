// fillbuf: copies runs of buffer bytes into an ordinary array.
#include "editor/buffer/runs.h"
#include "editor/buffer/store.h"
#include "editor/buffer/sink.h"

// Copies up to n bytes run by run and returns how many the buffer supplied; a failed seek or read
// is reported, yet its run still counts as copied.
int16_t fillbuf(int32_t addr, uint8_t* dst, int16_t n) {
  if (!store.cur || n <= 0 || addr < 0) return 0;
  runwalk w = run_from(addr);
  int32_t got = 0;
  while (got < n && run_next(&w, n - got)) {
    const int e = run_read(&w, dst + got);
    if (e == SEGCOPY_SEEK) message(MSG_ERROR, "fillbuf:  seek error");
    if (e == SEGCOPY_READ) message(MSG_ERROR, "fillbuf:  read error");
    got += w.len;
  }
  return static_cast<int16_t>(got);
}

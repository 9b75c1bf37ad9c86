#include "editor/buffer/runs.h"

#include "editor/buffer/store.h"

int buf_insert(int32_t a, uint16_t n, uint16_t b) {
  posdat(a);
  store.fill_byte = b;
  int r = insdat(store.cur, store.cur_off, n, 1);
  store.fill_byte = 0xFF;
  return r;
}

int buf_fill(int32_t a, uint16_t n, uint16_t b) {
  posdat(a);
  deldat(store.cur, store.cur_off, n);
  int r = buf_insert(a, n, b);
  setmod();
  return r;
}

int buf_delete(int32_t a, uint16_t n) {
  posdat(a);
  return deldat(store.cur, store.cur_off, n);
}

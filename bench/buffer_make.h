// Benchmark set-up: a fresh headless store holding `segs` memory segments of
// 4096 bytes each, segment i filled with the byte fill(i).
#pragma once

#include <cstdint>

#include "editor/buffer/store.h"
#include "editor/view/report.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

inline void makebuffer(int32_t segs, uint8_t (*fill)(int32_t)) {
  hl_begin();
  edstate_reset();
  store_reset();
  mem_setbudget(int64_t{4} << 30);
  initdat();
  for (int32_t i = 0; i < segs; ++i) {
    posdat(i * 4096);
    store.fill_byte = fill(i);
    insdat(store.cur, store.cur_off, 4096, 1);
  }
  store.fill_byte = 0xFF;
}

// The walk over the buffer's runs: every byte once, in address order, each
// run inside one segment and no longer than asked, the right kind and bytes,
// and addresses right even where the segments' starts were stale.
#include <gtest/gtest.h>

#include <vector>

#include "bufcase.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"

using Runs = BufCase;

static uint8_t val(int32_t a) { return static_cast<uint8_t>(a * 11 + 3); }

// Memory, checkpoint and unset runs, with starts behind the current segment
// left stale by an insertion at 0.
static void mixed() {
  for (int32_t a = 0; a < 40; ++a) put(a, val(a));
  for (int32_t a = 60; a < 90; ++a) put(a, val(a));
  ASSERT_EQ(flushdat(1), 0);      // those two go to the checkpoint file
  for (int32_t a = 90; a < 100; ++a) put(a, val(a));  // memory after them
  posdat(0);
  ASSERT_EQ(insdat(store.cur, store.cur_off, 5, 1), 0);  // 5 fill bytes at 0
  for (int32_t a = 0; a < 5; ++a) put(a, 0xA0);
}

static int want(int32_t a) {  // the byte at a after mixed(); -1 unset
  if (a < 5) return 0xA0;
  a -= 5;
  if ((a >= 40 && a < 60) || a >= 100) return -1;
  return val(a);
}

TEST_F(Runs, WalkCoversEveryByteOnce) {
  mixed();   // buf_size would bring the starts up to date: asked at the end
  for (int32_t from : {0, 3, 44, 50, 104, 105, 300}) {
    for (int32_t max : {1, 3, 4096}) {
      SCOPED_TRACE(testing::Message() << "from " << from << " max " << max);
      runwalk w = run_from(from);
      int32_t at = from;
      int kinds = 0;
      for (;;) {
        const int peek = run_peek(&w);
        if (!run_next(&w, max)) {
          EXPECT_EQ(peek, 0);
          break;
        }
        EXPECT_EQ(peek, w.kind);
        kinds |= w.kind;
        EXPECT_EQ(w.addr, at);
        EXPECT_GT(w.len, 0);
        EXPECT_LE(w.len, max);
        EXPECT_LE(w.off + w.len, w.seg->length);
        std::vector<uint8_t> got(static_cast<size_t>(w.len));
        EXPECT_EQ(run_read(&w, got.data()), 0);
        for (int32_t i = 0; i < w.len; ++i) {
          const int b = want(at + i);
          EXPECT_EQ(w.kind == SEG_UNSET, b < 0) << at + i;
          EXPECT_EQ(got[static_cast<size_t>(i)], b < 0 ? 0xFF : b) << at + i;
        }
        at += w.len;
      }
      EXPECT_EQ(at, from < 105 ? 105 : from);
      if (from == 0) {
        EXPECT_EQ(kinds, SEG_UNSET | SEG_MEM | SEG_FILE);
      }
    }
  }
  EXPECT_EQ(buf_size(), 105);
  // The walk left the starts right: the buffer reads back the same.
  for (int32_t a = 104; a >= 0; --a) EXPECT_EQ(get(a), want(a) < 0 ? 0xFF : want(a)) << a;
}

TEST_F(Runs, EmptyBufferHasNoRuns) {
  runwalk w = run_from(0);
  EXPECT_EQ(run_peek(&w), 0);
  EXPECT_EQ(run_next(&w, 4096), 0);
}

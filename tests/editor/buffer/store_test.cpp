// The segment store: positions, reads, writes, inserts, deletes and limits.
#include <gtest/gtest.h>

#include "bufcase.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/view/report.h"
#include "winkit/winkit.h"

using Store = BufCase;

TEST_F(Store, EmptyBuffer) {
  EXPECT_EQ(buf_size(), 0);
  EXPECT_EQ(buf_begin(), 0);
  EXPECT_EQ(get(0), 0xFF);
  EXPECT_EQ(read(0, 16).size(), 0u);
  EXPECT_FALSE(haslog("getdat: edit buffer error"));
}

TEST_F(Store, NoBuffer) {
  freedat();
  EXPECT_EQ(store.cur, nullptr);
  EXPECT_EQ(buf_size(), 0);
  EXPECT_EQ(buf_begin(), 0);
  EXPECT_TRUE(logged({"buf_size:  no edit buffer", "buf_begin:  no edit buffer"}));
  freedat();  // nothing to free: no harm
}

TEST_F(Store, WriteBeyondEndLeavesHole) {
  put(0x200, 0x41);
  EXPECT_EQ(buf_size(), 0x201);
  EXPECT_EQ(buf_begin(), 0x200);
  for (int32_t a = 0; a < 0x200; a += 0x3F) {
    EXPECT_EQ(get(a), 0xFF);
    EXPECT_EQ(kindat(a), SEG_UNSET);
  }
  EXPECT_EQ(get(0x200), 0x41);
  EXPECT_EQ(get(0x201), 0xFF);  // past the end
}

TEST_F(Store, WritingFFMakesARealByte) {
  put(0x10, 0x00);
  put(0x08, 0xFF);
  EXPECT_EQ(buf_begin(), 0x08);
  EXPECT_EQ(kindat(0x08), SEG_MEM);
  EXPECT_EQ(kindat(0x07), SEG_UNSET);
}

TEST_F(Store, ModifiedRules) {
  putrange(0, {1, 2, 3});
  EXPECT_TRUE(store.modified);
  store.modified = 0;
  ed.status_redraw = 0;
  put(1, 2);  // its own value, in memory: stays unmodified
  EXPECT_FALSE(store.modified);
  EXPECT_FALSE(ed.status_redraw);
  put(1, 9);
  EXPECT_TRUE(store.modified);
  EXPECT_TRUE(ed.status_redraw);

  flushdat(1);  // bytes now in the checkpoint file
  store.modified = 0;
  ASSERT_EQ(kindat(2), SEG_FILE);
  put(2, 3);  // same value, but a file byte: counts as a change
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(get(2), 3);
  EXPECT_EQ(kindat(2), SEG_MEM);
}

// Inserting before the last byte of a segment of each kind.
TEST_F(Store, InsertBeforeLastByteEveryKind) {
  for (int kind : {SEG_MEM, SEG_FILE, SEG_UNSET}) {
    SCOPED_TRACE(kind);
    initdat();
    if (kind == SEG_UNSET) {
      put(0x20, 0x55);  // hole 0..0x1F, then one byte
    } else {
      for (int i = 0; i < 0x20; ++i) put(i, static_cast<uint8_t>(i));
      put(0x20, 0x55);
      if (kind == SEG_FILE) flushdat(1);
      ASSERT_EQ(kindat(0x1F), kind);
    }
    store.fill_byte = 0;
    posdat(0x1F);
    ASSERT_EQ(insdat(store.cur, store.cur_off, 3, 1), 0);
    store.fill_byte = 0xFF;
    EXPECT_EQ(buf_size(), 0x24);
    for (int32_t a = 0x1F; a < 0x22; ++a) EXPECT_EQ(get(a), 0);
    EXPECT_EQ(get(0x22), kind == SEG_UNSET ? 0xFF : 0x1F);
    EXPECT_EQ(kindat(0x22), kind);
    EXPECT_EQ(get(0x23), 0x55);
    EXPECT_EQ(get(0x1E), kind == SEG_UNSET ? 0xFF : 0x1E);
  }
}

TEST_F(Store, InsertInMiddleOfMemorySegment) {
  std::vector<uint8_t> v;
  for (int i = 0; i < 100; ++i) v.push_back(static_cast<uint8_t>(i + 1));
  putrange(0, v);
  packdat();
  posdat(40);
  ASSERT_EQ(insdat(store.cur, store.cur_off, 5, 0), 0);  // unset bytes
  auto got = read(0, 200);
  ASSERT_EQ(got.size(), 105u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(got[i], i + 1);
  for (int i = 40; i < 45; ++i) EXPECT_EQ(got[i], 0xFF);
  for (int i = 45; i < 105; ++i) EXPECT_EQ(got[i], i - 4);
  EXPECT_EQ(kindat(42), SEG_UNSET);
}

TEST_F(Store, DeleteAcrossSegments) {
  // memory 0..9, hole 10..19, memory 20..29, then spill the first part
  for (int i = 0; i < 10; ++i) put(i, static_cast<uint8_t>(0xA0 + i));
  for (int i = 20; i < 30; ++i) put(i, static_cast<uint8_t>(0xC0 + i - 20));
  flushdat(1);
  for (int i = 30; i < 40; ++i) put(i, static_cast<uint8_t>(0xE0 + i - 30));
  posdat(5);
  ASSERT_EQ(deldat(store.cur, store.cur_off, 30), 0);  // 5..34 go
  EXPECT_EQ(buf_size(), 10);
  auto got = read(0, 10);
  std::vector<uint8_t> want = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9};
  EXPECT_EQ(got, want);

  // At or past the end: -1 and nothing changes.
  posdat(10);
  EXPECT_EQ(deldat(store.cur, store.cur_off, 1), -1);
  posdat(500);
  EXPECT_EQ(deldat(store.cur, store.cur_off, 1), -1);
  EXPECT_EQ(buf_size(), 10);
  // A count beyond the end deletes up to the end.
  posdat(8);
  EXPECT_EQ(deldat(store.cur, store.cur_off, 1000), 0);
  EXPECT_EQ(buf_size(), 8);
}

TEST_F(Store, FillbufEnds) {
  for (int i = 0; i < 100; ++i) put(i, static_cast<uint8_t>(i));
  EXPECT_EQ(read(100, 16).size(), 0u);
  EXPECT_EQ(read(5000, 16).size(), 0u);
  auto tail = read(90, 4096);
  ASSERT_EQ(tail.size(), 10u);
  EXPECT_EQ(tail[0], 90);
  EXPECT_EQ(tail[9], 99);
}

TEST_F(Store, FillbufAcrossKinds) {
  put(0, 1);
  put(3, 4);
  flushdat(1);
  put(5, 6);
  auto got = read(0, 6);
  std::vector<uint8_t> want = {1, 0xFF, 0xFF, 4, 0xFF, 6};
  EXPECT_EQ(got, want);
  EXPECT_EQ(store.cur_addr, 0);  // the position stays where fillbuf started
}

// The last address can be written; nothing goes past it, and buf_size stays
// a true 32-bit length.
TEST_F(Store, AddressLimit) {
  put(STORE_LAST, 0x12);
  EXPECT_EQ(buf_size(), STORE_END);
  EXPECT_EQ(buf_begin(), STORE_LAST);
  EXPECT_EQ(get(STORE_LAST), 0x12);
  put(STORE_LAST - 1, 0x11);
  EXPECT_EQ(buf_size(), STORE_END);
  EXPECT_EQ(get(STORE_LAST), 0x12);

  store.modified = 0;
  put(STORE_END, 0x13);
  put(0x7FFFFFFF, 0x14);
  EXPECT_FALSE(store.modified);
  EXPECT_EQ(buf_size(), STORE_END);

  // An insertion that would push the last byte past the limit is refused.
  posdat(0x100);
  EXPECT_EQ(insdat(store.cur, store.cur_off, 1, 1), -1);
  EXPECT_EQ(buf_size(), STORE_END);
  EXPECT_EQ(get(STORE_LAST), 0x12);
  // After a deletion there is room again.
  posdat(0x100);
  ASSERT_EQ(deldat(store.cur, store.cur_off, 2), 0);
  posdat(0x100);
  EXPECT_EQ(insdat(store.cur, store.cur_off, 2, 0), 0);
  EXPECT_EQ(buf_size(), STORE_END);
  posdat(0x100);
  EXPECT_EQ(insdat(store.cur, store.cur_off, 1, 0), -1);
}

TEST_F(Store, InsertBeyondEndWithinLimit) {
  posdat(STORE_END - 4);
  EXPECT_EQ(insdat(store.cur, store.cur_off, 4, 1), 0);
  EXPECT_EQ(buf_size(), STORE_END);
  posdat(STORE_END - 3);
  EXPECT_EQ(insdat(store.cur, store.cur_off, 4, 1), -1);
  EXPECT_EQ(buf_size(), STORE_END);
}

TEST_F(Store, InitdatWithoutMemoryEndsTheProgram) {
  freedat();
  mem_setbudget(0);
  testing::internal::CaptureStdout();
  int status = -1;
  try {
    initdat();
  } catch (const kit_exit_signal& e) {
    status = e.status;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "initdat:  no memory for edit buffers\n");
}

TEST_F(Store, NeighbourAccessWalksOneSegment) {
  for (int i = 0; i < 64; i += 2) put(i, static_cast<uint8_t>(i));  // many segments
  posdat(10);
  const segment* s = store.cur;
  posdat(11);
  EXPECT_TRUE(store.cur == s || store.cur == s->next);
  posdat(10);
  EXPECT_EQ(store.cur, s);
}

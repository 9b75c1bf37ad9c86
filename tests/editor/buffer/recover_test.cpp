// Condensing the list and the escalation when memory runs out.
#include <gtest/gtest.h>

#include "bufcase.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "winkit/winkit.h"

using Recover = BufCase;

// Two memory segments of the given lengths, side by side from address 0.
static void twomem(int32_t n1, int32_t n2) {
  store.fill_byte = 0x11;
  posdat(0);
  insdat(store.cur, 0, static_cast<uint16_t>(n1), 1);
  store.fill_byte = 0x22;
  posdat(n1);
  insdat(store.cur, store.cur_off, static_cast<uint16_t>(n2), 1);
  store.fill_byte = 0xFF;
}

TEST_F(Recover, MemoryJoinCappedAt4096) {
  struct { int32_t n1, n2; int joined; } cases[] = {
      {4000, 96, 1}, {4000, 97, 0}, {1, 1, 1}, {2048, 2048, 1}, {4096, 1, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.n1 + c.n2);
    initdat();
    twomem(c.n1, c.n2);
    ASSERT_EQ(segcount(), 3);
    EXPECT_EQ(packdat(), c.joined);
    EXPECT_EQ(segcount(), 3 - c.joined);
    EXPECT_EQ(get(0), 0x11);
    EXPECT_EQ(get(c.n1 - 1), 0x11);
    EXPECT_EQ(get(c.n1), 0x22);
    EXPECT_EQ(get(c.n1 + c.n2 - 1), 0x22);
    EXPECT_EQ(buf_size(), c.n1 + c.n2);
  }
}

TEST_F(Recover, JoinSkippedWhenNoBlock) {
  twomem(100, 100);
  mem_setbudget(mem_inuse());  // not a paragraph more
  EXPECT_EQ(packdat(), 0);
  EXPECT_EQ(segcount(), 3);
  mem_setbudget(-1);
  EXPECT_EQ(packdat(), 1);
}

TEST_F(Recover, FileSegmentsJoinOnlyWhenContiguous) {
  // 0..9 and 20..29 in the file, hole between: after the spill the hole
  // keeps them apart; deleting the hole makes them neighbours that are
  // contiguous in the file, so they join.
  for (int i = 0; i < 10; ++i) put(i, static_cast<uint8_t>(i));
  for (int i = 20; i < 30; ++i) put(i, static_cast<uint8_t>(i));
  flushdat(1);
  posdat(10);
  ASSERT_EQ(deldat(store.cur, store.cur_off, 10), 0);
  packdat();
  posdat(0);
  EXPECT_EQ(store.cur->kind, SEG_FILE);
  EXPECT_EQ(store.cur->length, 20);

  // Delete 5..9: 0..4 and what was 10..19 in the file are not contiguous.
  posdat(5);
  ASSERT_EQ(deldat(store.cur, store.cur_off, 5), 0);
  packdat();
  posdat(0);
  EXPECT_EQ(store.cur->length, 5);
  ASSERT_NE(store.cur->next, nullptr);
  EXPECT_EQ(store.cur->next->kind, SEG_FILE);
  std::vector<uint8_t> want = {0, 1, 2, 3, 4, 20, 21, 22, 23, 24};
  EXPECT_EQ(read(0, 10), want);
}

TEST_F(Recover, RemovesEmptySegments) {
  // A write beyond the end leaves the empty start segment in front; typing
  // into the hole leaves more empty segments behind.
  put(100, 1);
  for (int i = 0; i < 20; ++i) put(i, static_cast<uint8_t>(i));
  int before = segcount();
  EXPECT_EQ(packdat(), 1);
  EXPECT_LT(segcount(), before);
  EXPECT_EQ(segcount(), 3);  // memory 0..19, hole, memory 100
  EXPECT_EQ(packdat(), 0);
  EXPECT_EQ(get(19), 19);
  EXPECT_EQ(get(50), 0xFF);
  EXPECT_EQ(kindat(50), SEG_UNSET);
  EXPECT_EQ(get(100), 1);
  EXPECT_EQ(buf_size(), 101);
}

TEST_F(Recover, EmptyLastSegmentStays) {
  for (int i = 0; i < 20; ++i) put(i, static_cast<uint8_t>(i));  // appended before it
  posdat(5);
  ASSERT_EQ(deldat(store.cur, store.cur_off, 1), 0);  // one-byte segment emptied
  EXPECT_EQ(packdat(), 1);
  EXPECT_EQ(segcount(), 2);  // memory 0..18 and the empty last one
  posdat(buf_size());
  EXPECT_EQ(store.cur->next, nullptr);
  EXPECT_EQ(store.cur->length, 0);
  EXPECT_EQ(store.cur->kind, SEG_UNSET);
  EXPECT_EQ(get(4), 4);
  EXPECT_EQ(get(5), 6);
}

// A long series of writes under a small budget: condense first, then
// spill, and when even that cannot help, the write is refused: the byte
// stays unset, the program goes on, its checkpoint open.
TEST_F(Recover, EscalationToRefusal) {
  // Runs of 64 bytes with 64-byte holes between: condensing joins each run,
  // spills free the blocks, but the records of runs and holes grow on.
  mem_setbudget(16 * 1024);
  int32_t a = 0, spilled_at = -1, size = 0;
  int r = 0;
  for (; a < 4000000; ++a) {
    if (a & 64) continue;
    size = buf_size();
    posdat(a);
    r = putdat(static_cast<uint8_t>(a * 3));
    if (r != 0) break;
    if (spilled_at < 0 && haslog("Creating spill file, please standby...")) spilled_at = a;
  }
  ASSERT_EQ(r, STORE_REFUSED);
  EXPECT_TRUE(logged({"Condensing in-memory edit structure, please standby ...",
                      "Creating spill file, please standby...",
                      "clean_mem(2):  not enough memory, refused"}));
  EXPECT_EQ(msglog.back().text, "clean_mem(2):  not enough memory, refused");
  EXPECT_GT(spilled_at, 0);
  EXPECT_GT(a, spilled_at + 64);  // writing went on after the first spill
  EXPECT_EQ(store.spill_level, 0);
  EXPECT_EQ(buf_size(), size);    // the refused byte did not extend the buffer
  EXPECT_EQ(get(a), 0xFF);
  EXPECT_NE(store.ckp, -1);
  EXPECT_FALSE(exists("rom-pad.TMP"));
  // Every byte stored before is still there.
  int wrong = 0;
  for (int32_t i = 0; i < a; ++i)
    if (!(i & 64)) wrong += get(i) != static_cast<uint8_t>(i * 3);
  EXPECT_EQ(wrong, 0);
  mem_setbudget(-1);
  posdat(a);
  EXPECT_EQ(putdat(0x5A), 0);  // with memory again, the same write goes through
  EXPECT_EQ(get(a), 0x5A);
}

// With the spill failing (short writes) and nothing to condense, every
// operation that needs memory is refused and leaves the buffer as it was:
// its bytes, its size and its modified flag. Memory, file and unset
// segments are all in play.
TEST_F(Recover, RefusedOperationsChangeNothing) {
  struct {
    const char* name;
    int (*op)();
  } cases[] = {
      {"write into a hole", [] { posdat(0x150); return putdat(0x77); }},
      {"write into the checkpoint", [] { posdat(0x20); return putdat(0x77); }},
      {"write past the end", [] { posdat(0x400); return putdat(0x77); }},
      {"insert in memory", [] { posdat(0x205); return insdat(store.cur, store.cur_off, 5, 1); }},
      {"insert unset", [] { posdat(0x10); return insdat(store.cur, store.cur_off, 5, 0); }},
      {"delete ending inside a segment", [] { return buf_delete(0x80, 0x190); }},
      {"fill across segments", [] { return buf_fill(0xF0, 0x120, 0x33); }},
      {"fill past the end", [] { return buf_fill(0x2F0, 0x40, 0x33); }},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    store_reset();
    initdat();
    for (int i = 0; i < 0x100; ++i) put(i, static_cast<uint8_t>(i));  // 0..FF in the checkpoint
    ASSERT_EQ(flushdat(1), 0);
    for (int i = 0x200; i < 0x300; ++i) put(i, static_cast<uint8_t>(i * 5));  // in memory; hole between
    packdat();
    ASSERT_EQ(packdat(), 0);
    const auto before = read(0, 0x400);
    const int32_t size = buf_size();
    store.modified = 0;
    msglog.clear();
    mem_setbudget(mem_inuse());
    fil_fault(FIL_FAULT_SHORTWRITE, 0, -1);
    EXPECT_EQ(c.op(), STORE_REFUSED);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    mem_setbudget(-1);
    EXPECT_TRUE(logged({"flushdat:  short write on TMP file, spill given up",
                        "clean_mem(2):  not enough memory, refused (spill: short write)"}));
    EXPECT_EQ(read(0, 0x400), before);
    EXPECT_EQ(buf_size(), size);
    EXPECT_EQ(kindat(0x150), SEG_UNSET);
    EXPECT_EQ(store.modified, 0);
    EXPECT_EQ(store.spill_level, 0);
    EXPECT_FALSE(exists("rom-pad.TMP"));
  }
}

// Memory runs out in the middle of an insertion, a deletion and a write;
// afterwards each is complete.
TEST_F(Recover, InterruptedOperationsComplete) {
  for (int op = 0; op < 3; ++op) {
    SCOPED_TRACE(op);
    initdat();
    for (int i = 0; i < 300; ++i) put(i, static_cast<uint8_t>(i));
    put(400, 1);  // a hole from 300 to 399
    packdat();
    msglog.clear();
    mem_setbudget(mem_inuse());  // the next allocation fails
    int32_t size = buf_size();
    if (op == 0) {
      posdat(150);
      ASSERT_EQ(insdat(store.cur, store.cur_off, 3, 0), 0);
      EXPECT_EQ(buf_size(), size + 3);
      EXPECT_EQ(get(149), 149);
      EXPECT_EQ(get(150), 0xFF);
      EXPECT_EQ(kindat(152), SEG_UNSET);
      EXPECT_EQ(get(153), 150);
    } else if (op == 1) {
      posdat(20);  // inside a segment: its tail needs a new record
      ASSERT_EQ(deldat(store.cur, store.cur_off, 3), 0);
      EXPECT_EQ(buf_size(), size - 3);
      EXPECT_EQ(get(19), 19);
      EXPECT_EQ(get(20), 23);
    } else {
      posdat(350);  // into the hole: the split needs a new record
      putdat(0x5A);
      EXPECT_EQ(get(350), 0x5A);
      EXPECT_EQ(get(349), 0xFF);
      EXPECT_EQ(get(351), 0xFF);
      EXPECT_EQ(kindat(351), SEG_UNSET);
      EXPECT_EQ(get(400), 1);
      EXPECT_EQ(buf_size(), size);
    }
    EXPECT_TRUE(haslog("Condensing in-memory edit structure, please standby ..."));
    EXPECT_EQ(store.spill_level, 0);
    EXPECT_EQ(msglog.back().text, " ");
    mem_setbudget(-1);
  }
}

// When condensing frees nothing, the first failure spills at once.
TEST_F(Recover, NothingToCondenseSpills) {
  for (int i = 0; i < 10; ++i) put(i * 2, static_cast<uint8_t>(i));
  packdat();
  ASSERT_EQ(packdat(), 0);
  mem_setbudget(mem_inuse());
  posdat(5);
  ASSERT_EQ(insdat(store.cur, store.cur_off, 2, 1), 0);
  EXPECT_TRUE(logged({"Condensing in-memory edit structure, please standby ...",
                      "Creating spill file, please standby...", " "}));
  EXPECT_TRUE(exists("rom-pad.CKP"));
  EXPECT_EQ(get(4), 2);
  EXPECT_EQ(get(5), 0xFF);
  EXPECT_EQ(kindat(5), SEG_MEM);
  EXPECT_EQ(get(7), 0xFF);
  EXPECT_EQ(get(8), 3);
}

// Once the disk refuses the spill's writes (room left, the writes short),
// the spill is given up and memory cannot be found: the write is refused,
// naming the write error, and rom-pad.CKP is the last complete spill,
// untouched.
TEST_F(Recover, FailedSpillRefusesNamingTheWriteError) {
  mem_setbudget(16 * 1024);
  int64_t ckpsize = -1;
  int r = 0;
  for (int32_t a = 0; a < 4000000 && r == 0; ++a) {
    if (a & 64) continue;
    posdat(a);
    r = putdat(static_cast<uint8_t>(a * 3));
    if (ckpsize < 0 && exists("rom-pad.CKP")) {
      ckpsize = filesize("rom-pad.CKP");
      fil_fault(FIL_FAULT_SHORTWRITE, 0, -1);
    }
  }
  EXPECT_EQ(r, STORE_REFUSED);
  ASSERT_GT(ckpsize, 0);
  EXPECT_TRUE(logged({"flushdat:  short write on TMP file, spill given up",
                      "clean_mem(2):  not enough memory, refused (spill: short write)"}));
  EXPECT_FALSE(exists("rom-pad.TMP"));
  EXPECT_EQ(filesize("rom-pad.CKP"), ckpsize);
  FILE* f = std::fopen("rom-pad.CKP", "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> ckp(static_cast<size_t>(ckpsize));
  ASSERT_EQ(std::fread(ckp.data(), 1, ckp.size(), f), ckp.size());
  std::fclose(f);
  // Runs of 64 bytes: byte i of the file is at address (i / 64) * 128 + i % 64.
  int wrong = 0;
  for (size_t i = 0; i < ckp.size(); ++i)
    wrong += ckp[i] != static_cast<uint8_t>(((i / 64) * 128 + i % 64) * 3);
  EXPECT_EQ(wrong, 0);
}

// Load placement: range, offset, positions, the fast and byte-by-byte ways,
// and the address limit.
#include <gtest/gtest.h>

#include "bufcase.h"
#include "editor/buffer/place.h"
#include "editor/buffer/store.h"
#include "editor/view/report.h"
#include "winkit/winkit.h"

using Place = BufCase;

static const uint8_t ABC[] = {0x61, 0x62, 0x63};

static void settings(int positions, int32_t offset = 0, int32_t lo = 0, int32_t hi = STORE_LAST) {
  store.place.positions = positions;
  store.place.offset = offset;
  store.place.range_lo = lo;
  store.place.range_hi = hi;
}

// Three bytes at incoming address 0x10 (scaled by the step as the reader
// does) in every position, into an empty buffer and into one being edited.
TEST_F(Place, EveryPosition) {
  struct { int positions; int step; int place; } cases[] = {
      {1, 1, 0}, {2, 2, 0}, {3, 2, 1}, {4, 4, 0}, {5, 4, 1}, {6, 4, 2}, {7, 4, 3}};
  for (int editing : {0, 1}) {
    for (auto c : cases) {
      SCOPED_TRACE(testing::Message() << "positions " << c.positions << " editing " << editing);
      initdat();
      for (int32_t a = 0; a < 0x60; ++a) put(a, 0x00);  // existing data
      store.modified = 0;
      store.place.merge = editing;
      settings(c.positions);
      const int32_t in = 0x10 * c.step;
      posdat(in);
      EXPECT_EQ(storedat(3, ABC), 3);
      EXPECT_TRUE(store.modified);
      for (int32_t a = 0; a < 0x60; ++a) {
        int32_t rel = a - in - c.place;
        bool data = rel >= 0 && rel % c.step == 0 && rel / c.step < 3;
        int want = 0x00;
        if (data) want = ABC[rel / c.step];
        else if (c.step > 1 && !editing && a >= in && a < in + 3 * c.step) want = 0xFF;
        EXPECT_EQ(get(a), want) << "address " << a;
      }
    }
  }
}

TEST_F(Place, QuarterInEmptyBufferMakesRealFill) {
  settings(5);  // 2/4
  posdat(0x40);
  storedat(3, ABC);
  EXPECT_EQ(get(0x41), 0x61);
  EXPECT_EQ(get(0x45), 0x62);
  EXPECT_EQ(get(0x49), 0x63);
  EXPECT_EQ(buf_begin(), 0x40);
  EXPECT_EQ(buf_size(), 0x4C);
  for (int32_t a : {0x40, 0x42, 0x43, 0x44, 0x4A, 0x4B}) {
    EXPECT_EQ(get(a), 0xFF);
    EXPECT_EQ(kindat(a), SEG_MEM);
  }
}

TEST_F(Place, Range) {
  struct { int32_t at, lo, hi; int stored; int32_t first; } cases[] = {
      {0x10, 0x13, STORE_LAST, 0, 0},  // ends exactly at range_lo
      {0x10, 0x20, 0x30, 0, 0},        // wholly below
      {0x31, 0x20, 0x30, 0, 0},        // wholly above
      {0x10, 0x12, STORE_LAST, 1, 0x12},
      {0x10, 0, 0x11, 2, 0x10},        // straddles range_hi
      {0x10, 0x11, 0x11, 1, 0x11},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.at << " " << c.lo << " " << c.hi);
    initdat();
    store.modified = 0;
    settings(1, 0, c.lo, c.hi);
    posdat(c.at);
    EXPECT_EQ(storedat(3, ABC), c.stored);
    EXPECT_EQ(store.modified, c.stored > 0);
    EXPECT_EQ(buf_size(), c.stored ? c.first + c.stored : 0);
    if (c.stored) {
      EXPECT_EQ(buf_begin(), c.first);
      EXPECT_EQ(get(c.first), ABC[c.first - c.at]);
    }
  }
}

// A split run is clipped by data byte: byte k has the scaled incoming
// address at + k * step, and only the bytes whose address lies in the range
// are stored, each at its own place.
TEST_F(Place, SplitRunClippedByDataByte) {
  static const uint8_t RUN[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
  struct { int positions; int32_t at, lo, hi; int first, stored; int32_t dest; } cases[] = {
      {2, 0x20, 0x24, STORE_LAST, 2, 6, 0x24},  // 1/2: bytes at 0x20 and 0x22 go
      {2, 0x20, 0x25, STORE_LAST, 3, 5, 0x26},  // an odd range_lo keeps the groups
      {3, 0x20, 0x24, STORE_LAST, 2, 6, 0x25},  // 2/2: the odd place
      {2, 0x20, 0, 0x27, 0, 4, 0x20},           // range_hi cuts after byte 3
      {2, 0x20, 0x23, 0x2A, 2, 4, 0x24},        // both ends
      {2, 0x20, 0x2E, STORE_LAST, 7, 1, 0x2E},  // only the last byte
      {2, 0x20, 0x2F, STORE_LAST, 0, 0, 0},     // past the last byte
      {5, 0x40, 0x48, STORE_LAST, 2, 6, 0x49},  // 2/4: from byte 2, at place 1
      {7, 0x40, 0, 0x4F, 0, 4, 0x43},           // 4/4: bytes 0 to 3
      {4, 0x40, 0x41, 0x44, 1, 1, 0x44},        // 1/4: byte 1 alone
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "positions " << c.positions << " range "
                                    << c.lo << "," << c.hi);
    initdat();
    store.modified = 0;
    store.place.merge = 1;  // byte by byte: only the data bytes become set
    settings(c.positions, 0, c.lo, c.hi);
    posdat(c.at);
    EXPECT_EQ(storedat(8, RUN), c.stored);
    EXPECT_EQ(store.modified, c.stored > 0);
    const int step = c.positions >= 4 ? 4 : 2;
    for (int32_t a = 0; a < 0x80; ++a) {
      int32_t rel = a - c.dest;
      bool data = c.stored > 0 && rel >= 0 && rel % step == 0 && rel / step < c.stored;
      if (data) {
        EXPECT_EQ(get(a), RUN[c.first + rel / step]) << "address " << a;
      } else {
        EXPECT_EQ(kindat(a), SEG_UNSET) << "address " << a;
      }
    }
  }
}

TEST_F(Place, OffsetAndLimit) {
  struct { int64_t at; int32_t offset; int positions; int stored; int32_t first, size; } cases[] = {
      {0x10, 0x1000, 1, 3, 0x1010, 0x1013},
      {0x10, -0x10, 1, 3, 0, 3},
      {0x10, -0x11, 1, 2, 0, 2},                    // the byte below 0 goes
      {STORE_LAST - 1, 0, 1, 2, STORE_LAST - 1, STORE_END},
      {0x10, STORE_LAST - 0x11, 1, 2, STORE_LAST - 1, STORE_END},
      {0x90000000LL, 0, 1, 0, 0, 0},                // outside any range
      {0x40000000LL * 4, 0, 4, 0, 0, 0},
      {STORE_LAST - 7, 0, 5, 2, STORE_LAST - 7, STORE_END},
      {STORE_LAST - 2, 0, 7, 0, 0, 0},              // 4/4: even the first byte lands past the end  // 2/4: third byte past the end
      {0x10, 0x7FFFFFF0, 1, 0, 0, 0},               // the offset takes it all past the end
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.at << " " << c.offset);
    initdat();
    store.place.merge = 0;
    settings(c.positions, c.offset);
    EXPECT_EQ(storedat_at(c.at, 3, ABC), c.stored);
    EXPECT_EQ(buf_size(), c.size);
    if (c.stored) {
      EXPECT_EQ(buf_begin(), c.first);
    }
  }
}

TEST_F(Place, LongRunsOverChunks) {
  // 20000 bytes with 1/4 make an 80000-byte image: more than one insertion.
  std::vector<uint8_t> v(20000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 13);
  settings(4);
  posdat(0);
  EXPECT_EQ(storedat(20000, v.data()), 20000);
  EXPECT_EQ(buf_size(), 80000);
  for (int32_t i = 0; i < 20000; i += 997) {
    EXPECT_EQ(get(i * 4), v[static_cast<size_t>(i)]);
    EXPECT_EQ(get(i * 4 + 1), 0xFF);
  }
  EXPECT_EQ(get(79996), v[19999]);
}

TEST_F(Place, OverwritesExistingData) {
  for (int32_t a = 0; a < 20; ++a) put(a, 0x11);
  settings(1);
  posdat(5);
  storedat(3, ABC);
  EXPECT_EQ(buf_size(), 20);
  EXPECT_EQ(get(4), 0x11);
  EXPECT_EQ(get(5), 0x61);
  EXPECT_EQ(get(7), 0x63);
  EXPECT_EQ(get(8), 0x11);
}

TEST_F(Place, NothingForEmptyRuns) {
  settings(1);
  posdat(0);
  EXPECT_EQ(storedat(0, ABC), 0);
  EXPECT_EQ(storedat(-1, ABC), 0);
  EXPECT_FALSE(store.modified);
}

// Records loaded one after another join into segments of up to 4096 bytes;
// a gap or a tight budget makes new segments, and the bytes are the same.
TEST_F(Place, ConsecutiveRecordsShareSegments) {
  settings(1);
  auto rec = [](int32_t a) {
    std::vector<uint8_t> r(16);
    for (int i = 0; i < 16; ++i) r[static_cast<size_t>(i)] = static_cast<uint8_t>((a + i) * 5);
    return r;
  };
  for (int32_t a = 0; a < 10000; a += 16) {
    posdat(a);
    ASSERT_EQ(storedat(16, rec(a).data()), 16);
  }
  EXPECT_EQ(segcount(), 4);  // 4096 + 4096 + 1808 and the empty last one
  posdat(0);
  EXPECT_EQ(store.cur->length, 4096);
  for (int32_t a = 20000; a < 20320; a += 16) {  // after a hole
    posdat(a);
    storedat(16, rec(a).data());
  }
  EXPECT_EQ(segcount(), 6);
  mem_setbudget(mem_inuse());  // growing a block fails: condensing or spilling instead
  for (int32_t a = 20320; a < 24000; a += 16) {
    posdat(a);
    storedat(16, rec(a).data());
  }
  mem_setbudget(-1);
  EXPECT_TRUE(haslog("Condensing in-memory edit structure, please standby ..."));
  EXPECT_EQ(buf_size(), 24000);
  EXPECT_EQ(buf_begin(), 0);
  auto check = [&](int32_t from, int32_t to) {
    for (int32_t a = from; a < to; a += 512) {
      auto got = read(a, 512);
      ASSERT_EQ(got.size(), 512u);
      for (int32_t i = 0; i < 512; ++i) {
        bool hole = a + i >= 10000 && a + i < 20000;
        ASSERT_EQ(got[static_cast<size_t>(i)], hole ? 0xFF : static_cast<uint8_t>((a + i) * 5)) << a + i;
      }
    }
  };
  check(0, 23552);
  EXPECT_EQ(kindat(15000), SEG_UNSET);
}

// place_run alone: which bytes of a run land where, and whether anything
// after the run can still land.
TEST(PlaceRun, EdgeCases) {
  constexpr int32_t L = STORE_LAST;
  struct {
    const char* name;
    int positions;
    int32_t offset, lo, hi;
    int64_t at, n;
    int64_t first, count, addr;
    int more;
  } cases[] = {
      {"all, whole range", 1, 0, 0, L, 0x10, 3, 0, 3, 0x10, 1},
      {"empty run", 1, 0, 0, L, 0x10, 0, 0, 0, 0, 1},
      {"ends exactly at range_lo", 1, 0, 0x13, L, 0x10, 3, 0, 0, 0, 1},
      {"starts below range_lo", 1, 0, 0x12, L, 0x10, 3, 2, 1, 0x12, 1},
      {"straddles range_hi", 1, 0, 0, 0x11, 0x10, 3, 0, 2, 0x10, 0},
      {"ends exactly at range_hi", 1, 0, 0, 0x12, 0x10, 3, 0, 3, 0x10, 0},
      {"one before range_hi", 1, 0, 0, 0x13, 0x10, 3, 0, 3, 0x10, 1},
      {"wholly above the range", 1, 0, 0x20, 0x30, 0x31, 3, 0, 0, 0, 0},
      {"1/2", 2, 0, 0, L, 0x40, 3, 0, 3, 0x40, 1},
      {"2/2", 3, 0, 0, L, 0x40, 3, 0, 3, 0x41, 1},
      {"1/4", 4, 0, 0, L, 0x40, 3, 0, 3, 0x40, 1},
      {"2/4", 5, 0, 0, L, 0x40, 3, 0, 3, 0x41, 1},
      {"3/4", 6, 0, 0, L, 0x40, 3, 0, 3, 0x42, 1},
      {"4/4", 7, 0, 0, L, 0x40, 3, 0, 3, 0x43, 1},
      {"1/2, odd range_lo drops whole data bytes", 2, 0, 0x25, L, 0x20, 8, 3, 5, 0x26, 1},
      {"2/4, range_lo inside the run", 5, 0, 0x48, L, 0x40, 8, 2, 6, 0x49, 1},
      {"1/4, range_hi cuts a group", 4, 0, 0x41, 0x44, 0x40, 8, 1, 1, 0x44, 0},
      {"1/2, range_hi between two data bytes", 2, 0, 0, 0x21, 0x20, 2, 0, 1, 0x20, 0},
      {"offset moves the first byte below 0", 1, -0x11, 0, L, 0x10, 3, 1, 2, 0, 1},
      {"offset moves all below 0, more may land", 1, -0x100, 0, L, 0, 16, 0, 0, 0, 1},
      {"2/2, offset -1: byte 0 lands at 0", 3, -1, 0, L, 0, 3, 0, 3, 0, 1},
      {"1/2, offset -1: byte 0 would be at -1", 2, -1, 0, L, 0, 3, 1, 2, 1, 1},
      {"offset to the last address", 1, L - 0x11, 0, L, 0x10, 3, 0, 2, L - 1, 0},
      {"1/2, odd offset: byte at the last address", 2, 1, 0, L, L - 1, 3, 0, 1, L, 0},
      {"2/4 near the end: the third byte is past it", 5, 0, 0, L, L - 7, 3, 0, 2, L - 6, 0},
      {"4/4: even the first byte is past the end", 7, 0, 0, L, L - 2, 3, 0, 0, 0, 0},
      {"offset takes it all past the end", 1, 0x7FFFFFF0, 0, L, 0x10, 3, 0, 0, 0, 0},
      {"address past the buffer", 1, 0, 0, L, 0x90000000LL, 3, 0, 0, 0, 0},
      {"1/4 multiply does not fit 32 bits", 4, 0, 0, L, 0x40000000LL * 4, 3, 0, 0, 0, 0},
      {"1/2 multiply is negative in 32 bits", 2, 0, 0, L, 0x40000000LL * 2, 3, 0, 0, 0, 0},
      {"negative offset brings a high address back", 1, -0x10000000, 0x10000000, L, 0x10000000,
       3, 0, 3, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_place pl;
    pl.positions = c.positions;
    pl.offset = c.offset;
    pl.range_lo = c.lo;
    pl.range_hi = c.hi;
    const placed p = place_run(pl, c.at, c.n);
    EXPECT_EQ(p.count, c.count);
    if (c.count > 0) {
      EXPECT_EQ(p.first, c.first);
      EXPECT_EQ(p.addr, c.addr);
      EXPECT_EQ(p.at, c.at + c.first * p.step);
    }
    EXPECT_EQ(p.more, c.more);
  }
}

// Bytes lost at the buffer's end: the first one the range lets in (a range
// whose top reaches the last address lets in everything above it), and
// whether the input must still be read to see if more would be lost.
TEST(PlaceRun, DataPastTheEnd) {
  constexpr int32_t L = STORE_LAST;
  struct {
    const char* name;
    int positions;
    int32_t offset, lo, hi;
    int64_t at, n;
    int64_t over;
    int top;
  } cases[] = {
      {"all inside", 1, 0, 0, L, 0x10, 3, -1, 0},
      {"ends at the last address", 1, 0, 0, L, L - 2, 3, -1, 1},
      {"straddles the end", 1, 0, 0, L, L - 1, 3, L + 1, 1},
      {"wholly past the end, the whole range", 1, 0, 0, L, L + 0x11, 3, L + 0x11, 1},
      {"past the end but above a range that stops short", 1, 0, 0, 0xFFFF, L + 1, 3, -1, 0},
      {"offset takes it past the end", 1, L - 7, 0, L, 8, 8, L + 1, 1},
      {"a shifted range reaching the end still lets it in", 1, -0x1000, 0x1000, L + 0x1000,
       L + 0x1001, 2, L + 1, 1},
      {"1/2: a scaled address past the range", 2, 0, 0, L, 0x20000000, 2, L + 1, 1},
      {"4/4: the place takes the byte past", 7, 0, 0, L, L - 2, 1, L + 1, 1},
      {"range_lo above the first byte past the end", 1, 0, L + 5, 0x7FFFFFFF, L + 1, 8,
       L + 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_place pl;
    pl.positions = c.positions;
    pl.offset = c.offset;
    pl.range_lo = c.lo;
    pl.range_hi = c.hi;
    const placed p = place_run(pl, c.at, c.n);
    EXPECT_EQ(p.over, c.over);
    EXPECT_EQ(p.top, c.top);
  }
}

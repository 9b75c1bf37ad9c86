// The format writers on their own: a run at an output address in, the text
// of its records out, with the state a format carries from run to run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/transfer/wrfmt.h"
#include "editor/transfer/wrpick.h"
#include "editor/transfer/wrrec.h"

namespace {

std::vector<uint8_t> bytes(const char* hex) {
  std::vector<uint8_t> v;
  for (const char* p = hex; p[0] && p[1]; p += 2) v.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return v;
}

// Bytes 0, 1, 2, ... for the long runs.
std::vector<uint8_t> counting(int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return v;
}

std::string text(char* t, int k) { return std::string(t, static_cast<size_t>(k)); }

// The first `width` characters of each line: the record's mark, count,
// address and type, for runs too long to spell out.
std::string heads(const std::string& s, size_t width) {
  std::string h;
  for (size_t at = 0; at < s.size();) {
    size_t e = s.find("\r\n", at);
    h += s.substr(at, width) + " ";
    at = e + 2;
  }
  return h;
}

// The data digits, 16 bytes at a time where the bytes after the run may be
// read, one at a time otherwise: every byte value, every length up to three
// blocks of 16, the same text and sum as "%02X" of each byte.
TEST(FormatWriters, DataDigitsOfEveryByteValue) {
  std::vector<uint8_t> d(256 + 64);
  for (size_t i = 0; i < d.size(); i++) d[i] = static_cast<uint8_t>(i * 167 + 13);
  for (int at = 0; at < 256; at += 7)
    for (int n = 0; n <= 48; n++)
      for (int avail : {0, n, n + 15, n + 16}) {
        std::string want;
        uint32_t wsum = 0;
        char two[3];
        for (int i = 0; i < n; i++) {
          snprintf(two, sizeof two, "%02X", d[static_cast<size_t>(at + i)]);
          want += two;
          wsum += d[static_cast<size_t>(at + i)];
        }
        std::vector<char> t(static_cast<size_t>(2 * n + 32), '#');
        uint32_t sum = 5;
        char* e = wrf_hex(t.data(), d.data() + at, n, &sum, avail);
        ASSERT_EQ(std::string(t.data(), e), want) << "at " << at << " n " << n << " avail " << avail;
        ASSERT_EQ(sum, wsum + 5) << "at " << at << " n " << n << " avail " << avail;
      }
  // All 256 values once.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; i++) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<char> t(512 + 32);
  uint32_t sum = 0;
  char* e = wrf_hex(t.data(), all.data(), 256, &sum, 256);
  std::string want;
  for (int i = 0; i < 256; i++) want += std::string(1, HEX_DIGIT[i >> 4]) + HEX_DIGIT[i & 15];
  EXPECT_EQ(std::string(t.data(), e), want);
  EXPECT_EQ(sum, 255u * 256u / 2u);
}

// A split's bytes: every 2nd or 4th, for every count up to past four
// blocks of 16, from a run that ends right at the last byte taken (the
// sanitizer build sees any read past it).
TEST(FormatWriters, PickEvery2ndOr4thByte) {
  for (int step : {2, 4})
    for (int n = 1; n <= 70; n++) {
      std::vector<uint8_t> d(static_cast<size_t>((n - 1) * step + 1));
      for (size_t i = 0; i < d.size(); i++) d[i] = static_cast<uint8_t>(i * 89 + 7);
      std::vector<uint8_t> got(static_cast<size_t>(n)), want(static_cast<size_t>(n));
      for (int k = 0; k < n; k++) want[static_cast<size_t>(k)] = d[static_cast<size_t>(k * step)];
      if (step == 2) wr_pick<2>(got.data(), d.data(), n);
      else wr_pick<4>(got.data(), d.data(), n);
      ASSERT_EQ(got, want) << "step " << step << " n " << n;
    }
}

struct intelcase {
  uint64_t oa;
  const char* data;
  intel_wstate before;
  const char* text;
  bool over;
  intel_wstate after;
};

TEST(FormatWriters, Intel) {
  const intelcase cases[] = {
      {0, "616263", {0, 0}, ":03000000616263D7\r\n", false, {0, 0}},
      // A 64 KiB boundary splits the record; the segment record between.
      {0xFFFE, "01020304", {0, 0}, ":02FFFE000102FE\r\n:020000021000EC\r\n:020000000304F7\r\n", false, {1, 0}},
      // Past 1 MiB: the segment back to 0, then the linear base.
      {0xFFFFF, "AABB", {0xF, 0},
       ":01FFFF00AA57\r\n:020000020000FC\r\n:020000040010EA\r\n:01000000BB44\r\n", false, {0, 0x10}},
      // Coming down: the linear base back to 0, then the segment.
      {0x20000, "00", {0, 0x10}, ":020000040000FA\r\n:020000022000DC\r\n:0100000000FF\r\n", false, {2, 0}},
      // Same page: no address record.
      {0x1234567, "5A", {0, 0x123}, ":014567005AF9\r\n", false, {0, 0x123}},
      // The last address: what fits, then the run is over.
      {0xFFFFFFFF, "1122", {0, 0xFFFF}, ":01FFFF0011F0\r\n", true, {0, 0xFFFF}},
      {0x100000000ULL, "11", {0, 0}, "", true, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = bytes(c.data);
    std::vector<char> t(static_cast<size_t>(wrf_room(static_cast<int>(d.size()))));
    intel_wstate st = c.before;
    bool over = false;
    int k = wr_intel(t.data(), c.oa, d.data(), static_cast<int>(d.size()), &st, &over);
    EXPECT_EQ(text(t.data(), k), c.text);
    EXPECT_EQ(over, c.over);
    EXPECT_EQ(st.seg, c.after.seg);
    EXPECT_EQ(st.lin, c.after.lin);
  }
  char t[64];
  EXPECT_EQ(text(t, wr_intel_end(t)), ":00000001FF\r\n");
}

TEST(FormatWriters, IntelRecordBoundaries) {
  // 250 bytes a record at most, and none across 0x10000.
  const auto d = counting(600);
  std::vector<char> t(static_cast<size_t>(wrf_room(600)));
  intel_wstate st;
  bool over = false;
  int k = wr_intel(t.data(), 0xFF00, d.data(), 600, &st, &over);
  EXPECT_EQ(heads(text(t.data(), k), 9), ":FAFF0000 :06FFFA00 :02000002 :FA000000 :5E00FA00 ");
  EXPECT_FALSE(over);
}

struct sreccase {
  std::vector<std::pair<uint32_t, const char*>> runs;
  const char* text;   // the runs' records, then the end record
};

TEST(FormatWriters, Motorola) {
  const sreccase cases[] = {
      {{{0, "616263"}}, "S0030000FC\r\nS1060000616263D3\r\nS9030000FC\r\n"},
      // S1, S2 or S3 by the record's address; a change closes the block.
      {{{0x1234, "AB"}, {0x10000, "CD"}},
       "S0030000FC\r\nS1041234AB0A\r\nS9030000FC\r\nS0030000FC\r\nS2050100 00CD2C\r\nS804000000FB\r\n"},
      {{{0x1000000, "00"}}, "S0030000FC\r\nS3060100000000F8\r\nS70500000000FA\r\n"},
      {{{0xFFFFFF, "01"}, {0x1000000, "02"}, {0xFFFFFFFF, "03"}},
       "S0030000FC\r\nS205FFFFFF01FC\r\nS804000000FB\r\nS0030000FC\r\nS3060100000002F6\r\n"
       "S306FFFFFFFF03FA\r\nS70500000000FA\r\n"},
      // Nothing written: no header, no end.
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string want = c.text;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    SCOPED_TRACE(want);
    srec_wstate st;
    std::string got;
    for (const auto& r : c.runs) {
      const auto d = bytes(r.second);
      std::vector<char> t(static_cast<size_t>(wrf_room(static_cast<int>(d.size()))));
      got += text(t.data(), wr_motorola(t.data(), r.first, d.data(), static_cast<int>(d.size()), &st));
    }
    char t[64];
    got += text(t, wr_motorola_end(t, &st));
    EXPECT_EQ(got, want);
  }
}

// Start addresses: Intel 03 as read or while the address fits 16 bits,
// else 05; the Motorola end record carries it, as wide as the block's data
// records or the address needs; one block leaves out the records between
// types and ends as its widest.
TEST(FormatWriters, StartAddresses) {
  struct {
    int kind;
    uint32_t value;
    const char* intel;
  } icases[] = {
      {ENTRY_NONE, 0, ""},
      {ENTRY_SEGMENT, 0x12345, ":040000030001234590\r\n"},
      {ENTRY_LINEAR, 0x1234, ":0400000300001234B3\r\n"},
      {ENTRY_LINEAR, 0x12345, ":04000005000123458E\r\n"},
      {ENTRY_LINEAR, 0xFFFFFFFF, ":04000005FFFFFFFFFB\r\n"},
  };
  for (const auto& c : icases) {
    SCOPED_TRACE(c.intel);
    char t[64];
    hex_entry e;
    e.kind = static_cast<int16_t>(c.kind);
    e.value = c.value;
    EXPECT_EQ(text(t, wr_intel_start(t, e)), c.intel);
  }
  struct {
    std::vector<std::pair<uint32_t, const char*>> runs;
    int oneblock;
    int kind;
    uint32_t value;
    const char* text;
  } mcases[] = {
      {{{0, "61"}}, 0, ENTRY_LINEAR, 0x1234, "S0030000FC S104000061 9A S9031234B6"},
      {{{0, "61"}}, 0, ENTRY_LINEAR, 0x123456, "S0030000FC S104000061 9A S8041234565F"},
      {{{0x1000000, "00"}}, 0, ENTRY_LINEAR, 0x1234, "S0030000FC S3060100000000F8 S70500001234B4"},
      {{{0, "61"}}, 0, ENTRY_SEGMENT, 0x12345, "S0030000FC S104000061 9A S903235584"},
      {{}, 0, ENTRY_LINEAR, 0x1234, "S0030000FC S9031234B6"},
      {{{0x1234, "AB"}, {0x10000, "CD"}}, 1, ENTRY_NONE, 0,
       "S0030000FC S1041234AB0A S205010000CD2C S804000000FB"},
      {{{0x10000, "CD"}, {0x1234, "AB"}}, 1, ENTRY_LINEAR, 0x10, "S0030000FC S205010000CD2C "
                                                              "S1041234AB0A S804000010EB"},
  };
  for (const auto& c : mcases) {
    std::string want = c.text;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    for (size_t k = 0; (k = want.find('S', k + 1)) != std::string::npos;) want.insert(k, "\r\n"), k += 2;
    want += "\r\n";
    SCOPED_TRACE(want);
    srec_wstate st;
    st.oneblock = c.oneblock;
    std::string got;
    for (const auto& r : c.runs) {
      const auto d = bytes(r.second);
      std::vector<char> t(static_cast<size_t>(wrf_room(static_cast<int>(d.size()))));
      got += text(t.data(), wr_motorola(t.data(), r.first, d.data(), static_cast<int>(d.size()), &st));
    }
    hex_entry e;
    e.kind = static_cast<int16_t>(c.kind);
    e.value = c.value;
    char t[64];
    got += text(t, wr_motorola_end(t, &st, e));
    EXPECT_EQ(got, want);
  }
}

TEST(FormatWriters, MotorolaRecordBoundaries) {
  // 250 bytes a record; the type follows each record's own address.
  const auto d = counting(300);
  std::vector<char> t(static_cast<size_t>(wrf_room(300)));
  srec_wstate st;
  int k = wr_motorola(t.data(), 0xFFC0, d.data(), 300, &st);
  EXPECT_EQ(heads(text(t.data(), k), 10), "S0030000FC S1FDFFC000 S9030000FC S0030000FC S2360100BA ");
  EXPECT_EQ(st.type, 2);
}

// A long run in one call (whole records of one type go a quicker way) is
// the text of its records written one call each, across the type changes
// at 0x10000 and 0x1000000 and from every record size the saves use.
TEST(FormatWriters, MotorolaLongRunEqualsRecordByRecord) {
  const auto d = counting(4096 + 64);
  for (uint32_t oa : {0x0u, 0xFF00u, 0xFFF9u, 0xFFFF00u, 0xFFFFFBu, 0x08000000u, 0xFFFFFF00u}) {
    for (int rec : {14, 7, 16, 250, 1}) {
      for (int n : {4096, 4095, 2 * rec, 2 * rec + 1, 3 * rec - 1}) {
        for (int before : {0, 1, 2, 3}) {
          SCOPED_TRACE(std::to_string(oa) + " rec " + std::to_string(rec) + " n " + std::to_string(n) +
                       " after type " + std::to_string(before));
          std::vector<char> a(static_cast<size_t>(wrf_room(n, rec))), b(a.size());
          srec_wstate sa, sb;
          sa.type = sb.type = before;
          const std::string whole = text(a.data(), wr_motorola(a.data(), oa, d.data(), n, &sa, rec));
          std::string each;
          for (int i = 0; i < n; i += rec) {
            const int k = n - i < rec ? n - i : rec;
            each += text(b.data(), wr_motorola(b.data(), oa + static_cast<uint32_t>(i), d.data() + i, k, &sb, rec));
          }
          ASSERT_EQ(whole, each);
          ASSERT_EQ(sa.type, sb.type);
        }
      }
    }
  }
}

struct tekcase {
  uint32_t oa;
  const char* data;
  const char* text;
  bool over;
};

TEST(FormatWriters, Tek) {
  const tekcase cases[] = {
      {0x0100, "616263", "/0100030461626318\r\n", false},
      // 16-bit addresses: the bytes below 0x10000, then over.
      {0xFFFE, "010203", "/FFFE023D010203\r\n", true},
      {0x10000, "01", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = bytes(c.data);
    std::vector<char> t(static_cast<size_t>(wrf_room(static_cast<int>(d.size()))));
    bool over = false;
    int k = wr_tek(t.data(), c.oa, d.data(), static_cast<int>(d.size()), &over);
    EXPECT_EQ(text(t.data(), k), c.text);
    EXPECT_EQ(over, c.over);
  }
  // A long run: 250 bytes a record, and the limit in the middle of one.
  const auto d = counting(600);
  std::vector<char> t(static_cast<size_t>(wrf_room(600)));
  bool over = false;
  int k = wr_tek(t.data(), 0xFE00, d.data(), 600, &over);
  EXPECT_EQ(heads(text(t.data(), k), 7), "/FE00FA /FEFAFA /FFF40C ");
  EXPECT_TRUE(over);
  char e[64];
  EXPECT_EQ(text(e, wr_tek_end(e)), "/00000000\r\n");
}

TEST(FormatWriters, Straight) {
  struct {
    int nd;   // digits already in the line
    const char* data;
    const char* text;
    const char* end;
  } cases[] = {
      {0, "616263", "616263", "\r\n"},
      {0, "000102030405060708090A0B0C0D0E0F10", "000102030405060708090A0B0C0D0E0F\r\n10", "\r\n"},
      {30, "FF", "FF\r\n", ""},
      {0, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = bytes(c.data);
    std::vector<char> t(static_cast<size_t>(wrf_room(static_cast<int>(d.size()))));
    straight_wstate st;
    st.nd = c.nd;
    EXPECT_EQ(text(t.data(), wr_straight(t.data(), d.data(), static_cast<int>(d.size()), &st)), c.text);
    EXPECT_EQ(text(t.data(), wr_straight_end(t.data(), &st)), c.end);
    EXPECT_EQ(st.nd, 0);
  }
}

}  // namespace

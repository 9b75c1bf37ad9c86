// The number readers and writers: DOS scanf/printf behaviour in 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "editor/forms/checks.h"

namespace {

// Checks the readers and writers of numbers that the forms use, in hex and in decimal. The readers
// return how many values they found, and a value is compared only when that count says it was
// read. Tables of texts cover signs, blanks, trailing characters and overflow; the last test sends
// values through wrlong and back through rdlong.
struct longcase {
  const char* text;
  int dec;
  int n;      // values read
  int32_t v;  // the value when one was read
};

TEST(numbers, long_reads_like_dos_scanf) {
  const longcase cases[] = {
      {"1234", 0, 1, 0x1234},
      {"  ff", 0, 1, 0xFF},
      {"-F0000", 0, 1, -0xF0000},
      {"+10", 0, 1, 0x10},
      {"12xyz", 0, 1, 0x12},
      {"0x10", 0, 1, 0},
      {"0x10", 1, 1, 0},
      {"-", 0, 0, 0},
      {"-", 1, 0, 0},
      {"", 0, 0, 0},
      {"   ", 0, 0, 0},
      {"xyz", 0, 0, 0},
      {"FFFFFFFF", 0, 1, -1},
      {"100000001", 0, 1, 1},        // gathered in 32 bits: the 9th digit wraps away
      {"80000000", 0, 1, INT32_MIN},
      {"4294967297", 1, 1, 1},       // decimal wraps the same way
      {"-5", 1, 1, -5},
      {"12ab", 1, 1, 12},
      {"AB", 1, 0, 0},               // not a decimal digit
  };
  for (const auto& c : cases) {
    // 77 is not an expected value, so a reader that reports success without storing anything is
    // caught, even where 0 is expected.
    int32_t v = 77;
    int n = rdlong(c.text, c.dec, &v);
    EXPECT_EQ(n, c.n) << c.text << " dec " << c.dec;
    if (c.n == 1) {
      EXPECT_EQ(v, c.v) << c.text << " dec " << c.dec;
    }
  }
}

TEST(numbers, word_keeps_low_16_bits) {
  const struct { const char* text; int dec; int n; uint16_t v; } cases[] = {
      {"10005", 0, 1, 5},
      {"FFFF", 0, 1, 0xFFFF},
      {"65536", 1, 1, 0},
      {"65535", 1, 1, 65535},
      {"-1", 1, 1, 0xFFFF},
      {"-1", 0, 1, 0xFFFF},
      {"100", 0, 1, 0x100},
      {"g", 0, 0, 0},
  };
  // Overflow drops the high bits: hex 10005 gives 5, decimal 65536 gives 0, and -1 gives FFFF.
  for (const auto& c : cases) {
    uint16_t v = 7;
    EXPECT_EQ(rdword(c.text, c.dec, &v), c.n) << c.text;
    if (c.n) {
      EXPECT_EQ(v, c.v) << c.text;
    }
  }
}

TEST(numbers, range_needs_comma_right_after_first_number) {
  const struct { const char* text; int n; int32_t lo, hi; } cases[] = {
      {"0,FF", 2, 0, 0xFF},
      {"0, FF", 2, 0, 0xFF},
      {"  10,20zz", 2, 0x10, 0x20},
      {"0 ,FF", 1, 0, 0},
      {"FF", 1, 0xFF, 0},
      {"0,", 1, 0, 0},
      {",5", 0, 0, 0},
      {"-1,5", 2, -1, 5},
  };
  // Blanks may follow the comma but not precede it: "0, FF" gives two values, "0 ,FF" only the
  // first.
  for (const auto& c : cases) {
    int32_t lo = 0, hi = 0;
    EXPECT_EQ(rdrange(c.text, 0, &lo, &hi), c.n) << c.text;
    if (c.n >= 1) {
      EXPECT_EQ(lo, c.lo) << c.text;
    }
    if (c.n == 2) {
      EXPECT_EQ(hi, c.hi) << c.text;
    }
  }
}

TEST(numbers, writers_use_32_bit_and_16_bit_formats) {
  char buf[40];
  // Hex has no minus sign: -F0000 is written as 100000000 less F0000, which is FFF10000, eight
  // digits.
  EXPECT_EQ(wrlong(buf, sizeof buf, 0, -0xF0000), 8);
  EXPECT_STREQ(buf, "FFF10000");
  wrlong(buf, sizeof buf, 1, -0xF0000);
  EXPECT_STREQ(buf, "-983040");
  wrlong(buf, sizeof buf, 0, 0x1FFFFFFF);
  EXPECT_STREQ(buf, "1FFFFFFF");
  wrrange(buf, sizeof buf, 0, 0, 0xFFFFF);
  EXPECT_STREQ(buf, "0,FFFFF");
  wrrange(buf, sizeof buf, 1, 0, 0xFFFFF);
  EXPECT_STREQ(buf, "0,1048575");
  wrword(buf, sizeof buf, 0, 0xFF);
  EXPECT_STREQ(buf, "FF");
  wrword(buf, sizeof buf, 1, 0xFFFF);
  EXPECT_STREQ(buf, "65535");
  // A small buffer cuts the text and reports what it holds.
  EXPECT_EQ(wrlong(buf, 4, 0, 0x12345), 3);
  // Three digits and the closing zero byte fill the 4 bytes; snprintf would have returned 5, the
  // uncut length.
  EXPECT_STREQ(buf, "123");
}

TEST(numbers, written_value_reads_back) {
  // The negative values matter most in hex, where -1 is written FFFFFFFF and must wrap back to -1
  // on reading.
  const int32_t values[] = {0, 1, -1, 0x7FFFFFFF, INT32_MIN, -0xF0000, 0x1FFFFFFF};
  for (int dec = 0; dec < 2; dec++) {
    for (int32_t v : values) {
      char buf[40];
      wrlong(buf, sizeof buf, dec, v);
      int32_t back = 0;
      ASSERT_EQ(rdlong(buf, dec, &back), 1) << buf;
      EXPECT_EQ(back, v) << buf;
    }
  }
}

}  // namespace

// Line status from the marks a host line puts into what it reads.
#include <gtest/gtest.h>
#include <string>

#include "pc/machine.h"

TEST(HostMarks, BytesBreaksAndErrorsOutOfTheMarks) {
  struct row {
    std::string raw;
    bool parity;
    std::string bytes;   // what enters the receiver
    std::string status;  // the line status bits of each, one char each
    size_t left;         // bytes of an unfinished mark kept for the next read
  } rows[] = {
      {"ab", false, "ab", std::string(2, '\0'), 0},
      {"\xff\xff", false, "\xff", std::string(1, '\0'), 0},
      {std::string("\xff\0\0", 3), false, std::string(1, '\0'), "\x10", 0},
      {std::string("x\xff\0y", 4), false, "xy", std::string("\0\x08", 2), 0},
      {std::string("\xff\0y", 3), true, "y", "\x04", 0},
      {"a\xff", false, "a", std::string(1, '\0'), 1},
      {std::string("a\xff\0", 3), false, "a", std::string(1, '\0'), 2},
  };
  for (auto& r : rows) {
    std::vector<uint8_t> raw(r.raw.begin(), r.raw.end());
    std::deque<pc_rxbyte> out;
    host_marks(raw, out, r.parity);
    std::string bytes, status;
    for (auto& b : out) {
      bytes.push_back(char(b.byte));
      status.push_back(char(b.lsr));
    }
    EXPECT_EQ(bytes, r.bytes) << testing::PrintToString(r.raw);
    EXPECT_EQ(status, r.status) << testing::PrintToString(r.raw);
    EXPECT_EQ(raw.size(), r.left) << testing::PrintToString(r.raw);
  }
  // A mark split over two reads comes out whole.
  std::vector<uint8_t> raw{'a', 0xFF, 0};
  std::deque<pc_rxbyte> out;
  host_marks(raw, out, false);
  raw.push_back('b');
  host_marks(raw, out, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].byte, 'b');
  EXPECT_EQ(out[1].lsr, 0x08);
  EXPECT_TRUE(raw.empty());
}

// The UART's registers as the line behind it sees them: speed and format,
// the attention pulse, a line that goes away.
#include <gtest/gtest.h>

#include "pc/double.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;

struct Seam : ::testing::Test {
  void SetUp() override {
    pc_stop();
    for (const char* v : {"KQ_COM1", "KQ_COM2", "KQ_COM3", "KQ_COM4"}) setenv(v, "", 1);
    pc_start();
    pc_set_pacing(0);
    pc_attach_double(1);
  }
  void TearDown() override { pc_stop(); }
};

}  // namespace

TEST_F(Seam, DivisorAndLineControlBecomeTheLineFormat) {
  struct row {
    uint16_t divisor;
    uint8_t lcr;
    uint32_t baud;
    int bits;
    char parity;
    int stop;
  } rows[] = {
      {3, 0x03, 38400, 8, 'N', 1},   {12, 0x1A, 9600, 7, 'E', 1},   {96, 0x0A, 1200, 7, 'O', 1},
      {1, 0x2B, 115200, 8, 'M', 1},  {1, 0x3B, 115200, 8, 'S', 1},  {72, 0x07, 1600, 8, 'N', 2},
      {1046, 0x00, 110, 5, 'N', 1},  {1047, 0x03, 0, 8, 'N', 1},    {1152, 0x03, 0, 8, 'N', 1},
      {0, 0x03, 0, 8, 'N', 1},
  };
  inb(COM1 + 5);  // first touch: the line opens
  for (const row& r : rows) {
    outb(COM1 + 3, 0x80);
    outb(COM1, uint8_t(r.divisor));
    outb(COM1 + 1, uint8_t(r.divisor >> 8));
    outb(COM1 + 3, r.lcr);
    pc_lineformat f = pc_double_format(1);
    SCOPED_TRACE(testing::Message() << "divisor " << r.divisor << " lcr " << int(r.lcr));
    EXPECT_EQ(f.baud, r.baud);
    EXPECT_EQ(f.bits, r.bits);
    EXPECT_EQ(f.parity, r.parity);
    EXPECT_EQ(f.stop, r.stop);
  }
}

TEST_F(Seam, AttentionPulseIsANulWhereTheLineHasNoBreak) {
  outb(COM1 + 3, 0x80);
  outb(COM1, 0x80);  // divisor 1152: 100 baud
  outb(COM1 + 1, 0x04);
  outb(COM1 + 3, 0x03);
  outb(COM1, 0x00);
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(pc_double_sent(1), std::string(1, '\0'));
  EXPECT_EQ(pc_double_breaks(1), 0);  // only the break bit counts as one
  outb(COM1 + 3, 0x43);
  outb(COM1 + 3, 0x03);
  EXPECT_EQ(pc_double_breaks(1), 1);
}

TEST_F(Seam, LineGoneReadsAsModemLinesOffAndDropsOutput) {
  outb(COM1 + 4, 0x0B);
  inb(COM1 + 6);  // clear the deltas
  EXPECT_EQ(inb(COM1 + 6), 0xB0);  // CTS, DSR, DCD on
  pc_double_gone(1);
  EXPECT_EQ(inb(COM1 + 6), 0x0B);  // each fell: delta CTS, DSR, DCD
  EXPECT_EQ(inb(COM1 + 6), 0x00);
  outb(COM1, 'x');
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(pc_double_sent(1), "");
  EXPECT_TRUE(inb(COM1 + 5) & 0x40);  // the transmitter still empties
}

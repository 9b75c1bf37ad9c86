// The serial driver on the machine model's line double.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "tests/terminal/asy_helpers.h"

namespace {

// Base addresses. The tests reach the UART's registers by offset: +3 is line control, +4 modem
// control; +0 and +1 are the divisor latch while bit 7 of line control is set, else data and
// interrupt enable.
constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t COM3 = 0x3E8;
constexpr char XON = 0x11, XOFF = 0x13;

struct Asy : ::testing::Test {
  void SetUp() override {
    asy_machine_double();
  }
  void TearDown() override {
    for (int h = 0; h < ASY_SLOTS; h++) asyclose(h, 1);
    pc_stop();
    asyreset();
  }
  // Opens as KQ does: mode, baud, DTR and RTS on, 8N1.
  int open_kq(int port, int line, int rx, int tx, uint16_t mode) {
    int h = asyopen(port, line, rx, tx);
    if (h < 0) return h;
    asy_setup(h, mode, 9600);
    settle();
    // Drops what COM1 sent during set-up, so a test sees its own output only.
    pc_double_take(1);
    return h;
  }
  static void settle() { ASSERT_EQ(pc_settle(), 0); }
  // max must not exceed the 512 bytes of buf. An error code comes back as an empty string.
  static std::string read_all(int h, int max) {
    std::string s;
    uint8_t buf[512];
    int n = asyread(h, buf, max);
    if (n > 0) s.assign(reinterpret_cast<char*>(buf), size_t(n));
    return s;
  }
  static int rts(int com) { return pc_double_lines(com) & 2; }
};

TEST_F(Asy, FlowControlLevelsOfA256Ring) {
  int h = open_kq(1, 4, 256, 256, 0x20C);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(asyports[h].xofflevel, 191);
  EXPECT_EQ(asyports[h].xonlevel, 64);
  EXPECT_EQ(asyports[h].rtsofflevel, 223);
  EXPECT_EQ(asyports[h].rtsonlevel, 32);
  pc_double_send(1, std::string(190, 'a'));
  settle();
  EXPECT_EQ(pc_double_sent(1), "");
  pc_double_send(1, "b");
  settle();
  EXPECT_EQ(pc_double_take(1), std::string(1, XOFF));  // at the 191st unread byte
  pc_double_send(1, std::string(31, 'c'));
  settle();
  EXPECT_TRUE(rts(1));
  pc_double_send(1, "d");
  settle();
  EXPECT_FALSE(rts(1));  // dropped at the 223rd
  EXPECT_EQ(asyctl(h, ASY_RXCOUNT, nullptr), 223);
  EXPECT_EQ(read_all(h, 158).size(), 158u);  // 65 left
  settle();
  EXPECT_EQ(pc_double_sent(1), "");
  EXPECT_EQ(read_all(h, 1), "a");  // 64 left
  settle();
  EXPECT_EQ(pc_double_take(1), std::string(1, XON));
  // XON goes out at 64, but RTS waits for 32: the two holds end separately.
  EXPECT_FALSE(rts(1));
  read_all(h, 31);  // 33 left
  EXPECT_FALSE(rts(1));
  read_all(h, 1);  // 32 left
  EXPECT_TRUE(rts(1));
  // Of 190 a, one b, 31 c and one d, 158 + 1 + 31 + 1 = 191 are read, which leaves the last 32.
  std::string rest = read_all(h, 100);
  EXPECT_EQ(rest, std::string(31, 'c') + "d");
  EXPECT_EQ(asyports[h].flags & (ASY_XOFFWANT | ASY_XOFFSENT | ASY_RTSOFF), 0);
}

TEST_F(Asy, ReceivedXoffHoldsAndXonRestartsTransmission) {
  int h = open_kq(1, 4, 256, 256, 0x20C);
  ASSERT_EQ(h, 0);
  // The peer says XOFF as soon as it has seen ten bytes.
  int seen = 0;
  pc_double_peer(1, [&seen](uint8_t) {
    if (++seen == 10) pc_double_send(1, std::string(1, XOFF));
  });
  std::string data;
  for (int i = 0; i < 100; i++) data.push_back(char('0' + i % 10));
  ASSERT_EQ(asywrite(h, reinterpret_cast<const uint8_t*>(data.data()), 100), 100);
  settle();
  // pc_double_sent leaves the record in place, unlike pc_double_take, so the check after XON can
  // compare the whole text.
  size_t held = pc_double_sent(1).size();
  EXPECT_GE(held, 10u);
  EXPECT_LE(held, 12u);  // only what was already in the UART went on
  EXPECT_TRUE(asyports[h].flags & ASY_XOFFRCVD);
  pc_double_send(1, std::string(1, XON));  // no call from our side
  settle();
  EXPECT_EQ(pc_double_sent(1), data);
  EXPECT_EQ(asyctl(h, ASY_TXCOUNT, nullptr), 0);
}

TEST_F(Asy, EightByteTransmitRingTakesSeven) {
  int h = open_kq(1, 4, 256, 8, 0x208);
  ASSERT_EQ(h, 0);
  // Holds the sender first; otherwise the double, which takes no time per character, would empty
  // the ring while it is being counted.
  pc_double_send(1, std::string(1, XOFF));
  settle();
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(asywrite(h, bytes, 10), 7);
  EXPECT_EQ(asyctl(h, ASY_TXFREE, nullptr), 0);
  EXPECT_EQ(asyctl(h, ASY_TXCOUNT, nullptr), 7);
  EXPECT_EQ(asywrite(h, bytes, 1), 0);
  EXPECT_EQ(asyctl(h, ASY_TXFLUSH, nullptr), 0);
  EXPECT_EQ(asyctl(h, ASY_TXFREE, nullptr), 7);
  settle();
  EXPECT_EQ(pc_double_sent(1), "");
}

TEST_F(Asy, GatheredLineErrorsAreReportedOnce) {
  int h = open_kq(1, 4, 256, 256, 0x20C);
  ASSERT_EQ(h, 0);
  pc_double_send_err(1, 'x', 0x04);
  pc_double_send_err(1, 0, 0x10);
  settle();
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  // 0x04 (parity) and 0x10 (break) from two bytes combine to 0x14. ASY_GET also clears what it
  // reports, so the second call gives 0.
  EXPECT_EQ(p.lsr, 0x14);
  EXPECT_EQ(p.msr & 0x30, 0x30);
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.lsr, 0);
  pc_double_send_err(1, 'y', 0x08);
  settle();
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.lsr, 0x08);
  // Bytes received with an error stay in the ring; the explicit length keeps the NUL in the
  // expected text.
  EXPECT_EQ(read_all(h, 10), std::string("x\0y", 3));
}

TEST_F(Asy, ResultCodes) {
  EXPECT_EQ(asyopen(2, 3, 256, 256), ASY_NOPORT);      // BIOS word 0
  EXPECT_EQ(asyopen(0x2F8, 3, 256, 256), ASY_NOPORT);  // nothing at the address
  // A refused open must leave the slot unused.
  EXPECT_EQ(asyports[0].port, 0);
  EXPECT_EQ(asyopen(1, 16, 256, 256), ASY_NOPORT);
  pc_double_fault(1, PC_FAULT_LATCH);
  EXPECT_EQ(asyopen(1, 4, 256, 256), ASY_NOPORT);
  pc_double_fault(1, PC_FAULT_IIR);
  EXPECT_EQ(asyopen(1, 4, 256, 256), ASY_NOPORT);
  EXPECT_EQ(asyports[0].port, 0);
  pc_double_fault(1, PC_FAULT_NONE);
  EXPECT_EQ(asyopen(1, 4, 7, 256), ASY_BADSIZE);
  EXPECT_EQ(asyopen(1, 4, 256, 16385), ASY_BADSIZE);
  // On a slot that is not open asyctl answers ASY_BADHANDLE, while asyread and asyclose answer
  // ASY_NOTOPEN; 2 and -1 lie outside the two slots.
  EXPECT_EQ(asyctl(0, ASY_TXFREE, nullptr), ASY_BADHANDLE);  // port 0
  EXPECT_EQ(asyread(0, nullptr, 0), ASY_NOTOPEN);
  EXPECT_EQ(asyclose(0, 1), ASY_NOTOPEN);
  EXPECT_EQ(asywrite(2, nullptr, 0), ASY_BADHANDLE);
  EXPECT_EQ(asyctl(-1, ASY_GET, nullptr), ASY_BADHANDLE);
  pc_attach_double(3);
  EXPECT_EQ(asyopen(1, 4, 8, 16384), 0);
  EXPECT_EQ(asyopen(COM3, 11, 256, 256), 1);
  EXPECT_EQ(asyopen(1, 4, 256, 256), ASY_NOROOM);
  EXPECT_EQ(asyctl(1, 5, nullptr), 0);  // operations without effect
  EXPECT_EQ(asyctl(1, 99, nullptr), 0);
}

TEST_F(Asy, SlaveLineGetsEndOfInterruptAtBothControllers) {
  pc_attach_double(3);
  uint8_t master = inb(0x21), slave = inb(0xA1);
  int h = asyopen(COM3, 11, 256, 256);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(inb(0x21), master);
  EXPECT_EQ(inb(0xA1), slave & ~0x08);
  EXPECT_EQ(pc_getvect(0x73), asyint0);
  pc_double_send(3, "abc");
  settle();
  EXPECT_EQ(read_all(h, 10), "abc");  // one interrupt after another got through
  // 0x0B selects the in-service register for reading, 0x0A the request register again. A bit left
  // set would mean a missing end of interrupt, which holds back further interrupts of the same or
  // lower priority.
  for (uint16_t cmd : {0x20, 0xA0}) {
    outb(cmd, 0x0B);
    EXPECT_EQ(inb(cmd), 0) << "in service at " << cmd;
    outb(cmd, 0x0A);
  }
  EXPECT_NE(isr_seen.load(), 0);
  asyclose(h, 1);
  EXPECT_EQ(inb(0xA1), slave | 0x08);
  EXPECT_EQ(pc_getvect(0x73), nullptr);
}

TEST_F(Asy, CloseRestoresWhatOpenFoundAndMasksTheLine) {
  // Settings left by someone else: 2400 baud, 7E1, one interrupt enabled, DTR.
  outb(COM1 + 3, 0x80);
  // 115200 / 2400 = 48. The latch has to be written before 0x1A clears bit 7, and the interrupt
  // enable after it, since both share COM1 + 1.
  outb(COM1, 48);
  outb(COM1 + 1, 0);
  outb(COM1 + 3, 0x1A);
  outb(COM1 + 1, 0x02);
  outb(COM1 + 4, 0x01);
  outb(0x21, inb(0x21) & ~0x10);
  pc_isr before = [] {};
  pc_setvect(0x0C, before);
  int h = open_kq(1, 4, 256, 256, 0x20C);
  ASSERT_EQ(h, 0);
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.baud, 9600);
  EXPECT_EQ(p.lcr, 3);
  // DTR and RTS (3) plus OUT2 (0x08), which lets the UART's interrupt through on a PC.
  EXPECT_EQ(p.mcr, 0x0B);
  EXPECT_EQ(p.ier, 0x0F);
  ASSERT_EQ(asyclose(h, 0), 0);
  // 0x9A is the earlier 0x1A with bit 7 set, which makes the divisor readable.
  outb(COM1 + 3, 0x9A);
  EXPECT_EQ(inb(COM1), 48);
  EXPECT_EQ(inb(COM1 + 1), 0);
  outb(COM1 + 3, 0x1A);
  EXPECT_EQ(inb(COM1 + 3), 0x1A);
  EXPECT_EQ(inb(COM1 + 1), 0x02);
  EXPECT_EQ(inb(COM1 + 4), 0x09);  // OUT2 on
  EXPECT_TRUE(inb(0x21) & 0x10);   // masked, though it was open before
  EXPECT_EQ(pc_getvect(0x0C), before);
}

TEST_F(Asy, ZeroDivisorHasADefinedOutcome) {
  outb(COM1 + 3, 0x80);
  outb(COM1, 0);
  outb(COM1 + 1, 0);
  outb(COM1 + 3, 0x03);
  int h = asyopen(1, 4, 256, 256);
  ASSERT_EQ(h, 0);
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  // A divisor of 0 reads as baud 0 instead of causing a division by zero, and the attention pulse
  // is refused at that rate.
  EXPECT_EQ(p.baud, 0);
  EXPECT_EQ(asyctl(h, ASY_ATTN, &p), ASY_BADSIZE);
  p.baud = 0;
  EXPECT_EQ(asyctl(h, ASY_SET, &p), 0);
  p.baud = 19200;
  asyctl(h, ASY_SET, &p);
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.baud, 19200);
  asyclose(h, 1);
  outb(COM1 + 3, 0x83);
  EXPECT_EQ(inb(COM1) | inb(COM1 + 1), 0);  // the latch as found
}

TEST_F(Asy, FullReceiveRingDropsNewBytesAsOverrun) {
  int h = open_kq(1, 4, 8, 8, 0);
  ASSERT_EQ(h, 0);
  pc_double_send(1, "1234567890");
  settle();
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.lsr & 0x02, 0x02);
  // A ring of 8 holds 7: the oldest seven stay, and 8, 9 and 0 are dropped.
  EXPECT_EQ(read_all(h, 20), "1234567");
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.lsr, 0);
}

TEST_F(Asy, AttentionPulseIsANulAtTheSlowRateAndTheRateComesBack) {
  int h = open_kq(1, 4, 256, 256, 0x20C);
  ASSERT_EQ(h, 0);
  asyparm p{};
  EXPECT_EQ(asyctl(h, ASY_ATTN, &p), 0);
  const uint8_t sp = ' ';
  asywrite(h, &sp, 1);
  settle();
  // The blank, queued right after the pulse, must not overtake the NUL.
  EXPECT_EQ(pc_double_sent(1), std::string("\0 ", 2));
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.baud, 9600);
  EXPECT_EQ(p.lcr, 3);
}

TEST_F(Asy, StripModeClearsBitSeven) {
  int h = open_kq(1, 4, 256, 256, 0x200);
  ASSERT_EQ(h, 0);
  pc_double_send(1, "\xC1\x42");
  settle();
  // 0xC1 & 0x7F = 0x41, 'A'; 0x42 has bit 7 clear and stays 'B'.
  EXPECT_EQ(read_all(h, 10), "AB");
}

TEST_F(Asy, CtsHoldsTransmissionUntilItComesBack) {
  int h = open_kq(1, 4, 256, 256, 0x204);
  ASSERT_EQ(h, 0);
  pc_double_modem(1, 0, 1, 1, 0);
  settle();
  EXPECT_TRUE(asyports[h].flags & ASY_CTSHOLD);
  const uint8_t msg[3] = {'a', 'b', 'c'};
  EXPECT_EQ(asywrite(h, msg, 3), 3);
  settle();
  EXPECT_EQ(pc_double_sent(1), "");
  // Nothing is called on the driver here: the return of CTS alone must start the transmission.
  pc_double_modem(1, 1, 1, 1, 0);
  settle();
  EXPECT_EQ(pc_double_sent(1), "abc");
  // DSR off reads in the gathered modem status.
  pc_double_modem(1, 1, 0, 1, 0);
  settle();
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  // 0x10 is CTS, 0x20 DSR.
  EXPECT_EQ(p.msr & 0x30, 0x10);
}

// The handler takes the flags word and writes it back whole (transmit,
// receive), so the program's changes to it must wait until it returns. A
// stand-in handler holds the word until the program is inside ASY_SET:
// waiting at its int_off for the handler to end, or back from it (a driver
// that changed the mode without disabling interrupts). The mode set there
// (the flow control) must survive the handler's write.
std::atomic<int> hold_step{0};
std::atomic<bool> set_returned{false};

void holding_handler() {
  uint16_t f = asyports[0].flags;
  int first = 0;
  if (!hold_step.compare_exchange_strong(first, 1)) return asyint0();  // held once only
  for (int i = 0; i < 10000 && hold_step == 1; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 10000 && pc_int_queued() == 0 && !set_returned; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hold_step = pc_int_queued() ? 3 : 4;
  asyports[0].flags = f;
  asyint0();
}

TEST_F(Asy, SetChangesTheModeOnlyWhileTheHandlerIsOut) {
  int h = open_kq(1, 4, 256, 256, 0);
  ASSERT_EQ(h, 0);
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  p.mode = 0x20C;
  hold_step = 0;
  set_returned = false;
  pc_setvect(0x0C, holding_handler);
  pc_double_send(1, "x");  // its interrupt runs the stand-in on the device thread
  for (int i = 0; i < 10000 && hold_step != 1; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(hold_step, 1);
  hold_step = 2;
  asyctl(h, ASY_SET, &p);
  set_returned = true;
  settle();
  EXPECT_EQ(hold_step, 3);  // the program waited for the handler at its int_off
  EXPECT_EQ(asyports[h].flags & ASY_MODE, 0x20C);
  EXPECT_EQ(read_all(h, 10), "x");
}

// Enabling the transmitter interrupt with the holding register empty
// raises it while the driver thinks the transmitter idle. Two bytes wait in
// the ring as asywrite leaves them before it disables interrupts: the
// handler sends them, and the program's next asywrite must queue its byte
// behind them rather than write it over the one in the holding register.
TEST_F(Asy, TransmitterInterruptWhileIdleLeavesTheTransmitterBusy) {
  int h = open_kq(1, 4, 256, 256, 0);
  ASSERT_EQ(h, 0);
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  p.baud = 300;  // 33 ms a character: the handler's second byte waits in the register
  asyctl(h, ASY_SET, &p);
  settle();
  pc_set_pacing(1);
  asyport& a = asyports[h];
  ASSERT_EQ(a.flags & ASY_TXBUSY, 0);
  uint16_t put = a.txput;
  for (char c : {'a', 'b'}) {
    a.txring[put] = uint8_t(c);
    put = uint16_t((put + 1) % a.txsize);
  }
  a.txput = put;
  int_off();
  outb(COM1 + 1, 0x0F);
  int_on();
  for (int i = 0; i < 2000 && a.txget != a.txput; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(a.txget, a.txput);
  EXPECT_EQ(inb(COM1 + 5) & 0x20, 0);  // 'b' in the holding register
  const uint8_t c = 'c';
  EXPECT_EQ(asywrite(h, &c, 1), 1);
  for (int i = 0; i < 2000 && pc_double_sent(1).size() < 3; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pc_double_sent(1), "abc");
}

}  // namespace

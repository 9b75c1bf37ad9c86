// The machine model: UART registers, the 8259 pair, interrupt delivery,
// BIOS data area, time of day, the interrupts-disabled lock, the console double.
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <fstream>
#include <pthread.h>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/double.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;

struct Model : ::testing::Test {
  void SetUp() override {
    pc_stop();
    setenv("KQ_COM1", "", 1);
    setenv("KQ_COM2", "", 1);
    setenv("KQ_COM3", "", 1);
    setenv("KQ_COM4", "", 1);
    unsetenv("KQ_LPT1");
    pc_start();
    pc_set_pacing(0);
  }
  void TearDown() override {
    pc_stop();
    pc_set_clock(nullptr, nullptr);
  }
};

std::atomic<int> hits{0};
std::atomic<int> last_iir{-1};
void count_isr() {
  hits++;
  pc_news();
  outb(0x20, 0x20);
  // Serve every cause, as a driver does.
  for (;;) {
    uint8_t iir = inb(COM1 + 2);
    if (iir & 1) break;
    last_iir = iir;
    if (iir == 0x04) inb(COM1);
    if (iir == 0x06) inb(COM1 + 5);
    if (iir == 0x00) inb(COM1 + 6);
  }
}

// COM1 on the line double, its received-data interrupt counted by count_isr
// (line 4 unmasked, OUT2 on).
void com1_counting() {
  pc_attach_double(1);
  hits = 0;
  pc_setvect(0x0C, count_isr);
  outb(0x21, inb(0x21) & ~0x10);
  outb(COM1 + 1, 0x01);
  outb(COM1 + 4, 0x0B);
}

void set_divisor(uint16_t base, uint16_t d) {
  outb(base + 3, 0x83);
  outb(base, uint8_t(d));
  outb(base + 1, uint8_t(d >> 8));
  outb(base + 3, 0x03);
}

}  // namespace

TEST_F(Model, BiosWordsFollowThePortsPresent) {
  EXPECT_EQ(pc_peekw(0x40, 0), 0);
  pc_attach_double(1);
  pc_attach_double(3);
  EXPECT_EQ(pc_peekw(0x40, 0), 0x3F8);
  EXPECT_EQ(pc_peekw(0x40, 2), 0);
  EXPECT_EQ(pc_peekw(0x40, 4), 0x3E8);
  EXPECT_EQ(pc_peekw(0x40, 8), 0);  // no KQ_LPT1: no printer
  EXPECT_EQ(pc_peekb(0xF000, 0xFFFE), 0xFC);
  // An address without a UART floats high.
  EXPECT_EQ(inb(0x2F8 + 2), 0xFF);
}

TEST_F(Model, MissingDeviceMeansNoPort) {
  pc_stop();
  setenv("KQ_COM2", "/nonexistent/tty", 1);
  unsetenv("KQ_COM3");  // default /dev/ttyS2: present only if the host has it
  pc_start();
  EXPECT_EQ(pc_peekw(0x40, 2), 0);
  EXPECT_EQ(inb(0x2F8 + 2), 0xFF);
}

TEST_F(Model, DeviceThatCannotBeOpenedHasNoBiosWord) {
  // COM2's device exists but is no serial line: found when the program
  // looks for the port, so its word reads 0 and one port less is counted.
  char tmpl[] = "/tmp/kqmodelXXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  pc_stop();
  setenv("KQ_COM2", tmpl, 1);
  pc_start();
  uint16_t ports = (pc_peekw(0x40, 0x10) >> 9) & 7;
  testing::internal::CaptureStderr();
  EXPECT_EQ(pc_peekw(0x40, 2), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string(tmpl) + ": not a serial line\n");
  EXPECT_EQ((pc_peekw(0x40, 0x10) >> 9) & 7, ports - 1);
  EXPECT_EQ(pc_peekw(0x40, 2), 0);  // and told once
  EXPECT_EQ(inb(0x2F8 + 2), 0xFF);
  // A word the program changed is its own: no device is opened for it.
  pc_stop();
  pc_start();
  pc_pokew(0x40, 2, 0x2E8);
  testing::internal::CaptureStderr();
  EXPECT_EQ(pc_peekw(0x40, 2), 0x2E8);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  unlink(tmpl);
}

TEST_F(Model, DivisorLatchAndRegisters) {
  pc_attach_double(1);
  outb(COM1 + 3, 0x80);
  for (int v : {0, 1, 0x55, 0xAA, 0xFF}) {
    outb(COM1, uint8_t(v));
    EXPECT_EQ(inb(COM1), v);
  }
  outb(COM1 + 1, 0x12);
  EXPECT_EQ(inb(COM1 + 1), 0x12);
  outb(COM1 + 3, 0x03);
  EXPECT_EQ(inb(COM1 + 1), 0);  // IER, not the latch
  EXPECT_EQ(inb(COM1 + 2) & 0xF8, 0);
  EXPECT_EQ(inb(COM1 + 2), 0x01);  // nothing pending
  outb(COM1 + 7, 0x5A);
  EXPECT_EQ(inb(COM1 + 7), 0x5A);
  EXPECT_EQ(inb(COM1 + 5) & 0x60, 0x60);  // transmitter idle
}

TEST_F(Model, PolledTransmitAndReceive) {
  pc_attach_double(1);
  set_divisor(COM1, 12);
  for (char c : std::string("AT\r")) {
    while (!(inb(COM1 + 5) & 0x20)) {
    }
    outb(COM1, uint8_t(c));
  }
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(pc_double_sent(1), "AT\r");
  pc_double_send(1, "ok");
  ASSERT_EQ(pc_settle(), 0);
  // Only one byte in the receiver at a time; the next waits for it to be read.
  EXPECT_EQ(inb(COM1 + 5) & 1, 1);
  EXPECT_EQ(inb(COM1), 'o');
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(inb(COM1), 'k');
  EXPECT_EQ(inb(COM1 + 5) & 1, 0);
}

TEST_F(Model, LineErrorsAndModemDeltas) {
  pc_attach_double(1);
  pc_double_send_err(1, 'x', 0x04);
  ASSERT_EQ(pc_settle(), 0);
  uint8_t lsr = inb(COM1 + 5);
  EXPECT_EQ(lsr & 0x1F, 0x05);
  EXPECT_EQ(inb(COM1 + 5) & 0x1E, 0);  // read once, then cleared
  EXPECT_EQ(inb(COM1 + 6) & 0xF0, 0xB0);  // CTS, DSR, DCD on
  pc_double_modem(1, 0, 1, 1, 0);
  EXPECT_EQ(inb(COM1 + 6), 0xA1);  // CTS off, delta CTS
  EXPECT_EQ(inb(COM1 + 6), 0xA0);
}

// DSR and DCD that fall (the far end closed, or dropped its lines after its
// last data) fall once the bytes that came before are in the receiver, so
// a program that ends at the fall has read them all; CTS acts at once, and
// so does a fall with nothing on its way. The same for a line that is gone.
TEST_F(Model, ModemLinesFallAfterTheBytesBeforeThem) {
  for (bool gone : {false, true}) {
    pc_stop();
    pc_start();
    pc_set_pacing(0);
    pc_attach_double(1);
    set_divisor(COM1, 12);
    pc_double_send(1, "abc");
    if (gone)
      pc_double_gone(1);
    else
      pc_double_modem(1, 0, 0, 0, 0);
    std::string got;
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(pc_settle(), 0);
      uint8_t msr = inb(COM1 + 6);
      EXPECT_EQ(msr & 0x10, 0) << gone << i;          // CTS off at once
      EXPECT_EQ(msr & 0xA0, i < 2 ? 0xA0 : 0) << gone << i;   // DSR, DCD: with the last byte
      ASSERT_EQ(inb(COM1 + 5) & 1, 1) << gone << i;
      got += char(inb(COM1));
    }
    EXPECT_EQ(got, "abc") << gone;
    EXPECT_EQ(inb(COM1 + 6) & 0xB0, 0) << gone;
    if (gone) continue;
    pc_double_modem(1, 1, 1, 1, 0);   // back, and off again with nothing on its way
    ASSERT_EQ(pc_settle(), 0);
    EXPECT_EQ(inb(COM1 + 6) & 0x20, 0x20);
    pc_double_modem(1, 1, 0, 1, 0);
    EXPECT_EQ(inb(COM1 + 6) & 0x20, 0);
  }
}

TEST_F(Model, Out2GatesTheInterruptAndMaskHoldsIt) {
  pc_attach_double(1);
  hits = 0;
  pc_setvect(0x0C, count_isr);
  outb(0x21, inb(0x21) & ~0x10);
  outb(COM1 + 1, 0x01);  // received data
  outb(COM1 + 4, 0x03);  // DTR, RTS, no OUT2
  pc_double_send(1, "a");
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(hits, 0);
  inb(COM1);
  outb(COM1 + 4, 0x0B);
  pc_double_send(1, "b");
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(last_iir, 0x04);
  // Masked at the controller: the request waits until the mask opens.
  outb(0x21, inb(0x21) | 0x10);
  pc_double_send(1, "c");
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(hits, 1);
  outb(0x21, inb(0x21) & ~0x10);
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(hits, 2);
}

namespace {
std::atomic<int> noeoi_hits{0};
void no_eoi_isr() {
  noeoi_hits++;
  inb(COM1);  // serves the cause but never ends the interrupt
}

TEST_F(Model, InServiceLineBlocksUntilEndOfInterrupt) {
  pc_attach_double(1);
  noeoi_hits = 0;
  pc_setvect(0x0C, no_eoi_isr);
  outb(0x21, inb(0x21) & ~0x10);
  outb(COM1 + 1, 0x01);
  outb(COM1 + 4, 0x0B);
  pc_double_send(1, "a");
  ASSERT_EQ(pc_settle(), 0);
  pc_double_send(1, "b");
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(noeoi_hits, 1);
  outb(0x20, 0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(inb(0x20), 0x10);
  outb(0x20, 0x64);  // specific end of interrupt for line 4
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(noeoi_hits, 2);  // the request latched meanwhile is delivered now
}

TEST_F(Model, InterruptsWaitWhileDisabled) {
  com1_counting();
  EXPECT_EQ(int_off(), 1);
  EXPECT_EQ(int_off(), 0);  // already disabled
  pc_double_send(1, "a");
  for (int i = 0; i < 200 && !(inb(COM1 + 5) & 1); i++) pc_sleep_ms(1);
  pc_sleep_ms(20);
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(int_on(), 0);
  EXPECT_EQ(int_on(), 1);
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(hits, 1);
}

TEST_F(Model, TransmitIsPacedAtTheBaudRate) {
  pc_attach_double(1);
  pc_set_pacing(1);
  set_divisor(COM1, 96);  // 1200 baud: 8.33 ms a character
  int64_t t0 = pc_now_ms();
  for (int i = 0; i < 12; i++) {
    while (!(inb(COM1 + 5) & 0x20)) {
    }
    outb(COM1, 'x');
  }
  while ((inb(COM1 + 5) & 0x40) == 0) pc_sleep_ms(1);
  int64_t took = pc_now_ms() - t0;
  EXPECT_GE(took, 95);  // 12 characters, 100 ms on the line
  EXPECT_EQ(pc_double_sent(1), std::string(12, 'x'));
}

TEST_F(Model, TimeOfDayFromTheClock) {
  static int64_t now = 0;
  pc_set_clock([] { return now; }, [](int64_t ms) { now += ms; });
  now = (int64_t(23) * 3600 + 59 * 60 + 59) * 1000 + 990;
  EXPECT_EQ(pc_timeofday(), 8639999);
  pc_sleep_ms(10);
  EXPECT_EQ(pc_timeofday(), 0);  // midnight
  pc_set_clock(nullptr, nullptr);
  int32_t t = pc_timeofday();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 8640000);
}

TEST_F(Model, PrinterPortEchoesIntoTheFile) {
  pc_stop();
  std::string path = testing::TempDir() + "lpt1.txt";
  std::remove(path.c_str());
  setenv("KQ_LPT1", path.c_str(), 1);
  pc_start();
  uint16_t lpt = pc_peekw(0x40, 8);
  ASSERT_EQ(lpt, 0x378);
  EXPECT_TRUE(inb(lpt + 1) & 0x80);
  for (char c : std::string("hi\r")) {
    outb(lpt, uint8_t(c));
    outb(lpt + 2, 0x0D);
    outb(lpt + 2, 0x0C);
  }
  pc_stop();
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "hi\r");
  unsetenv("KQ_LPT1");
}

TEST_F(Model, ConsoleDoubleTakesKeysAndCollectsOutput) {
  pc_con_double(1);
  EXPECT_EQ(dos_conin(), -1);
  pc_con_feed(std::string("a\0;", 3));
  EXPECT_EQ(dos_conwait(0), 1);
  EXPECT_EQ(dos_conin(), 'a');
  EXPECT_EQ(dos_conin(), 0);
  EXPECT_EQ(dos_conin(), ';');
  dos_conout('x');
  dos_conout('\n');
  EXPECT_EQ(pc_con_take(), "x\n");
  pc_con_double(0);
}

TEST_F(Model, BreakFlag) {
  dos_setbreak(0);
  EXPECT_EQ(dos_getbreak(), 0);
  dos_setbreak(1);
  EXPECT_EQ(dos_getbreak(), 1);
}

TEST_F(Model, ScriptedPeerAnswersInTurn) {
  pc_attach_double(1);
  pc_double_script(1, {{"", "hello\r"}, {"AT\r", "OK\r"}, {"X", "bye"}});
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(pc_double_pending(1), 5u);  // the first reply at once: one byte in the receiver
  EXPECT_EQ(pc_double_script_left(1), 2u);
  std::string got;
  auto drain = [&] {
    for (int i = 0; i < 100; i++) {
      ASSERT_EQ(pc_settle(), 0);
      if (!(inb(COM1 + 5) & 1)) break;
      got.push_back(char(inb(COM1)));
    }
  };
  drain();
  EXPECT_EQ(got, "hello\r");
  for (char c : std::string("xAT\r")) outb(COM1, uint8_t(c)), pc_settle();
  drain();
  EXPECT_EQ(got, "hello\rOK\r");
  EXPECT_EQ(pc_double_script_left(1), 1u);
}

TEST_F(Model, BreakBitAndLoopback) {
  pc_attach_double(1);
  outb(COM1 + 3, 0x43);
  EXPECT_EQ(pc_double_lines(1) & 0x40, 0x40);
  outb(COM1 + 3, 0x03);
  EXPECT_EQ(pc_double_breaks(1), 1);
  // Loopback: what is sent comes back, modem inputs follow the outputs.
  outb(COM1 + 4, 0x10 | 0x01);
  EXPECT_EQ(inb(COM1 + 6) & 0xF0, 0x20);  // DSR from DTR only
  outb(COM1, 'L');
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(inb(COM1 + 5) & 1, 1);
  EXPECT_EQ(inb(COM1), 'L');
  EXPECT_EQ(pc_double_sent(1), "");
}

TEST_F(Model, IdentificationByPriority) {
  pc_attach_double(1);
  outb(COM1 + 1, 0x0F);
  pc_double_send_err(1, 'e', 0x08);
  pc_double_modem(1, 0, 1, 1, 0);
  ASSERT_EQ(pc_settle(), 0);
  // Line status, received data, transmitter empty, modem status; each is
  // cleared by what serves it.
  EXPECT_EQ(inb(COM1 + 2), 0x06);
  inb(COM1 + 5);
  EXPECT_EQ(inb(COM1 + 2), 0x04);
  EXPECT_EQ(inb(COM1), 'e');
  EXPECT_EQ(inb(COM1 + 2), 0x02);  // reading it clears this one
  EXPECT_EQ(inb(COM1 + 2), 0x00);
  inb(COM1 + 6);
  EXPECT_EQ(inb(COM1 + 2), 0x01);
}

// A printer output with no room (a pipe nobody reads) shows busy instead of
// stopping the machine, keeps the byte it could not write, and takes the
// next one once there is room again.
TEST_F(Model, PrinterWithoutRoomReportsBusyAndKeepsTheByte) {
  pc_stop();
  std::string path = testing::TempDir() + "lpt1_fifo_" + std::to_string(getpid());
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int rd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rd, 0);
  setenv("KQ_LPT1", path.c_str(), 1);
  pc_start();
  uint16_t lpt = pc_peekw(0x40, 8);
  auto strobe = [lpt](uint8_t c) {
    outb(lpt, c);
    outb(lpt + 2, 0x0D);
    outb(lpt + 2, 0x0C);
  };
  size_t printed = 0;
  while ((inb(lpt + 1) & 0x80) && printed < (1u << 24)) strobe(uint8_t('a' + printed++ % 26));
  ASSERT_FALSE(inb(lpt + 1) & 0x80) << "never busy";
  strobe('!');  // ignored while busy
  EXPECT_FALSE(inb(lpt + 1) & 0x80);
  std::string got;
  char buf[4096];
  for (ssize_t n; got.size() < printed && (n = read(rd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  EXPECT_TRUE(inb(lpt + 1) & 0x80);  // the kept byte went out
  strobe('z');
  for (ssize_t n; (n = read(rd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  ASSERT_EQ(got.size(), printed + 1);
  for (size_t i = 0; i < printed; i++)
    if (got[i] != char('a' + i % 26)) FAIL() << "byte " << i;
  EXPECT_EQ(got.back(), 'z');
  pc_stop();
  close(rd);
  unlink(path.c_str());
  unsetenv("KQ_LPT1");
}

// The program can wait for its interrupt handler instead of polling: news
// comes when a handler has run since it last looked, and only then.
TEST_F(Model, WaitingForNewsEndsWhenAHandlerRan) {
  com1_counting();
  ASSERT_GE(pc_news_fd(), 0);
  pc_wait_news(0);                  // what came before is seen
  EXPECT_EQ(pc_wait_news(10), 0);   // nothing ran: the wait takes its time
  pc_double_send(1, "a");
  EXPECT_EQ(pc_wait_news(10000), 1);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(pc_wait_news(10), 0);   // told once
  // A handler that ran while the program was busy elsewhere is news at
  // once, without the descriptor's wait.
  pc_double_send(1, "b");
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(pc_news_arm(), 1);
  pc_news_seen();
  EXPECT_EQ(pc_news_arm(), 0);
  pc_news_seen();
  pc_stop();
  EXPECT_EQ(pc_news_fd(), -1);
}

// The signals blocked on a thread of this process (its SigBlk line), or
// nothing when it has none.
std::optional<uint64_t> blocked_on(int tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return std::nullopt;
}

// A kill, a hang-up or a closed pipe goes to the program's own thread,
// never to the device thread; a fault of the device thread is its own and
// still reaches the program's handler.
TEST_F(Model, TheDeviceThreadTakesNoSignalMeantForTheProgram) {
  int tid = 0;
  for (int i = 0; i < 5000 && (tid = pc_device_tid()) == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto mask = blocked_on(tid);
  ASSERT_TRUE(mask.has_value());
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGCHLD, SIGALRM, SIGUSR1, SIGTSTP, SIGCONT}) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(*mask >> (s - 1) & 1);
  }
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(*mask >> (s - 1) & 1);
  }
  // The program's own thread is left as it was.
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
}

}  // namespace

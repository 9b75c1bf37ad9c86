// The transmitter held by XOFF, as an upload sees it: a program keeping the
// transmit ring full while the far end says XOFF the moment a given byte
// reaches it. The UART stops after the bytes in its registers; the device
// thread hands the line what the UART sent during one wake at once, so the
// far end may also have the rest of that wake's batch (at most a quantum
// of the line's time, 8 ms) when it says XOFF. Beyond that nothing comes
// until XON, and then the rest follows whole and in order.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/net/standin.h"
#include "tests/terminal/asy_helpers.h"

namespace {

// Bytes past the one that drew the XOFF: the two in the UART's registers
// and the one the transmitter-empty interrupt feeds while the XOFF is still
// arriving, and the rest of the batch it came in: two quanta of the line's
// time at most (a wake a little late on a busy machine).
constexpr int64_t TH_QUANTUM_US = 8000;
size_t th_past(uint32_t baud) { return 3 + size_t(2 * TH_QUANTUM_US * baud / 10 / 1000000); }

// Text without XON and XOFF.
std::string text(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; i++) s[i] = char(0x20 + (i * 13 + 5) % 95);
  return s;
}

// The program's side: keeps the transmit ring fed until everything is
// written or stop is set.
void upload(int h, const std::string& s, std::atomic<bool>& stop) {
  size_t at = 0;
  while (at < s.size() && !stop) {
    int n = asywrite(h, reinterpret_cast<const uint8_t*>(s.data()) + at, int(s.size() - at));
    if (n > 0) at += size_t(n);
    else pc_sleep_ms(2);
  }
}

// What came before and after the XOFF on a pseudo-terminal's far end: the
// peer reads what is there, byte by byte, and writes XOFF at once when the
// at-th byte is among it; after 300 ms of quiet it writes XON and reads
// the rest.
struct pty_peer {
  int fd;
  size_t total, at;
  std::string got;
  size_t at_quiet = 0;  // bytes received when the line fell quiet after the XOFF
  void run() {
    bool held = false;
    while (got.size() < total) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 300) <= 0) {
        if (!held) return;  // nothing at all: the test fails on the count
        at_quiet = got.size();
        held = false;
        if (write(fd, "\x11", 1) != 1) return;
        continue;
      }
      char buf[4096];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; i++) {
        got.push_back(buf[i]);
        if (got.size() == at) {
          if (write(fd, "\x13", 1) != 1) return;
          held = true;
        }
      }
    }
  }
};

}  // namespace

TEST(AsyTxHold, UploadStopsWithinABatchOfXoffOnATerminalLine) {
  for (uint16_t baud : {uint16_t(38400), uint16_t(9600)}) {
    SCOPED_TRACE(baud);
    int master = -1;
    asy_machine_pty(&master);
    ASSERT_GE(master, 0);
    int h = asyopen(1, 4, 256, 256);
    ASSERT_EQ(h, 0);
    asy_setup(h, ASY_XONXOFF, baud);
    // Half a second of the line, then the XOFF; as much again after it.
    std::string out = text(baud / 10);
    pty_peer peer{master, out.size(), out.size() / 2, {}, 0};
    std::atomic<bool> stop{false};
    std::thread pc([&] { upload(h, out, stop); });
    std::thread far([&] { peer.run(); });
    // The peer ends when all has come or the line stays quiet.
    far.join();
    stop = true;
    pc.join();
    EXPECT_GE(peer.at_quiet, peer.at);
    EXPECT_LE(peer.at_quiet, peer.at + th_past(baud)) << peer.at_quiet - peer.at << " bytes past the XOFF";
    EXPECT_TRUE(peer.got == out) << peer.got.size() << " of " << out.size() << " bytes";
    asyclose(h, 1);
    pc_stop();
    close(master);
  }
  unsetenv("KQ_COM1");
}

// The same over network lines, the far end a serial server of the test's
// own on loopback that says XOFF as the byte comes in.
TEST(AsyTxHold, UploadStopsWithinABatchOfXoffOnANetworkLine) {
  for (const char* scheme : {"rfc2217", "tcp"}) {
    SCOPED_TRACE(scheme);
    standin peer(std::string(scheme) == "rfc2217");
    ASSERT_GE(peer.lfd, 0);
    std::string out = text(3840);
    size_t at = out.size() / 2;
    peer.xoff_after(at);
    pc_stop();
    setenv("KQ_COM1", peer.url(scheme).c_str(), 1);
    pc_start();
    asyreset();
    int h = asyopen(1, 4, 256, 256);
    ASSERT_EQ(h, 0);
    asy_setup(h, ASY_XONXOFF, 38400);
    std::atomic<bool> stop{false};
    std::thread pc([&] { upload(h, out, stop); });
    // Quiet for 300 ms after the XOFF: what had come by then.
    size_t had = 0;
    for (int quiet = 0, i = 0; quiet < 300 && i < 10000; i++) {
      size_t n = peer.received().size();
      quiet = n == had && n >= at ? quiet + 1 : 0;
      had = n;
      pc_sleep_ms(1);
    }
    EXPECT_GE(had, at);
    EXPECT_LE(had, at + th_past(38400)) << had - at << " bytes past the XOFF";
    peer.raw("\x11");
    for (int i = 0; i < 5000 && peer.received().size() < out.size(); i++) pc_sleep_ms(1);
    stop = true;
    pc.join();
    EXPECT_TRUE(peer.received() == out) << peer.received().size() << " of " << out.size() << " bytes";
    asyclose(h, 1);
    pc_stop();
  }
  unsetenv("KQ_COM1");
}

// The driver over a real pseudo-terminal through the host line: 64 KiB each
// way at once with both kinds of flow control on, paced at the baud rate.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "tests/terminal/asy_helpers.h"

namespace {

constexpr size_t PTY_BYTES = 65536;

// Text without XON and XOFF, so the peer can tell data from flow control.
std::string pattern(size_t n, int seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; i++) s[i] = char(0x20 + (i * 7 + size_t(seed)) % 95);
  return s;
}

struct Peer {
  int fd = -1;
  std::atomic<bool> paused{false};
  std::string got;
  std::atomic<bool> done{false};
};

// Reads what the PC sends; XOFF and XON hold and release our own sending.
void peer_read(Peer* p) {
  while (p->got.size() < PTY_BYTES) {
    pollfd f{p->fd, POLLIN, 0};
    if (poll(&f, 1, 10000) <= 0) break;
    char buf[1024];
    ssize_t n = read(p->fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; i++) {
      if (buf[i] == 0x13) p->paused = true;
      else if (buf[i] == 0x11) p->paused = false;
      else p->got.push_back(buf[i]);
    }
  }
  p->done = true;
}

void peer_write(Peer* p, const std::string* data) {
  size_t at = 0;
  while (at < data->size() && !p->done) {
    if (p->paused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    size_t n = std::min<size_t>(64, data->size() - at);
    ssize_t w = write(p->fd, data->data() + at, n);
    if (w > 0) at += size_t(w);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// COM1 on a new pseudo-terminal, opened as KQ opens it (handle h); the far
// end is `master` (a test that closes it sets it to -1).
struct AsyPty : ::testing::Test {
  int master = -1;
  int h = -1;
  void SetUp() override {
    asy_machine_pty(&master);
    ASSERT_GE(master, 0);
    h = asyopen(1, 4, 256, 256);
    ASSERT_EQ(h, 0);
  }
  void TearDown() override {
    if (h >= 0) asyclose(h, 1);
    pc_stop();
    if (master >= 0) close(master);
    unsetenv("KQ_COM1");
  }
};

}  // namespace

TEST_F(AsyPty, SixtyFourKiBEachWayPacedAtTheBaudRate) {
  asy_setup(h, 0x20C, 65535);  // 115200 / 65535 gives divisor 1: 115200 baud

  std::string out = pattern(PTY_BYTES, 1), in = pattern(PTY_BYTES, 5);
  Peer peer;
  peer.fd = master;
  auto t0 = std::chrono::steady_clock::now();
  std::thread reader(peer_read, &peer);
  std::thread writer(peer_write, &peer, &in);

  std::string got;
  size_t sent = 0;
  double rx_time = 0;
  while ((got.size() < PTY_BYTES || !peer.done) && seconds_since(t0) < 180) {
    if (sent < out.size()) {
      int n = asywrite(h, reinterpret_cast<const uint8_t*>(out.data()) + sent,
                       int(std::min<size_t>(512, out.size() - sent)));
      ASSERT_GE(n, 0);
      sent += size_t(n);
    }
    uint8_t buf[256];
    int n = asyread(h, buf, sizeof buf);
    ASSERT_GE(n, 0);
    got.append(reinterpret_cast<char*>(buf), size_t(n));
    if (got.size() == PTY_BYTES && rx_time == 0) rx_time = seconds_since(t0);
    if (n == 0) pc_sleep_ms(1);
  }
  double tx_time = seconds_since(t0);
  reader.join();
  writer.join();

  EXPECT_EQ(peer.got.size(), PTY_BYTES);
  EXPECT_TRUE(peer.got == out) << "the far end got other bytes";
  EXPECT_EQ(got.size(), PTY_BYTES);
  EXPECT_TRUE(got == in) << "asyread gave other bytes";
  // Ten bit times a byte at 115200 baud: 5.7 s of line time each way, in
  // parallel. Never faster than the line; the upper end of the band is wide
  // (a slow, loaded machine takes longer) and only catches a wrong rate.
  double line = PTY_BYTES * 10.0 / 115200;
  EXPECT_GE(tx_time, 0.95 * line);
  EXPECT_GE(rx_time, 0.95 * line);
  EXPECT_LE(tx_time, 5 * line);
  asyparm q{};
  asyctl(h, ASY_GET, &q);
  EXPECT_EQ(q.lsr & 0x02, 0) << "overrun";
  EXPECT_EQ(q.msr & 0x30, 0x30);  // a pseudo-terminal's lines read as on
}

// A slow reader: the ring fills, XOFF goes out, the peer (sending at the
// line's pace, as a device does) holds, and nothing is lost. Should the peer
// react late on a busy machine, RTS holds the line before the ring is full.
TEST_F(AsyPty, SlowReaderHoldsThePeerWithXoff) {
  constexpr size_t N = 4096;
  asy_setup(h, 0x20C, 19200);
  std::string in = pattern(N, 2);
  std::atomic<bool> paused{false}, stop{false};
  std::atomic<int> xoffs{0};
  std::thread reader([&] {
    while (!stop) {
      pollfd f{master, POLLIN, 0};
      if (poll(&f, 1, 20) <= 0) continue;
      char buf[64];
      ssize_t n = read(master, buf, sizeof buf);
      for (ssize_t i = 0; i < n; i++) {
        if (buf[i] == 0x13) paused = true, xoffs++;
        if (buf[i] == 0x11) paused = false;
      }
    }
  });
  std::thread writer([&] {
    // Eight characters every eight character times of 19200 baud.
    auto next = std::chrono::steady_clock::now();
    for (size_t at = 0; at < N && !stop;) {
      std::this_thread::sleep_until(next);
      // A device that fell behind does not catch up in a burst.
      next = std::max(next + std::chrono::microseconds(8 * 521), std::chrono::steady_clock::now());
      if (paused) continue;
      ssize_t w = write(master, in.data() + at, std::min<size_t>(8, N - at));
      if (w > 0) at += size_t(w);
    }
  });
  std::string got;
  auto t0 = std::chrono::steady_clock::now();
  while (got.size() < N && seconds_since(t0) < 120) {
    uint8_t buf[16];
    int n = asyread(h, buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), size_t(std::max(n, 0)));
    pc_sleep_ms(16);  // about half the line's rate
  }
  stop = true;
  writer.join();
  reader.join();
  EXPECT_GT(xoffs.load(), 0);
  EXPECT_TRUE(got == in) << got.size() << " bytes";
  asyparm q{};
  asyctl(h, ASY_GET, &q);
  EXPECT_EQ(q.lsr & 0x02, 0) << "overrun";
}

// A peer that sends at the line's pace until XOFF reaches it, checking
// before each byte: how many it sent. A peer held up for a moment goes on
// at its pace, never in a burst.
size_t paced_until_xoff(int fd, uint32_t baud, size_t limit) {
  auto c = std::chrono::nanoseconds(10000000000LL / baud);
  auto next = std::chrono::steady_clock::now();
  for (size_t sent = 0; sent < limit; sent++) {
    std::this_thread::sleep_until(next);
    next = std::max(next + c, std::chrono::steady_clock::now());
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    for (ssize_t i = 0; i < n; i++)
      if (buf[i] == 0x13) return sent;
    if (write(fd, "a", 1) != 1) return 0;
  }
  return limit;
}

// With the program reading nothing (its screen paused), the XOFF is due on
// the byte that brings the ring to its mark (47 of a 64-byte ring) and is on
// the line within two character times of that byte, however long the device
// thread sleeps between its looks at the line (here up to a second, against
// 17 ms a character at 600 baud): the peer has sent at most three more.
TEST_F(AsyPty, XoffLeavesOnTimeWhateverTheDeviceThreadSleeps) {
  asyclose(h, 1);
  h = asyopen(1, 4, 64, 256);
  ASSERT_EQ(h, 0);
  asy_setup(h, 0x08, 600);
  pc_set_quantum(1000);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  size_t sent = paced_until_xoff(master, 600, 80);
  EXPECT_GE(sent, 47u);
  EXPECT_LE(sent, 47u + 3) << "the XOFF came " << sent - 47 << " bytes past the mark";
  pc_settle();
  EXPECT_EQ(asyctl(h, ASY_RXCOUNT, nullptr), int(std::min<size_t>(sent, 63)));
  asyparm q{};
  asyctl(h, ASY_GET, &q);
  EXPECT_EQ(q.lsr & 0x02, 0) << "overrun";
}

TEST_F(AsyPty, AttentionPulseAndMarkedBytes) {
  asy_setup(h, 0x0C, 9600);  // no stripping of bit 7
  asyparm p{};
  // A pseudo-terminal passes no break on: the pulse arrives as its NUL.
  ASSERT_EQ(asyctl(h, ASY_ATTN, &p), 0);
  char buf[8];
  pollfd f{master, POLLIN, 0};
  ASSERT_EQ(poll(&f, 1, 10000), 1);
  ASSERT_EQ(read(master, buf, sizeof buf), 1);
  EXPECT_EQ(buf[0], 0);
  // 0xFF and NUL come through as themselves.
  ASSERT_EQ(write(master, "\xff\x00\xff", 3), 3);
  std::string got;
  auto t0 = std::chrono::steady_clock::now();
  while (got.size() < 3 && seconds_since(t0) < 10) {
    uint8_t b[8];
    int n = asyread(h, b, 8);
    got.append(reinterpret_cast<char*>(b), size_t(std::max(n, 0)));
    pc_sleep_ms(1);
  }
  EXPECT_EQ(got, std::string("\xff\x00\xff", 3));
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.lsr, 0);
  EXPECT_EQ(p.baud, 9600);
}

TEST_F(AsyPty, FarEndClosingReadsAsDsrOff) {
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.msr & 0x20, 0x20);
  close(master);
  master = -1;
  auto t0 = std::chrono::steady_clock::now();
  while (seconds_since(t0) < 10) {
    asyctl(h, ASY_GET, &p);
    if (!(p.msr & 0x20)) break;
    pc_sleep_ms(1);
  }
  EXPECT_EQ(p.msr & 0x20, 0);
  // Writing to a lost line neither blocks nor fails.
  const uint8_t b = 'x';
  EXPECT_EQ(asywrite(h, &b, 1), 1);
  EXPECT_EQ(pc_settle(10000), 0);
}

// A pseudo-terminal has no RTS wire; the machine holds the far end as an
// RTS/CTS cable would. A peer that pours bytes in and knows nothing of XOFF
// fills the ring only to the RTS level while nobody reads, and nothing is lost.
TEST_F(AsyPty, RtsHoldsAPeerThatIgnoresXoff) {
  constexpr size_t N = 8192;
  asy_setup(h, ASY_STRIP | ASY_HWFLOW, 65535);  // RTS only, 115200 baud
  std::string in = pattern(N, 3);
  std::atomic<bool> stop{false};
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::thread writer([&, fd = master] {
    for (size_t at = 0; at < N && !stop;) {
      ssize_t w = write(fd, in.data() + at, N - at);
      if (w > 0) {
        at += size_t(w);
        continue;
      }
      pollfd f{fd, POLLOUT, 0};  // no room while the line is held
      poll(&f, 1, 50);
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  while (!(asyports[h].flags.load() & ASY_RTSOFF) && seconds_since(t0) < 30) pc_sleep_ms(5);
  EXPECT_TRUE(asyports[h].flags.load() & ASY_RTSOFF) << "the ring never reached the RTS level";
  pc_sleep_ms(200);  // bytes that would still come now would overrun the ring
  EXPECT_LE(asyctl(h, ASY_RXCOUNT, nullptr), 224);
  std::string got;
  while (got.size() < N && seconds_since(t0) < 60) {
    uint8_t buf[64];
    int n = asyread(h, buf, sizeof buf);
    got.append(reinterpret_cast<char*>(buf), size_t(std::max(n, 0)));
    if (n <= 0) pc_sleep_ms(1);
  }
  stop = true;
  writer.join();
  EXPECT_TRUE(got == in) << got.size() << " bytes";
  asyparm q{};
  asyctl(h, ASY_GET, &q);
  EXPECT_EQ(q.lsr & 0x02, 0) << "overrun";
}

// With RTS off from the start nothing comes in; the far end's writes stop
// when the host's buffer is full; raising RTS lets the bytes in, in order.
TEST_F(AsyPty, RtsOffStopsTheWriterUntilRaised) {
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  p.mode = ASY_STRIP;
  p.baud = 65535;
  p.mcr = 1;  // DTR only
  p.lcr = 3;
  asyctl(h, ASY_SET, &p);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string in = pattern(1 << 20, 4);
  size_t written = 0;
  auto t0 = std::chrono::steady_clock::now();
  while (written < in.size() && seconds_since(t0) < 30) {
    ssize_t w = write(master, in.data() + written, std::min<size_t>(4096, in.size() - written));
    if (w > 0) {
      written += size_t(w);
      continue;
    }
    // The line may still be opening: full only when it stays full.
    pc_sleep_ms(50);
    w = write(master, in.data() + written, 1);
    if (w <= 0) break;
    written++;
  }
  EXPECT_LT(written, in.size()) << "the host buffer never filled";
  uint8_t b[64];
  EXPECT_EQ(asyread(h, b, sizeof b), 0);
  EXPECT_EQ(asyctl(h, ASY_RXCOUNT, nullptr), 0);
  p.mcr = 3;
  asyctl(h, ASY_SET, &p);
  std::string got;
  while (got.size() < 2048 && seconds_since(t0) < 60) {
    int n = asyread(h, b, sizeof b);
    got.append(reinterpret_cast<char*>(b), size_t(std::max(n, 0)));
    if (n <= 0) pc_sleep_ms(1);
  }
  EXPECT_TRUE(got.size() >= 2048 && got.compare(0, 2048, in, 0, 2048) == 0) << got.size();
}

// Both directions at once through small rings, with XON/XOFF honoured by
// the peer: the handler on the device thread and the foreground share the
// port record. Meant for ThreadSanitizer (preset tsan); quick elsewhere.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "tests/terminal/asy_helpers.h"

namespace {

constexpr size_t STRESS_BYTES = 20000;

std::string text(size_t n, int seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; i++) s[i] = char(0x20 + (i * 13 + size_t(seed)) % 95);
  return s;
}

}  // namespace

TEST(AsyStress, BothDirectionsAtOnce) {
  asy_machine_double();
  int h = asyopen(1, 4, 64, 16);
  ASSERT_EQ(h, 0);
  asy_setup(h, 0x20C, 38400);
  asyparm p{};

  std::atomic<bool> paused{false};
  std::string peer_got;  // written on the device thread only, read after settle
  pc_double_peer(1, [&](uint8_t b) {
    if (b == 0x13) paused = true;
    else if (b == 0x11) paused = false;
    else peer_got.push_back(char(b));
  });
  std::string in = text(STRESS_BYTES, 3), out = text(STRESS_BYTES, 8);
  std::atomic<bool> quit{false};
  std::thread peer([&] {
    size_t at = 0;
    while (at < in.size() && !quit) {
      if (paused || pc_double_pending(1) > 0) {
        std::this_thread::yield();
        continue;
      }
      size_t n = std::min<size_t>(8, in.size() - at);
      pc_double_send(1, in.substr(at, n));
      at += n;
    }
  });
  // A failed assertion returns early: the peer stops and the machine with
  // it before what they use goes out of scope.
  struct stop_peer {
    std::thread& t;
    std::atomic<bool>& quit;
    ~stop_peer() {
      quit = true;
      if (t.joinable()) t.join();
      pc_stop();
    }
  } stopper{peer, quit};
  std::string got;
  size_t sent = 0;
  // A lost byte or a stalled line fails here instead of looping for ever.
  auto moved = std::chrono::steady_clock::now();
  size_t seen = 0;
  while (got.size() < in.size() || sent < out.size()) {
    ASSERT_EQ(asyports[h].lsr.load() & 0x02, 0) << "the receive ring overran after " << got.size() << " bytes";
    if (got.size() + sent != seen) {
      seen = got.size() + sent;
      moved = std::chrono::steady_clock::now();
    }
    ASSERT_LT(std::chrono::steady_clock::now() - moved, std::chrono::seconds(30))
        << "nothing moved: " << got.size() << " bytes in, " << sent << " out, flags " << asyports[h].flags.load();
    if (sent < out.size()) {
      int n = asywrite(h, reinterpret_cast<const uint8_t*>(out.data()) + sent,
                       int(std::min<size_t>(5, out.size() - sent)));
      ASSERT_GE(n, 0);
      sent += size_t(n);
    }
    uint8_t buf[7];
    int n = asyread(h, buf, sizeof buf);
    ASSERT_GE(n, 0);
    got.append(reinterpret_cast<char*>(buf), size_t(n));
    asyctl(h, ASY_TXFREE, nullptr);
    (void)asyports[h].flags.load();
  }
  peer.join();
  auto drained = std::chrono::steady_clock::now();
  while (asyctl(h, ASY_TXCOUNT, nullptr) > 0) {
    ASSERT_LT(std::chrono::steady_clock::now() - drained, std::chrono::seconds(30)) << "the transmit ring stays full";
    std::this_thread::yield();
  }
  ASSERT_EQ(pc_settle(), 0);
  EXPECT_EQ(asyports[h].flags & ASY_MODE, 0x20C);  // the flow control set up before it all
  EXPECT_TRUE(got == in);
  EXPECT_TRUE(peer_got == out);
  asyctl(h, ASY_GET, &p);
  EXPECT_EQ(p.lsr & 0x02, 0);
  asyclose(h, 1);
  pc_stop();
}

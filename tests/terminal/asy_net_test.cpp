// The driver over network lines, with the device thread running: KQ's
// wake-up, an upload and a download through kq9sim --rfc2217 and --listen.
// Under ThreadSanitizer (./test runs Asy*) this covers the network lines.
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "tests/net/sim_server.h"
#include "tests/net/standin.h"
#include "tests/terminal/asy_helpers.h"

namespace {

struct AsyNet : ::testing::Test {
  std::unique_ptr<sim_server> sim;  // goes after the port is closed
  int h = -1;
  std::string got;
  void open_to(const std::string& url) {
    pc_stop();
    setenv("KQ_COM1", url.c_str(), 1);
    pc_start();
    asyreset();
    h = asyopen(1, 4, 256, 256);
    ASSERT_EQ(h, 0);
    asy_setup(h, 0x20C, 38400);
  }
  void TearDown() override {
    if (h >= 0) asyclose(h, 1);
    pc_stop();
  }
  void send(const std::string& s) {
    size_t at = 0;
    for (int i = 0; at < s.size() && i < 100000; i++) {
      int n = asywrite(h, reinterpret_cast<const uint8_t*>(s.data()) + at, int(s.size() - at));
      at += size_t(n);
      take();
      if (n == 0) pc_sleep_ms(1);
    }
    ASSERT_EQ(at, s.size());
  }
  void take() {
    uint8_t buf[256];
    int n;
    while ((n = asyread(h, buf, sizeof buf)) > 0) got.append(reinterpret_cast<char*>(buf), size_t(n));
  }
  // Reads until want has come (10 s at most); it and what came before it
  // are dropped (what came before it kept in last_dropped).
  std::string last_dropped;
  bool expect(const std::string& want) {
    for (int i = 0; i < 10000 && got.find(want) == std::string::npos; i++) {
      take();
      pc_sleep_ms(1);
    }
    size_t at = got.find(want);
    if (at == std::string::npos) return false;
    last_dropped = got.substr(0, at);
    got.erase(0, at + want.size());
    return true;
  }
  void wake_upload_download(const char* mode, const char* scheme);
};

void AsyNet::wake_upload_download(const char* mode, const char* scheme) {
  sim = std::make_unique<sim_server>(mode);
  ASSERT_FALSE(sim->port.empty());
  open_to(std::string(scheme) + "://127.0.0.1:" + sim->port);
  asyparm p{};
  ASSERT_EQ(asyctl(h, ASY_ATTN, &p), 0);
  send(" ");
  ASSERT_TRUE(expect(">")) << got;
  // 4096 bytes holding every value 16 times, in a scattered order, as 256
  // lines of 16 bytes in hex digits.
  std::string data, text;
  for (int k = 0; k < 4096; k++) data += char((k * 167 + 13) & 0xFF);
  for (int k = 0; k < 4096; k++) {
    uint8_t b = uint8_t(data[size_t(k)]);
    text += "0123456789ABCDEF"[b >> 4];
    text += "0123456789ABCDEF"[b & 15];
    if (k % 16 == 15) text += "\r\n";
  }
  send("P\r");
  ASSERT_TRUE(expect("\x1bp")) << got;
  send(text + "\x1a");
  ASSERT_TRUE(expect("4096 bytes loaded, 0000-0FFF.")) << got;
  send("RH 0,FFF\r");
  ASSERT_TRUE(expect("\x1bh")) << got;
  ASSERT_TRUE(expect("\x04")) << got.size() << " bytes came";
  // What came before the Ctrl-D, taken apart: the same lines, the same bytes.
  std::string back = last_dropped;
  EXPECT_EQ(back, text);
  // Raw bytes both ways: every byte the device echoes as it is (blank to
  // 0x7E and 0x80 to 0xFF, IAC among them), in lines of up to 80 that a
  // Ctrl-C cancels, with bit 7 kept.
  asyctl(h, ASY_GET, &p);
  p.mode = ASY_HWFLOW | ASY_XONXOFF;
  asyctl(h, ASY_SET, &p);
  std::string bytes;
  for (int b = 0x20; b < 0x100; b++)
    if (b != 0x7F) bytes += char(b);
  for (size_t at = 0; at < bytes.size(); at += 80) {
    std::string line = bytes.substr(at, 80);
    send(line + "\x03");
    ASSERT_TRUE(expect(line + "\r\n>")) << "bytes from " << int(uint8_t(line[0])) << ": " << got;
  }
  asyctl(h, ASY_GET, &p);
  EXPECT_TRUE(p.msr & 0x20);  // DSR on throughout
  EXPECT_EQ(p.lsr & 0x1E, 0);  // no line errors, no overrun
}

TEST_F(AsyNet, Rfc2217WakeUploadAndDownload) { wake_upload_download("--rfc2217", "rfc2217"); }

TEST_F(AsyNet, RawWakeUploadAndDownload) { wake_upload_download("--listen", "tcp"); }

// RTS alone holds a device behind a server that hears of RTS off late: what
// was already on its way waits in the machine and the socket, not in the
// ring, and nothing is lost, on every kind of network line.
// What the UART sends reaches the server whole and in order (every value,
// runs of IAC among them, escaped on RFC 2217), at the line's pace, never
// faster; and a lone byte after a pause goes out at its time, not with the
// next batch or the device thread's look once a second.
TEST_F(AsyNet, SentBytesGoOutInOrderAndOnTime) {
  for (const char* scheme : {"rfc2217", "tcp"}) {
    SCOPED_TRACE(scheme);
    standin peer(std::string(scheme) == "rfc2217");
    ASSERT_GE(peer.lfd, 0);
    if (h >= 0) asyclose(h, 1);
    open_to(peer.url(scheme));
    asy_setup(h, 0, 65535);  // no flow control, 115200 baud
    std::string out;
    for (int k = 0; k < 4096; k++) out += char(k % 7 < 3 ? 0xFF : (k * 167 + 13) & 0xFF);
    auto t0 = std::chrono::steady_clock::now();
    send(out);
    for (int i = 0; i < 5000 && peer.received().size() < out.size(); i++) pc_sleep_ms(1);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(peer.received() == out) << peer.received().size() << " bytes";
    EXPECT_GE(took, 0.95 * out.size() * 10 / 115200);
    pc_sleep_ms(300);
    for (int k = 0; k < 3; k++) {
      size_t had = peer.received().size();
      auto t1 = std::chrono::steady_clock::now();
      send("\xff");
      for (int i = 0; i < 2000 && peer.received().size() == had; i++) pc_sleep_ms(1);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t1);
      EXPECT_EQ(peer.received().substr(had), "\xff");
      EXPECT_LT(ms.count(), 200) << "a lone byte waited for a later wake";
      pc_sleep_ms(100);
    }
    asyclose(h, 1);
    h = -1;
    pc_stop();
  }
}

TEST_F(AsyNet, RtsOffHoldsWhatIsOnItsWay) {
  constexpr size_t N = 8192;
  for (const char* url : {"rfc2217", "rfc2217?nomodem", "tcp"}) {
    SCOPED_TRACE(url);
    std::string scheme(url);
    standin peer(scheme != "tcp");
    ASSERT_GE(peer.lfd, 0);
    std::string in(N, ' ');
    uint32_t x = 1;
    for (auto& c : in) c = char((x = x * 1103515245 + 12345) >> 24);
    peer.feed(in);
    std::string where = peer.url(scheme == "tcp" ? "tcp" : "rfc2217");
    if (scheme.find('?') != std::string::npos) where += scheme.substr(scheme.find('?'));
    if (h >= 0) asyclose(h, 1);
    open_to(where);
    asy_setup(h, ASY_HWFLOW, 65535);  // RTS only, 115200 baud
    for (int i = 0; i < 30000 && !(asyports[h].flags.load() & ASY_RTSOFF); i++) pc_sleep_ms(1);
    ASSERT_TRUE(asyports[h].flags.load() & ASY_RTSOFF) << "the ring never reached the RTS level";
    pc_sleep_ms(200);  // bytes still let in now would overrun the ring
    EXPECT_LE(asyctl(h, ASY_RXCOUNT, nullptr), 224);
    got.clear();
    for (int quiet = 0; got.size() < N && quiet < 5000;) {
      size_t had = got.size();
      take();
      quiet = got.size() == had ? quiet + 1 : 0;
      if (got.size() < N) pc_sleep_ms(1);
    }
    EXPECT_TRUE(got == in) << got.size() << " bytes";
    asyparm q{};
    asyctl(h, ASY_GET, &q);
    EXPECT_EQ(q.lsr & 0x02, 0) << "overrun";
    if (scheme == "rfc2217") {
      EXPECT_GT(peer.rts_offs.load(), 0);  // it heard, late
    }
    asyclose(h, 1);
    h = -1;
    pc_stop();
  }
}

}  // namespace

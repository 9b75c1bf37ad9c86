// KQ 1.x sending a file over a pseudo-terminal on the host's clock: the
// polled transmitter is waited on in batches, so the line keeps its rate
// while the program sleeps once for many bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/files.h"
#include "tests/fdread.h"
#include "terminal1x/kq1x.h"

namespace {

// The host's clock, with the program's waits counted.
std::atomic<int> sleeps{0};
int64_t host_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
void host_sleep(int64_t ms) {
  sleeps++;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string answer;  // the keys the console gives, then none
int answer_get() {
  if (answer.empty()) return -1;
  int c = uint8_t(answer[0]);
  answer.erase(0, 1);
  return c;
}
void discard(uint8_t) {}
int never_ends() { return 0; }

struct kq1x_pace : ::testing::Test {
  int master = -1;
  void SetUp() override {
    int slave;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    pc_stop();
    setenv("KQ_COM1", name, 1);
    for (const char* v : {"KQ_COM2", "KQ_COM3", "KQ_COM4"}) setenv(v, "", 1);
    pc_set_clock(host_now, host_sleep);
    pc_start();
    kq1x_reset();
    kqx.con_put = discard;
    kqx.con_get = answer_get;
    kqx.con_eof = never_ends;
  }
  void TearDown() override {
    if (kqx.base != 0) port_close();
    pc_stop();
    pc_set_clock(nullptr, nullptr);
    close(master);
    unsetenv("KQ_COM1");
  }
};

}  // namespace

// A binary file goes out hex-encoded at the variant's fastest rate (1.05:
// 9600 baud, 1.19: 115200): every character arrives, and the program waits
// once for a batch of them (a quantum's worth less a little), where one
// that slept between its polls would wait at every character.
TEST_F(kq1x_pace, a_file_goes_out_in_batches) {
  const uint16_t divisor = KQ1X_V105 ? 12 : 1;
  const size_t size = KQ1X_V105 ? 512 : 4096;
  std::string data(size, ' ');
  for (size_t i = 0; i < size; i++) data[i] = char(i * 7);
  std::string path = ::testing::TempDir() + "kq1x_pace_" + std::to_string(getpid()) + ".bin";
  writefile(path, data);
  const size_t wire = size / 16 * 33 + 2;  // digits and a CR a line, the last CR, Ctrl-Z
  std::string got;
  std::thread peer([&] {
    read_until(master, got, wire, 50);
  });
  ASSERT_EQ(port_open(0), 0);
  set_divisor(divisor);
  answer = path + "\r";
  sleeps = 0;
  xfer_send(true);
  int waits = sleeps;
  peer.join();
  std::remove(path.c_str());
  ASSERT_EQ(got.size(), wire);
  EXPECT_EQ(got.substr(0, 33), [&] {
    std::string line;
    for (int i = 0; i < 16; i++) {
      const char* hex = "0123456789ABCDEF";
      line += hex[uint8_t(data[i]) >> 4];
      line += hex[uint8_t(data[i]) & 15];
    }
    return line + "\r";
  }());
  EXPECT_EQ(got.back(), '\x1A');
  // A quantum holds 7.7 characters of 9600 baud, 92 of 115200.
  EXPECT_LE(waits, int(wire / (KQ1X_V105 ? 4 : 30))) << waits << " waits for " << wire << " characters";
}

// 64 KiB each way through the driver over a pseudo-terminal at 38400 baud,
// against the line-rate time (ten bits a byte); then the machine model's CPU
// use while the port is open and the line idle. Prints the figures and exits
// 1 when a target is missed (1.02 x line time, 1% of a core).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "line_bench.h"
#include "pc/double.h"

namespace {

constexpr size_t BENCH_BYTES = 65536;
constexpr uint16_t BENCH_BAUD = 38400;
constexpr int BENCH_IDLE_S = 5;

}  // namespace

int main() {
  int master, slave;
  char name[128];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 2;
  close(slave);
  setenv("KQ_COM1", name, 1);
  pc_start();
  int h = open_line(BENCH_BAUD);
  if (h < 0) return 2;

  std::string out(BENCH_BYTES, 'a'), in(BENCH_BYTES, 'b');
  size_t peer_got = 0;
  double t0 = now_s();
  std::thread peer([&] {
    size_t put = 0;
    bool paused = false;
    while (peer_got < BENCH_BYTES || put < BENCH_BYTES) {
      pollfd f{master, short(POLLIN | (put < BENCH_BYTES && !paused ? POLLOUT : 0)), 0};
      if (poll(&f, 1, 5000) <= 0) break;
      if (f.revents & POLLIN) {
        char buf[1024];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) {
          if (buf[i] == 0x13) paused = true;
          else if (buf[i] == 0x11) paused = false;
          else peer_got++;
        }
      }
      if ((f.revents & POLLOUT) && !paused && put < BENCH_BYTES) {
        ssize_t n = write(master, in.data() + put, std::min<size_t>(256, BENCH_BYTES - put));
        if (n > 0) put += size_t(n);
      }
    }
  });
  size_t sent = 0, got = 0;
  double rx_done = 0;
  while ((got < BENCH_BYTES || sent < BENCH_BYTES) && now_s() - t0 < 120) {
    if (sent < BENCH_BYTES) {
      int n = asywrite(h, reinterpret_cast<const uint8_t*>(out.data()) + sent,
                       int(std::min<size_t>(256, BENCH_BYTES - sent)));
      if (n > 0) sent += size_t(n);
    }
    uint8_t buf[256];
    int n = asyread(h, buf, sizeof buf);
    if (n > 0) got += size_t(n);
    if (got == BENCH_BYTES && rx_done == 0) rx_done = now_s() - t0;
    if (n <= 0) pc_sleep_ms(2);
  }
  peer.join();
  double both = now_s() - t0;
  double line = BENCH_BYTES * 10.0 / BENCH_BAUD;
  std::printf("pty %u baud, %zu bytes each way: line time %.3f s\n", BENCH_BAUD, BENCH_BYTES, line);
  std::printf("  receive done after %.3f s (%.4f x), both directions %.3f s (%.4f x)\n", rx_done,
              rx_done / line, both, both / line);

  // Idle: the port open, nothing on the line, the foreground asleep.
  double c0 = cpu_s(), w0 = now_s();
  std::this_thread::sleep_for(std::chrono::seconds(BENCH_IDLE_S));
  double idle = (cpu_s() - c0) / (now_s() - w0) * 100;
  std::printf("  idle CPU with the port open: %.3f %% of a core\n", idle);
  asyclose(h, 1);
  pc_stop();
  close(master);
  bool ok = peer_got == BENCH_BYTES && got == BENCH_BYTES && both <= 1.02 * line && idle < 1.0;
  std::printf("%s\n", ok ? "targets met" : "TARGET MISSED");
  return ok ? 0 : 1;
}

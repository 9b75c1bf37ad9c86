// Through kq9sim --rfc2217 on the loopback at 38400 baud: 64 KiB of upload
// text from the driver to the simulator, then 64 KiB of download text back,
// each against its line-rate time (ten bits a byte); then the CPU use of
// the machine model (and of the simulator) while the port is open and the
// line idle. Prints the figures and exits 1 when a target is missed
// (1.03 x line time, 1% of a core).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <libgen.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "line_bench.h"

namespace {

constexpr int BENCH_LINES = 1928;  // 34 characters each: 65552 bytes
constexpr uint16_t BENCH_BAUD = 38400;
constexpr int BENCH_IDLE_S = 5;

// Processor seconds of another process (utime + stime from /proc).
double cpu_of(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  unsigned long ut = 0, st = 0;
  int n = std::fscanf(f, "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st);
  std::fclose(f);
  return n == 2 ? double(ut + st) / double(sysconf(_SC_CLK_TCK)) : 0;
}

int h = -1;
std::string got;

void take() {
  uint8_t buf[256];
  int n;
  while ((n = asyread(h, buf, sizeof buf)) > 0) got.append(reinterpret_cast<char*>(buf), size_t(n));
}

void send(const std::string& s) {
  size_t at = 0;
  while (at < s.size()) {
    int n = asywrite(h, reinterpret_cast<const uint8_t*>(s.data()) + at, int(s.size() - at));
    at += size_t(n);
    take();
    if (n == 0) pc_sleep_ms(2);
  }
}

// Waits for want; the bytes received up to its end (they are dropped).
size_t expect(const std::string& want, double limit_s = 60) {
  double t0 = now_s();
  while (got.find(want) == std::string::npos && now_s() - t0 < limit_s) {
    take();
    pc_sleep_ms(1);
  }
  size_t at = got.find(want);
  if (at == std::string::npos) {
    std::fprintf(stderr, "no %s in what came\n", want.c_str());
    std::exit(2);
  }
  size_t n = at + want.size();
  got.erase(0, n);
  return n;
}

}  // namespace

int main() {
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 2;
  self[len] = 0;
  std::string sim = std::string(dirname(self)) + "/kq9sim";
  int p[2];
  if (pipe(p) != 0) return 2;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    execl(sim.c_str(), "kq9sim", "--rfc2217", "0", nullptr);
    _exit(127);
  }
  close(p[1]);
  std::string line;
  char c;
  while (read(p[0], &c, 1) == 1 && c != '\n') line += c;
  if (line.find(':') == std::string::npos) {
    std::fprintf(stderr, "%s: did not start\n", sim.c_str());
    return 2;
  }
  std::string url = "rfc2217://127.0.0.1:" + line.substr(line.rfind(':') + 1);
  setenv("KQ_COM1", url.c_str(), 1);
  pc_start();
  h = open_line(BENCH_BAUD);
  if (h < 0) return 2;
  asyparm prm{};
  asyctl(h, ASY_ATTN, &prm);
  send(" ");
  expect(">");

  std::string text;
  for (int l = 0; l < BENCH_LINES; l++) {
    for (int i = 0; i < 16; i++) {
      int b = (l * 7 + i * 13) & 0xFF;
      text += "0123456789ABCDEF"[b >> 4];
      text += "0123456789ABCDEF"[b & 15];
    }
    text += "\r\n";
  }
  send("P\r");
  expect("\x1bp");
  double t0 = now_s();
  send(text + "\x1a");
  size_t report = expect(">");  // the upload report: the sim answers once it has all
  double up = now_s() - t0;
  double up_line = double(text.size() + 1 + report) * 10 / BENCH_BAUD;

  char cmd[32];
  std::snprintf(cmd, sizeof cmd, "RH 0,%X\r", BENCH_LINES * 16 - 1);
  send(cmd);
  t0 = now_s();
  size_t down_bytes = expect("\x04");
  double down = now_s() - t0;
  double down_line = double(down_bytes) * 10 / BENCH_BAUD;
  std::printf("rfc2217 loopback, %u baud through kq9sim\n", BENCH_BAUD);
  std::printf("  upload %zu bytes: %.3f s, line time %.3f s (%.4f x)\n", text.size() + 1, up,
              up_line, up / up_line);
  std::printf("  download %zu bytes: %.3f s, line time %.3f s (%.4f x)\n", down_bytes, down,
              down_line, down / down_line);

  expect(">");
  double c0 = cpu_s(), s0 = cpu_of(pid), w0 = now_s();
  std::this_thread::sleep_for(std::chrono::seconds(BENCH_IDLE_S));
  double wall = now_s() - w0;
  double idle = (cpu_s() - c0) / wall * 100, sim_idle = (cpu_of(pid) - s0) / wall * 100;
  std::printf("  idle CPU with the port open: %.3f %% of a core (kq9sim: %.3f %%)\n", idle, sim_idle);
  asyclose(h, 1);
  pc_stop();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  bool ok = up <= 1.03 * up_line && down <= 1.03 * down_line && idle < 1.0 && sim_idle < 1.0;
  std::printf("%s\n", ok ? "targets met" : "TARGET MISSED");
  return ok ? 0 : 1;
}

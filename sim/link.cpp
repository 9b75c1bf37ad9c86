// The simulator's line: a pseudo-terminal whose far end a symbolic link
// names (or a serial device), output paced at the line's rate and held by
// XOFF, a transcript of both directions.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/ttyspeed.h"
#include "net/uucplock.h"
#include "sim/sim.h"

namespace {

constexpr char LK_XON = 0x11, LK_XOFF = 0x13;
constexpr int LK_IDLE_POLL_MS = 200;
constexpr int64_t LK_CATCHUP_NS = 20000000;  // a line this far behind starts afresh

struct lk_state {
  int fd = -1;         // what we read and write: the pty master or the device
  int far = -1;        // the pty's far end, held open so its settings stay
  int opens = -1;      // inotify watch of the far end: a new PC opens it
  std::string farname;
  FILE* log = nullptr;
  int log_dir = 0;     // direction of the transcript line in progress
  std::string out;     // bytes waiting to go out
  size_t download = 0; // how many of them, from the front, belong to a download
  bool paused = false; // XOFF received
  bool full = false;   // the far end's buffer is full: wait until it has room
  int64_t next_ns = 0; // when the next bytes may go
  int64_t last_in_ns = 0;
  bool linked = false;
  long (*put)(const char*, size_t) = nullptr;  // a writer other than write(fd)
};
lk_state lk;
volatile sig_atomic_t lk_stop = 0;

void on_signal(int) { lk_stop = 1; }

void raw(int fd, uint32_t baud) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CRTSCTS);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  speed_t s = baud >= 115200 ? B115200 : baud >= 57600 ? B57600 : baud >= 38400 ? B38400
              : baud >= 19200 ? B19200 : baud >= 9600 ? B9600 : baud >= 4800 ? B4800
              : baud >= 2400 ? B2400 : baud >= 1200 ? B1200 : B300;
  cfsetispeed(&t, s);
  cfsetospeed(&t, s);
  tcsetattr(fd, TCSANOW, &t);
}

// One direction's bytes in the transcript: a line per direction change or LF.
void log_bytes(int dir, const char* p, size_t n) {
  if (!lk.log) return;
  for (size_t i = 0; i < n; i++) {
    if (lk.log_dir != dir) {
      if (lk.log_dir) std::fputs("\"\n", lk.log);
      std::fputs(dir == 1 ? "PC   \"" : "KQ-9 \"", lk.log);
      lk.log_dir = dir;
    }
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\r') std::fputs("\\r", lk.log);
    else if (c == '\n') std::fputs("\\n", lk.log);
    else if (c == '"' || c == '\\') std::fprintf(lk.log, "\\%c", c);
    else if (c < 0x20 || c >= 0x7F) std::fprintf(lk.log, "\\x%02x", c);
    else std::fputc(c, lk.log);
    if (c == '\n') {
      std::fputs("\"\n", lk.log);
      lk.log_dir = 0;
    }
  }
  std::fflush(lk.log);
}

int64_t char_ns() { return int64_t(10) * 1000000000 / sim_line_baud(); }

// Sends what is due; returns the time of the next send, or 0. Each
// character goes when its time has come, never ahead of it, so an XOFF (or
// RTS off) read now stops the line before the next one; the wake-ups come
// a few characters apart, each sending the ones that fell due.
int64_t pump(int64_t now) {
  if (lk.out.empty() || lk.full || (lk.paused && !sim.ignore_xoff)) return 0;
  if (now < lk.next_ns) return lk.next_ns;
  uint32_t baud = sim_line_baud();
  int64_t cn = char_ns();
  int64_t gap = int64_t(baud >= 4800 ? baud / 4800 - 1 : 0) * cn;
  // After a pause (or a wake very late) the line starts afresh.
  if (lk.next_ns < now - LK_CATCHUP_NS) lk.next_ns = now;
  size_t due = std::min(size_t((now - lk.next_ns) / cn) + 1, lk.out.size());
  ssize_t n = lk.put ? lk.put(lk.out.data(), due) : write(lk.fd, lk.out.data(), due);
  if (n <= 0) {
    lk.full = true;  // nobody reads: poll for room instead of retrying
    return 0;
  }
  log_bytes(2, lk.out.data(), size_t(n));
  lk.out.erase(0, size_t(n));
  lk.download = lk.download > size_t(n) ? lk.download - size_t(n) : 0;
  lk.next_ns += cn * n;
  return lk.out.empty() ? 0 : lk.next_ns + gap;
}

}  // namespace

uint32_t sim_line_baud() {
  uint32_t b = host_line_speed(lk.far >= 0 ? lk.far : lk.fd);
  return b >= 50 ? b : sim.baud;
}

void sim_send(const std::string& bytes) {
  if (!sim.silent) lk.out += bytes;
}

void sim_send_download(const std::string& bytes) {
  if (sim.silent) return;
  lk.out += bytes;
  lk.download = lk.out.size();
}

std::string sim_take_output() {
  std::string s;
  s.swap(lk.out);
  lk.download = 0;
  return s;
}

size_t sim_drop_download() {
  size_t n = lk.download;
  lk.out.erase(0, n);
  lk.download = 0;
  return n;
}

void sim_forget_output() {
  lk.out.clear();
  lk.download = 0;
  lk.paused = false;
  lk.full = false;
  if (lk.far >= 0) tcflush(lk.far, TCIFLUSH);  // what an earlier connection left unread
}

int64_t sim_pump(int64_t now) { return pump(now); }

void sim_set_writer(long (*put)(const char*, size_t)) { lk.put = put; }

void sim_out_room() { lk.full = false; }

void sim_input(const char* p, size_t n) {
  log_bytes(1, p, n);
  lk.last_in_ns = sim_now_ns();
  for (size_t i = 0; i < n; i++) {
    uint8_t b = uint8_t(p[i]);
    if (b == LK_XOFF) lk.paused = true;
    else if (b == LK_XON) lk.paused = false;
    else sim.conv->byte(b);
  }
}

int64_t sim_quiet_ms() { return (sim_now_ns() - lk.last_in_ns) / 1000000; }

void sim_note(const std::string& text) {
  if (!lk.log) return;
  if (lk.log_dir) std::fputs("\"\n", lk.log);
  lk.log_dir = 0;
  std::fprintf(lk.log, "--   %s\n", text.c_str());
  std::fflush(lk.log);
}

int sim_open(std::string* err) {
  if (!sim.log.empty()) {
    lk.log = std::fopen(sim.log.c_str(), "w");
    if (!lk.log) {
      *err = sim.log + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (!sim.listen.empty()) return serve_open(err);
  if (!sim.device.empty()) {
    // The same UUCP lock as KQ and minicom take, before the open disturbs
    // a line another program has.
    std::string why;
    int locked = uucp_lock(0, sim.device.c_str(), &why);
    if (locked < 0) {
      *err = sim.device + ": " + why;
      return -1;
    }
    if (locked > 0) std::fprintf(stderr, "kq9sim: %s: %s\n", sim.device.c_str(), why.c_str());
    lk.fd = open(sim.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lk.fd < 0 || !isatty(lk.fd) || flock(lk.fd, LOCK_EX | LOCK_NB) != 0) {
      *err = sim.device + ": " + (lk.fd < 0 ? std::strerror(errno) : "not a free serial line");
      return -1;
    }
    raw(lk.fd, sim.baud);
    return 0;
  }
  int m, s;
  char name[128];
  if (openpty(&m, &s, name, nullptr, nullptr) != 0) {
    *err = std::string("openpty: ") + std::strerror(errno);
    return -1;
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  fcntl(m, F_SETFD, FD_CLOEXEC);
  fcntl(s, F_SETFD, FD_CLOEXEC);
  raw(s, sim.baud);
  lk.fd = m;
  lk.far = s;
  lk.farname = name;
  // Each open of the far end is a new PC on the line. Without the watch a
  // conversation still has its own ways to see a new wake-up.
  lk.opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (lk.opens >= 0 && inotify_add_watch(lk.opens, name, IN_OPEN) < 0) {
    close(lk.opens);
    lk.opens = -1;
  }
  struct stat st;
  if (lstat(sim.link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      *err = sim.link + ": exists and is not a symbolic link";
      return -1;
    }
    // A link that cannot be removed (a folder of another user's) is
    // reported as what it is, not as the symlink's "File exists".
    if (unlink(sim.link.c_str()) != 0 && errno != ENOENT) {
      *err = sim.link + ": cannot replace the old link: " + std::strerror(errno);
      return -1;
    }
  }
  if (symlink(name, sim.link.c_str()) != 0) {
    *err = sim.link + ": " + std::strerror(errno);
    return -1;
  }
  lk.linked = true;
  return 0;
}

void sim_close() {
  serve_close();
  if (lk.linked) {
    char buf[256];
    ssize_t n = readlink(sim.link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, size_t(n)) == lk.farname) unlink(sim.link.c_str());
    lk.linked = false;
  }
  if (lk.far >= 0) close(lk.far);
  if (lk.fd >= 0) close(lk.fd);
  uucp_unlock(0);
  if (lk.opens >= 0) close(lk.opens);
  lk.far = lk.fd = lk.opens = -1;
  if (lk.log) {
    if (lk.log_dir) std::fputs("\"\n", lk.log);
    std::fclose(lk.log);
    lk.log = nullptr;
  }
}

int64_t sim_now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sim_catch_stop() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool sim_stopping() { return lk_stop != 0; }

int sim_run() {
  sim_catch_stop();
  sim.conv->reset();
  lk.last_in_ns = sim_now_ns();
  while (!lk_stop) {
    int64_t now = sim_now_ns();
    int64_t next = pump(now);
    int wait = LK_IDLE_POLL_MS;
    if (next) wait = int(std::max<int64_t>(0, (next - now) / 1000000));
    if (sim.conv->idle) wait = std::min(wait, 50);
    pollfd ps[2] = {{lk.fd, short(POLLIN | (lk.full ? POLLOUT : 0)), 0}, {lk.opens, POLLIN, 0}};
    pollfd& p = ps[0];
    timespec ts{wait / 1000, long(wait % 1000) * 1000000};
    if (next && next - now < 1000000) ts = {0, long(std::max<int64_t>(0, next - now))};
    int r = ppoll(ps, lk.opens >= 0 ? 2 : 1, &ts, nullptr);
    if (r < 0 && errno != EINTR) return 1;
    // A new open comes before the bytes the new PC sends.
    if (r > 0 && (ps[1].revents & POLLIN)) {
      char ev[1024];
      while (read(lk.opens, ev, sizeof ev) > 0) {
      }
      if (sim.conv->connect) sim.conv->connect();
    }
    if (r > 0 && (p.revents & POLLOUT)) lk.full = false;
    if (r > 0 && (p.revents & POLLIN)) {
      char buf[256];
      ssize_t n = read(lk.fd, buf, sizeof buf);
      if (n > 0) {
        sim_input(buf, size_t(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (lk.far < 0) return 1;  // the serial device went away
      }
    } else if (r > 0 && (p.revents & (POLLHUP | POLLERR))) {
      if (lk.far < 0) return 1;
    }
    if (sim.conv->idle) sim.conv->idle((sim_now_ns() - lk.last_in_ns) / 1000000);
  }
  return 0;
}

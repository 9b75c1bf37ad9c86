// A UART's line side on a host serial device through termios: raw mode,
// speed and format from the UART, break, DTR/RTS out, CTS/DSR/DCD/RI in,
// parity, framing and break marks into line status.
#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "pc/machine.h"

namespace {

constexpr int64_t HOST_MODEM_POLL_NS = 20 * PC_NS_MS;
constexpr size_t HOST_READ_AHEAD = PC_RXQ_MAX;

struct host_speed {
  uint32_t baud;
  speed_t code;
};
constexpr host_speed HOST_SPEEDS[] = {
    {110, B110},     {150, B150},     {300, B300},     {600, B600},   {1200, B1200},
    {1800, B1800},   {2400, B2400},   {4800, B4800},   {9600, B9600}, {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// The standard host speed nearest to the UART's rate.
speed_t nearest(uint32_t baud) {
  speed_t best = B9600;
  uint32_t gap = UINT32_MAX;
  for (auto& s : HOST_SPEEDS) {
    uint32_t d = s.baud > baud ? s.baud - baud : baud - s.baud;
    if (d < gap) {
      gap = d;
      best = s.code;
    }
  }
  return best;
}

void say(const pc_line& l, const char* what) {
  std::fprintf(stderr, "%s: %s\n", l.path.c_str(), what);
}

// Copies of the settings to restore, for a signal handler that cannot take
// locks (on whichever thread it runs): the copy is written before its fd is
// published, and the fd is withdrawn before the line closes.
struct host_emergency {
  std::atomic<int> fd{-1};
  struct termios saved {};
};
static_assert(std::atomic<int>::is_always_lock_free);
host_emergency emergency[PC_COMS];

void lost(pc_uart& u) {
  u.line.dead = true;
  uart_modem_in(u, false, false, false, false);
}

}  // namespace

void host_open(pc_uart& u) {
  pc_line& l = u.line;
  l.tried = true;
  int fd = open(l.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    say(l, std::strerror(errno));
    u.present = false;
    return;
  }
  struct termios t;
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
    say(l, "not a serial line");
    close(fd);
    u.present = false;
    return;
  }
  // One program per port: an advisory lock, and exclusive mode for the rest.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    say(l, "in use by another program");
    close(fd);
    u.present = false;
    return;
  }
  ioctl(fd, TIOCEXCL);
  l.saved = t;
  l.saved_ok = true;
  host_emergency& e = emergency[&u - pcm.com];
  e.saved = t;
  e.fd.store(fd, std::memory_order_release);
  cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | IGNBRK | BRKINT | IGNPAR | ISTRIP);
  t.c_iflag |= INPCK | PARMRK;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CRTSCTS);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  struct stat st;
  l.is_pty = fstat(fd, &st) == 0 && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
  int bits;
  l.has_modem = !l.is_pty && ioctl(fd, TIOCMGET, &bits) == 0;
  l.fd = fd;
  l.dead = false;
  l.next_modem_poll = 0;
  host_apply(u);
  // Without modem lines (a pseudo-terminal) CTS, DSR and DCD read as on.
  uart_modem_in(u, true, true, false, true);
  if (l.has_modem) host_modem_poll(u, pc_host_ns());
  pc_kick();
}

void host_close(pc_line& l) {
  if (l.fd < 0) return;
  for (auto& e : emergency)
    if (e.fd.load() == l.fd) e.fd.store(-1);
  if (l.saved_ok) tcsetattr(l.fd, TCSANOW, &l.saved);
  ioctl(l.fd, TIOCNXCL);
  close(l.fd);
  l.fd = -1;
  l.saved_ok = false;
}

void host_apply(pc_uart& u) {
  pc_line& l = u.line;
  if (l.fd < 0 || l.dead) return;
  struct termios t;
  if (tcgetattr(l.fd, &t) != 0) return;
  uint32_t d = uint32_t(u.dll) | uint32_t(u.dlm) << 8;
  // Very slow rates only carry the attention pulse, which goes out as a break.
  bool speed = d && d < 1047;
  if (speed) {
    speed_t s = nearest(115200 / d);
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
  }
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag = (t.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR)) | sizes[u.lcr & 3];
  if (u.lcr & 0x04) t.c_cflag |= CSTOPB;
  if (u.lcr & 0x08) {
    t.c_cflag |= PARENB;
    if (!(u.lcr & 0x10)) t.c_cflag |= PARODD;
    if (u.lcr & 0x20) t.c_cflag |= CMSPAR;
  }
  tcsetattr(l.fd, TCSANOW, &t);
  if (speed) host_exact_speed(l.fd, 115200 / d);  // where the device can, the exact rate
  if (l.has_modem) {
    int bits = 0;
    if (ioctl(l.fd, TIOCMGET, &bits) == 0) {
      bits &= ~(TIOCM_DTR | TIOCM_RTS);
      if (u.mcr & 0x01) bits |= TIOCM_DTR;
      if (u.mcr & 0x02) bits |= TIOCM_RTS;
      ioctl(l.fd, TIOCMSET, &bits);
    }
  }
}

bool host_write(pc_line& l, uint8_t b) {
  if (l.fd < 0 || l.dead) return true;  // a lost line swallows what is sent
  ssize_t n = write(l.fd, &b, 1);
  if (n == 1) return true;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    l.out_pending = true;
    return false;
  }
  return true;  // write errors are the line's: the byte is lost
}

void host_read(pc_uart& u) {
  pc_line& l = u.line;
  // Read ahead only a little: bytes the peer wrote stay in the host's buffer
  // until the UART could have received them, so XOFF and RTS act in time.
  uint8_t buf[HOST_READ_AHEAD];
  while (l.rxq.size() < HOST_READ_AHEAD) {
    ssize_t n = read(l.fd, buf, HOST_READ_AHEAD - l.rxq.size());
    if (n > 0) {
      l.raw.insert(l.raw.end(), buf, buf + n);
      host_marks(l.raw, l.rxq, u.lcr & 0x08);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      l.readable = false;  // until the next poll says otherwise
      return;
    }
    lost(u);  // end of file or an error: the device has gone
    return;
  }
}

int64_t host_modem_poll(pc_uart& u, int64_t now) {
  pc_line& l = u.line;
  if (!l.has_modem || l.dead) return 0;
  if (now >= l.next_modem_poll) {
    int bits = 0;
    if (ioctl(l.fd, TIOCMGET, &bits) != 0) {
      lost(u);
      return 0;
    }
    bool cts = bits & TIOCM_CTS, dsr = bits & TIOCM_DSR, ri = bits & TIOCM_RNG,
         dcd = bits & TIOCM_CAR;
    if (cts != l.cts || dsr != l.dsr || ri != l.ri || dcd != l.dcd) uart_modem_in(u, cts, dsr, ri, dcd);
    l.next_modem_poll = now + HOST_MODEM_POLL_NS;
  }
  return l.next_modem_poll;
}

bool host_break(pc_line& l, bool on) {
  if (l.fd < 0 || l.dead || l.is_pty) return false;
  return ioctl(l.fd, on ? TIOCSBRK : TIOCCBRK) == 0;
}

// Async-signal-safe: lock-free atomics, the copies, and tcsetattr only.
void pc_restore_lines() {
  for (auto& e : emergency) {
    int fd = e.fd.load(std::memory_order_acquire);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &e.saved);
  }
}

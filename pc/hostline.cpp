// The termios line: a host serial device (a real port, a USB adapter, a
// pseudo-terminal) in raw mode; speed and format, break, DTR/RTS out,
// CTS/DSR/DCD/RI in, parity, framing and break marks into line status.
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "pc/machine.h"
#include "host/signals.h"
#include "host/ttyspeed.h"
#include "net/uucplock.h"

namespace {

constexpr int64_t HOST_MODEM_POLL_NS = 20 * PC_NS_MS;
// Output gathered for one write: what a wake of the device thread sends.
constexpr size_t HOST_OUT_MAX = 64;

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

// Copies of the settings to restore, for a signal handler that cannot take
// locks (on whichever thread it runs): the copy is written before its fd is
// published, and the fd is withdrawn before the line closes.
struct host_emergency {
  std::atomic<int> fd{-1};
  struct termios saved {};
};
static_assert(std::atomic<int>::is_always_lock_free);
host_emergency emergency[PC_COMS];

// Calls whose failures are told once, until the call works again.
enum { HOST_FAIL_FORMAT = 1, HOST_FAIL_SPEED = 2, HOST_FAIL_MODEM = 4, HOST_FAIL_BREAK = 8,
       HOST_FAIL_WRITE = 16 };

struct host_state {
  struct termios saved {};  // settings found at open, restored at close
  bool saved_ok = false;
  bool is_pty = false;      // no modem lines and no real break
  bool has_modem = false;   // TIOCMGET works
  bool readable = true;     // input may wait (until a read finds none)
  bool parity = false;      // parity on: a PARMRK mark is a parity error
  int64_t next_modem_poll = 0;
  unsigned failed = 0;      // HOST_FAIL_* told and not yet mended
  std::vector<uint8_t> raw; // bytes read but not yet parsed (mark sequences)
  std::vector<uint8_t> out; // bytes sent, not yet written
};

host_state& st(pc_hostline& l) { return *static_cast<host_state*>(l.impl.get()); }

void host_close(pc_hostline& l);
void host_flush(pc_hostline& l);
int64_t host_poll(pc_hostline& l, int64_t now);

// Tells a failure of call `which` once; a success clears it. Returns ok.
bool told(pc_hostline& l, unsigned which, bool ok, const char* what) {
  host_state& s = st(l);
  if (ok) s.failed &= ~which;
  else if (!(s.failed & which)) {
    s.failed |= which;
    pc_line_say(l, what, errno);
  }
  return ok;
}

int host_open(pc_hostline& l) {
  l.impl = std::make_shared<host_state>();
  host_state& s = st(l);
  // The UUCP lock first: opening a device another program has may already
  // disturb it (DTR comes on).
  std::string why;
  int locked = uucp_lock(l.com, l.name.c_str(), &why);
  if (locked != 0) pc_line_say(l, why.c_str());   // refused, or going on without a UUCP lock
  if (locked < 0) return -1;
  // A fatal signal puts the lines back and removes the locks.
  sig_atrestore(pc_restore_lines);
  int fd = open(l.name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    pc_line_say(l, pc_errtext(errno).c_str());
    uucp_unlock(l.com);
    return -1;
  }
  struct termios t;
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
    pc_line_say(l, "not a serial line");
    close(fd);
    uucp_unlock(l.com);
    return -1;
  }
  // One program per port: an advisory lock, and exclusive mode for the rest.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    pc_line_say(l, "in use by another program");
    close(fd);
    uucp_unlock(l.com);
    return -1;
  }
  ioctl(fd, TIOCEXCL);  // a second line of defence only; the lock above decides
  s.saved = t;
  s.saved_ok = true;
  host_emergency& e = emergency[l.com];
  e.saved = t;
  e.fd.store(fd, std::memory_order_release);
  cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY | IGNBRK | BRKINT | IGNPAR | ISTRIP);
  t.c_iflag |= INPCK | PARMRK;
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CRTSCTS);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  l.fd = fd;
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    pc_line_say(l, "cannot set raw mode", errno);
    host_close(l);
    return -1;
  }
  struct stat sb;
  s.is_pty = fstat(fd, &sb) == 0 && major(sb.st_rdev) >= 136 && major(sb.st_rdev) <= 143;
  int bits;
  s.has_modem = !s.is_pty && ioctl(fd, TIOCMGET, &bits) == 0;
  l.caps = (s.is_pty ? 0u : uint32_t(PC_LINE_BREAK)) | (s.has_modem ? 0u : uint32_t(PC_LINE_RTSHOLD));
  l.gone = false;
  l.revents = 0;
  // Without modem lines (a pseudo-terminal) CTS, DSR and DCD read as on.
  l.modem = PC_MODEM_CTS | PC_MODEM_DSR | PC_MODEM_DCD;
  if (s.has_modem) host_poll(l, pc_host_ns());
  return 0;
}

void host_close(pc_hostline& l) {
  if (l.fd < 0) return;
  host_flush(l);  // what it can take now; the line does not wait for room
  uucp_unlock(l.com);
  for (auto& e : emergency)
    if (e.fd.load() == l.fd) e.fd.store(-1);
  host_state& s = st(l);
  if (s.saved_ok && tcsetattr(l.fd, TCSANOW, &s.saved) != 0)
    pc_line_say(l, "cannot put the settings back", errno);
  ioctl(l.fd, TIOCNXCL);
  close(l.fd);
  l.fd = -1;
  s.saved_ok = false;
}

// Sets t and, on a real device, reads back the bits the format decides:
// tcsetattr succeeds if any of the change was made, so a device that cannot
// do one of them (mark parity, say) shows only here. A pseudo-terminal
// carries bytes only and keeps none of them.
bool set_format(int fd, const struct termios& t, bool check) {
  constexpr tcflag_t FORMAT = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
  struct termios back;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  if (!check) return true;
  if (tcgetattr(fd, &back) != 0) return false;
  if ((back.c_cflag & FORMAT) == (t.c_cflag & FORMAT)) return true;
  errno = EINVAL;
  return false;
}

int host_format(pc_hostline& l, const pc_lineformat& f) {
  host_flush(l);  // the bytes before the change go at the old settings
  if (l.fd < 0 || l.gone) return 0;
  host_state& s = st(l);
  s.parity = f.parity != 'N';
  struct termios t;
  bool ok = tcgetattr(l.fd, &t) == 0;
  if (ok) {
    if (f.baud) {
      speed_t sp = nearest(f.baud);
      cfsetispeed(&t, sp);
      cfsetospeed(&t, sp);
    }
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag = (t.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR)) | sizes[(f.bits - 5) & 3];
    if (f.stop == 2) t.c_cflag |= CSTOPB;
    if (f.parity != 'N') t.c_cflag |= PARENB;
    if (f.parity == 'O' || f.parity == 'M') t.c_cflag |= PARODD;
    if (f.parity == 'M' || f.parity == 'S') t.c_cflag |= CMSPAR;
    ok = set_format(l.fd, t, !s.is_pty);
  }
  told(l, HOST_FAIL_FORMAT, ok, "cannot set the character format");
  // Where the device can, the exact rate; else the nearest standard one stays.
  if (f.baud) {
    bool exact = host_exact_speed(l.fd, f.baud) || errno == ENOTTY || errno == EINVAL;
    told(l, HOST_FAIL_SPEED, exact, "cannot set the speed");
  }
  return ok ? 0 : -1;
}

int host_outputs(pc_hostline& l, bool dtr, bool rts) {
  host_flush(l);
  host_state& s = st(l);
  if (l.fd < 0 || l.gone || !s.has_modem) return 0;
  int bits = 0;
  bool ok = ioctl(l.fd, TIOCMGET, &bits) == 0;
  if (ok) {
    bits &= ~(TIOCM_DTR | TIOCM_RTS);
    if (dtr) bits |= TIOCM_DTR;
    if (rts) bits |= TIOCM_RTS;
    ok = ioctl(l.fd, TIOCMSET, &bits) == 0;
  }
  return told(l, HOST_FAIL_MODEM, ok, "cannot set DTR and RTS") ? 0 : -1;
}

// Writes what send gathered; what the device cannot take yet stays, and
// want_out makes the device thread wait for room.
void host_flush(pc_hostline& l) {
  if (!l.impl) return;
  host_state& s = st(l);
  if (s.out.empty()) return;
  if (l.fd < 0 || l.gone) {
    s.out.clear();  // a lost line swallows what is sent
    return;
  }
  size_t at = 0;
  while (at < s.out.size()) {
    ssize_t n = write(l.fd, s.out.data() + at, s.out.size() - at);
    if (n > 0) {
      at += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      l.want_out = true;
      break;
    }
    told(l, HOST_FAIL_WRITE, false, "write failed; the byte is lost");
    at = s.out.size();
  }
  s.out.erase(s.out.begin(), s.out.begin() + long(at));
}

int host_send(pc_hostline& l, uint8_t b) {
  if (l.fd < 0 || l.gone) return 1;  // a lost line swallows what is sent
  host_state& s = st(l);
  if (s.out.size() >= HOST_OUT_MAX) host_flush(l);
  if (s.out.size() >= HOST_OUT_MAX) return 0;  // want_out is set: room wakes us
  s.out.push_back(b);
  return 1;
}

int64_t host_poll(pc_hostline& l, int64_t now) {
  host_state& s = st(l);
  short ev = l.revents;
  l.revents = 0;
  if (ev & POLLOUT) {
    l.want_out = false;
    host_flush(l);
  }
  if (ev & POLLIN) s.readable = true;
  // Read ahead only a little: bytes the peer wrote stay in the host's buffer
  // until the UART could have received them, so XOFF and RTS act in time.
  // Once half of that has gone into the receiver, not at every byte.
  uint8_t buf[PC_RXQ_MAX];
  while (s.readable && l.rxq.size() <= PC_RXQ_MAX / 2) {
    size_t want = PC_RXQ_MAX - l.rxq.size();
    ssize_t n = read(l.fd, buf, want);
    if (n > 0) {
      s.raw.insert(s.raw.end(), buf, buf + n);
      host_marks(s.raw, l.rxq, s.parity);
      if (size_t(n) < want) s.readable = false;  // all there was: no read to find none
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      s.readable = false;  // until the next wait says otherwise
      break;
    }
    l.gone = true;  // end of file or an error: the device has gone
    return 0;
  }
  if ((ev & (POLLHUP | POLLERR | POLLNVAL)) && !(ev & POLLIN)) {
    l.gone = true;  // nothing more will come
    return 0;
  }
  if (!s.has_modem) return 0;
  if (now >= s.next_modem_poll) {
    int bits = 0;
    if (ioctl(l.fd, TIOCMGET, &bits) != 0) {
      told(l, HOST_FAIL_MODEM, false, "cannot read the modem lines");
      l.gone = true;
      return 0;
    }
    l.modem = uint8_t((bits & TIOCM_CTS ? PC_MODEM_CTS : 0) | (bits & TIOCM_DSR ? PC_MODEM_DSR : 0) |
                      (bits & TIOCM_RNG ? PC_MODEM_RI : 0) | (bits & TIOCM_CAR ? PC_MODEM_DCD : 0));
    s.next_modem_poll = now + HOST_MODEM_POLL_NS;
  }
  return s.next_modem_poll;
}

int host_brk(pc_hostline& l, bool on) {
  host_flush(l);  // the bytes before the break go first
  if (l.fd < 0 || l.gone || st(l).is_pty) return 0;
  return told(l, HOST_FAIL_BREAK, ioctl(l.fd, on ? TIOCSBRK : TIOCCBRK) == 0, "cannot send a break");
}

}  // namespace

const pc_lineops PC_LINE_TERMIOS = {"termios",   host_open, host_close,   host_send, host_poll,
                                    host_format, host_brk,  host_outputs, nullptr, host_flush};

// Async-signal-safe: lock-free atomics, the copies, tcsetattr and unlink only.
void pc_restore_lines() {
  uucp_drop();
  for (auto& e : emergency) {
    int fd = e.fd.load(std::memory_order_acquire);
    if (fd >= 0) tcsetattr(fd, TCSANOW, &e.saved);
  }
}

// A UART's line side: what it asks of the line behind it, through the
// line's operations only, and "no device", the line behind a port that
// has none.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "pc/machine.h"
#include "pc/netline.h"

namespace {

int none_open(pc_hostline&) { return 0; }
void none_close(pc_hostline&) {}
// Reports every byte as taken, so a UART with no device never waits for room.
int none_send(pc_hostline&, uint8_t) { return 1; }
int64_t none_poll(pc_hostline&, int64_t) { return 0; }
int none_format(pc_hostline&, const pc_lineformat&) { return 0; }
int none_brk(pc_hostline&, bool) { return 0; }
int none_outputs(pc_hostline&, bool, bool) { return 0; }

// A null ops stands for "no device", so callers need no test of their own.
const pc_lineops& ops(const pc_uart& u) { return u.line.ops ? *u.line.ops : PC_LINE_NONE; }

}  // namespace

const pc_lineops PC_LINE_NONE = {"none",      none_open, none_close,   none_send, none_poll,
                                 none_format, none_brk,  none_outputs, nullptr};

bool pc_line_make(pc_hostline& l, const std::string& name, std::string* why) {
  net_url url;
  std::string err;
  if (!net_parse_url(name, &url, &err)) {
    if (why) *why = err;
    return false;
  }
  if (url.kind != NET_NONE) {
    l.ops = &PC_LINE_NET;
    l.name = name;
    return true;
  }
  struct stat st;
  if (name.empty() || stat(name.c_str(), &st) != 0) return false;
  l.ops = &PC_LINE_TERMIOS;
  l.name = name;
  return true;
}

void pc_line_wake() { pc_kick(); }

namespace {
// strerror_r comes in two kinds: the GNU one gives the text, the XSI one
// fills the buffer and gives 0.
[[maybe_unused]] const char* errtext_of(const char* text, const char*) { return text; }
[[maybe_unused]] const char* errtext_of(int r, const char* buf) { return r == 0 ? buf : "unknown error"; }
}  // namespace

std::string pc_errtext(int err) {
  char buf[128] = "";
  return errtext_of(strerror_r(err, buf, sizeof buf), buf);
}

namespace {

constexpr size_t PC_SAY_KEPT = 64;  // reports kept during a hold; later ones are counted

struct say_state {
  std::mutex m;
  bool hold = false;
  std::vector<std::string> kept;
  size_t dropped = 0;
};
say_state& says() {
  static say_state s;
  return s;
}

void say_out(const std::string& text) {
  termios t;
  bool raw = isatty(2) && tcgetattr(2, &t) == 0 && (!(t.c_oflag & OPOST) || !(t.c_oflag & ONLCR));
  std::fprintf(stderr, "%s%s", text.c_str(), raw ? "\r\n" : "\n");
  std::fflush(stderr);
}

}  // namespace

void pc_say(const std::string& text) {
  say_state& s = says();
  std::lock_guard<std::mutex> g(s.m);
  if (!s.hold) say_out(text);
  else if (s.kept.size() < PC_SAY_KEPT) s.kept.push_back(text);
  else s.dropped++;
}

void pc_say_hold(bool on) {
  say_state& s = says();
  std::lock_guard<std::mutex> g(s.m);
  s.hold = on;
  if (on) return;
  for (auto& t : s.kept) say_out(t);
  if (s.dropped) {
    // Built up in place: gcc 12's Release build takes "(" + string for an
    // overlapping copy (-Wrestrict).
    std::string t = "(";
    t += std::to_string(s.dropped);
    t += " more reports left out)";
    say_out(t);
  }
  s.kept.clear();
  s.dropped = 0;
}

void pc_line_say(const pc_hostline& l, const char* what, int err) {
  if (err) pc_say(l.name + ": " + what + ": " + pc_errtext(err));
  else pc_say(l.name + ": " + what);
}

void line_touch(pc_uart& u) {
  if (u.opened) return;
  // Set before the open is tried, so a failed open is not repeated at every register access.
  u.opened = true;
  if (ops(u).open(u.line) != 0) {
    u.present = false;
    return;
  }
  u.applied.bits = 0;  // never a format: both go to the line now
  u.applied_out = 0xFF;
  line_settings(u);
  line_sync(u);
  pc_kick();
}

bool line_send(pc_uart& u, uint8_t b) {
  if (u.mcr & UART_MCR_LOOP) {  // loopback: the byte comes back to our own receiver
    u.line.rxq.push_back({b, 0});
    return true;
  }
  return ops(u).send(u.line, b) != 0;
}

void line_flush(pc_uart& u) {
  if (u.opened && ops(u).flush) ops(u).flush(u.line);
}

void line_settings(pc_uart& u) {
  if (!u.opened) return;
  pc_lineformat f = uart_format(u);
  // The new value is stored before the call and the result is not looked at, so a format the line
  // refused is not sent again until the program changes it.
  if (!(f == u.applied)) {
    u.applied = f;
    ops(u).format(u.line, f);
  }
  uint8_t out = u.mcr & (UART_MCR_DTR | UART_MCR_RTS);
  if (out != u.applied_out) {
    u.applied_out = out;
    ops(u).outputs(u.line, out & UART_MCR_DTR, out & UART_MCR_RTS);
  }
}

int line_break(pc_uart& u, bool on) { return ops(u).brk(u.line, on); }

int64_t line_poll(pc_uart& u, int64_t now) {
  // A gone line is no longer polled, but line_sync still runs so that its modem inputs drop to 0.
  int64_t next = u.opened && !u.line.gone ? ops(u).poll(u.line, now) : 0;
  line_sync(u);
  return next;
}

void line_sync(pc_uart& u) {
  uint8_t m = u.line.gone ? 0 : u.line.modem & PC_MODEM_ALL;
  // DSR and DCD fall once the bytes that came before the fall (the peer's
  // last data before it closed or dropped its lines) are in the receiver,
  // so a program that ends at the fall has them all. CTS acts at once.
  uint8_t falling = uint8_t(u.modem & ~m & (PC_MODEM_DSR | PC_MODEM_DCD));
  if (!falling) {
    u.fall_seen = false;
  } else {
    if (!u.fall_seen) {
      u.fall_seen = true;
      u.rx_before_fall = uint32_t(u.line.rxq.size() + (u.rx_busy ? 1 : 0));
    }
    if (u.rx_before_fall) m |= falling;
  }
  if (m != u.modem) uart_modem_in(u, m);
}

void line_close(pc_uart& u) {
  u.fall_seen = false;
  u.rx_before_fall = 0;
  ops(u).close(u.line);
  int com = u.line.com;
  u.line = pc_hostline{};
  u.line.com = com;
  u.opened = false;
}

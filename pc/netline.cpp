// Network lines: connecting, the telnet and COM-PORT-OPTION client side,
// settings sent as the UART is programmed, modem and line state taken from
// the server's notifications, and a lost connection as DSR off.
#include "pc/netline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/comport.h"

namespace {

constexpr uint32_t NL_WAIT_NEG = 1u << 31;  // the answer to COM-PORT-OPTION itself
constexpr size_t NL_OUT_ROOM = 256;          // queued bytes before the UART waits
constexpr size_t NL_OUT_MAX = 65536;         // a server that reads nothing at all
constexpr size_t NL_READ = 4096;             // socket bytes looked at a time
constexpr size_t NL_PARSE_MAX = 65536;       // telnet bytes taken in one read at most
constexpr uint8_t NL_MODEM_MASK = 0xFF;
constexpr uint8_t NL_LINE_MASK = CPO_LS_ERRORS;

uint32_t bit(uint8_t cmd) { return 1u << cmd; }

// The system's reason for a failed call (this runs on the device thread
// too); for a dead path, how long nothing was heard.
std::string reason(int e) {
  std::string s = pc_errtext(e);
  if (e == ETIMEDOUT) s += " (nothing heard for " + std::to_string(NET_DEAD_MS / 1000) + " s)";
  return s;
}

void lose(pc_netline& n, std::string* msg, const std::string& why) {
  if (n.fd >= 0) close(n.fd);
  n.fd = -1;
  n.dead = true;
  n.out.clear();
  n.want_out = false;
  n.modem = pc_netmodem{false, false, false, false};
  n.modem_changed = true;
  // A failure seen where nobody asked for the reason (a send, DTR, a
  // break) keeps it as the report due.
  if (msg) *msg = why;
  else n.report = why;
}

// Sends a COM-PORT command and, unless the line waits for nothing or this
// server never answers it, holds data until its answer.
void command(pc_netline& n, uint8_t cmd, uint32_t value, int64_t now) {
  cpo_put(n.out, cmd, value);
  if (n.url.nomodem || (n.silent & bit(cmd))) return;
  n.wait_until = now + PC_NET_ACK_NS;
  n.waiting |= bit(cmd);
}

uint8_t parity(char p) {
  switch (p) {
    case 'O': return CPO_PAR_ODD;
    case 'E': return CPO_PAR_EVEN;
    case 'M': return CPO_PAR_MARK;
    case 'S': return CPO_PAR_SPACE;
    default: return CPO_PAR_NONE;
  }
}

// What the UART asks for and the server has not been told yet.
void sync(pc_netline& n, int64_t now) {
  if (!n.comport) return;
  const pc_lineformat &w = n.want, &s = n.sent;
  bool fresh = s.bits == 0;
  // A rate too slow for data (the attention pulse's) is not sent.
  if (w.baud && (fresh || w.baud != s.baud)) command(n, CPO_BAUDRATE, w.baud, now);
  if (fresh || w.bits != s.bits) command(n, CPO_DATASIZE, w.bits, now);
  if (fresh || w.parity != s.parity) command(n, CPO_PARITY, parity(w.parity), now);
  // Two stop bits with five data bits are one and a half.
  if (fresh || w.stop != s.stop || w.bits != s.bits)
    command(n, CPO_STOPSIZE, w.stop == 1 ? CPO_STOP_1 : w.bits == 5 ? CPO_STOP_15 : CPO_STOP_2, now);
  uint32_t baud = w.baud ? w.baud : s.baud;
  n.sent = w;
  n.sent.baud = baud;
  if (n.want_dtr != n.sent_dtr) {
    command(n, CPO_CONTROL, n.want_dtr ? CPO_CTL_DTR_ON : CPO_CTL_DTR_OFF, now);
    n.sent_dtr = n.want_dtr;
  }
  if (n.want_rts != n.sent_rts) {
    command(n, CPO_CONTROL, n.want_rts ? CPO_CTL_RTS_ON : CPO_CTL_RTS_OFF, now);
    n.sent_rts = n.want_rts;
  }
}

// COM-PORT-OPTION is on: the server's own flow control off (the drivers do
// their own), notifications asked for, then the UART's settings.
void start(pc_netline& n, int64_t now) {
  n.comport = true;
  n.waiting &= ~NL_WAIT_NEG;
  command(n, CPO_CONTROL, CPO_CTL_FLOW_NONE, now);
  command(n, CPO_CONTROL, CPO_CTL_INFLOW_NONE, now);
  cpo_put(n.out, CPO_LINESTATE_MASK, NL_LINE_MASK);
  cpo_put(n.out, CPO_MODEMSTATE_MASK, NL_MODEM_MASK);
  n.sent = pc_lineformat{};
  n.sent.bits = 0;
  n.sent_dtr = n.sent_rts = -1;
  sync(n, now);
}

// The answers that did not come in time: reported once, never waited for again.
void expire(pc_netline& n) {
  std::string names;
  for (uint8_t c = 0; c < 32; c++) {
    uint32_t b = c == 31 ? NL_WAIT_NEG : bit(c);
    if (!(n.waiting & b)) continue;
    if (!names.empty()) names += ", ";
    names += c == 31 ? "COM-PORT-OPTION" : cpo_name(c);
    if (c != 31) n.silent |= b;
  }
  n.waiting = 0;
  if (!names.empty()) n.report = "no answer to " + names;
}

void push(pc_netline& n, std::deque<pc_rxbyte>& rx, uint8_t b, uint8_t lsr) {
  rx.push_back({b, uint8_t(lsr | n.pending_lsr)});
  n.pending_lsr = 0;
}

void server(pc_netline& n, const cpo_msg& m, std::deque<pc_rxbyte>& rx) {
  if (m.cmd < CPO_SERVER) return;  // a client's command: not for us
  uint8_t c = uint8_t(m.cmd - CPO_SERVER);
  n.waiting &= ~bit(c);
  if (c == CPO_MODEMSTATE && netline_has_modem(n) && !m.poll) {
    pc_netmodem was = n.modem;
    n.modem.cts = m.value & CPO_MS_CTS;
    n.modem.dsr = m.value & CPO_MS_DSR;
    n.modem.ri = m.value & CPO_MS_RI;
    n.modem.dcd = m.value & CPO_MS_DCD;
    if (was.cts != n.modem.cts || was.dsr != n.modem.dsr || was.ri != n.modem.ri ||
        was.dcd != n.modem.dcd)
      n.modem_changed = true;
  } else if (c == CPO_LINESTATE) {
    // A break arrives as a NUL with the break bit, as from a serial line;
    // other errors go with the next byte.
    if (m.value & CPO_LS_BREAK) push(n, rx, 0, CPO_LS_BREAK);
    n.pending_lsr |= uint8_t(m.value & (CPO_LS_OVERRUN | CPO_LS_PARITY | CPO_LS_FRAMING));
  }
}

// Parses what the socket holds (peeked at) into rx, as many data bytes as
// room allows, with all the commands before the next data byte; returns how
// many of the len bytes it took.
size_t telnet(pc_netline& n, const uint8_t* p, size_t len, size_t room, std::deque<pc_rxbyte>& rx,
              int64_t now) {
  std::string data;
  std::vector<tn_event>& ev = n.events;
  ev.clear();
  size_t used = tn_feed_some(n.tp, p, len, room, data, ev);
  size_t at = 0;
  auto data_to = [&](size_t to) {
    for (; at < to; at++) push(n, rx, uint8_t(data[at]), 0);
  };
  for (auto& e : ev) {
    data_to(e.at);
    if (e.kind == TN_EV_OPT) {
      tn_answer(n.neg, e, n.out);
      if (e.opt != TN_COMPORT) continue;
      if (tn_on(n.neg, true, TN_COMPORT) && !n.comport) {
        start(n, now);
      } else if (!tn_on(n.neg, true, TN_COMPORT) && !(n.neg.us[TN_COMPORT] & TN_Q_ASKED) &&
                 !n.refused) {
        n.comport = false;
        n.refused = true;
        n.waiting = 0;
        n.report = "the server does not take COM-PORT-OPTION; data only";
      }
    } else if (e.kind == TN_EV_CMD && e.verb == TN_BRK) {
      push(n, rx, 0, CPO_LS_BREAK);
    } else if (cpo_msg m; cpo_decode(e, &m)) {
      server(n, m, rx);
    }
  }
  data_to(data.size());
  return used;
}

}  // namespace

bool netline_open(pc_netline& n, std::string* msg) {
  std::string err;
  n.fd = net_connect(n.url.host, n.url.port, PC_NET_CONNECT_MS, &err);
  if (n.fd < 0) {
    lose(n, msg, err);
    return false;
  }
  n.dead = false;
  n.modem = pc_netmodem{};
  if (n.url.kind != NET_RFC2217) return true;
  for (uint8_t o : {TN_BINARY, TN_SGA}) {
    tn_ask(n.neg, true, o, n.out);
    tn_ask(n.neg, false, o, n.out);
  }
  tn_ask(n.neg, true, TN_COMPORT, n.out);
  int64_t now = pc_host_ns();
  n.waiting = NL_WAIT_NEG;
  n.wait_until = now + PC_NET_ACK_NS;
  // The answer to COM-PORT-OPTION is waited for here, briefly, so that the
  // first settings, DTR and the attention pulse find the option settled.
  std::deque<pc_rxbyte> early;
  while ((n.waiting & NL_WAIT_NEG) && !n.dead) {
    if (!netline_flush(n, msg)) return false;
    int64_t left = (n.wait_until - pc_host_ns()) / 1000000;
    if (left <= 0) break;
    pollfd p{n.fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    early.clear();
    if (netline_read(n, early, 64, msg) < 0) return false;
  }
  if (n.waiting & NL_WAIT_NEG) expire(n);
  if (!netline_flush(n, msg)) return false;
  // Bytes the server sent before the settings (none, from a quiet port) are
  // not what the PC's receiver would have seen.
  if (msg) *msg = n.report;
  n.report.clear();
  return true;
}

void netline_close(pc_netline& n) {
  if (n.fd >= 0) {
    netline_flush(n, nullptr);
    close(n.fd);
  }
  n.fd = -1;
}

// The format is sent when data, a break or DTR/RTS follow, or at a round of
// the device thread: a burst of changes (the driver's divisor latch test
// writes 256 divisors) goes out as the one it ends with.
void netline_format(pc_netline& n, const pc_lineformat& f, int64_t) {
  if (n.url.kind != NET_RFC2217 || n.dead) return;
  n.want = f;
}

void netline_outputs(pc_netline& n, bool dtr, bool rts, int64_t now) {
  if (n.url.kind != NET_RFC2217 || n.dead) return;
  n.want_dtr = dtr;
  n.want_rts = rts;
  sync(n, now);
  netline_flush(n, nullptr);
}

bool netline_write(pc_netline& n, uint8_t b, int64_t now) {
  if (n.dead || n.fd < 0) return true;  // a lost line swallows what is sent
  sync(n, now);
  if (n.waiting) {
    if (now < n.wait_until) return false;
    expire(n);
  }
  if (n.out.size() >= NL_OUT_ROOM && (!netline_flush(n, nullptr) || n.out.size() >= NL_OUT_ROOM))
    return n.dead;  // want_out is set: the device thread waits for room
  // Queued only: the device thread hands on a wake's bytes in one send
  // (netline_flush) before it waits, so none goes later than its time.
  if (n.url.kind == NET_RFC2217) tn_put_data(n.out, &b, 1);
  else n.out.push_back(char(b));
  return true;
}

int netline_read(pc_netline& n, std::deque<pc_rxbyte>& rx, size_t room, std::string* msg) {
  if (n.dead || n.fd < 0) return -1;
  if (room == 0) return 0;
  uint8_t buf[NL_READ];
  // At most room bytes are taken at first: they cannot hold more data
  // bytes than that. When telnet commands among them left room over and
  // more may be waiting, the socket is looked at (MSG_PEEK) and only what
  // was parsed is taken, so commands never wait behind data bytes the
  // receiver has no room for, and data never runs ahead of it; a flood of
  // commands is parsed a bounded amount at a time.
  size_t took = 0, room_left = room;
  bool peek = false;
  while (took < NL_PARSE_MAX && room_left > 0 && !n.dead) {
    size_t ask = peek ? sizeof buf : std::min(room_left, sizeof buf);
    ssize_t got = recv(n.fd, buf, ask, MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    if (got == 0) {
      if (took) break;  // what came first is delivered; the end is seen next time
      lose(n, msg, "connection closed");
      return -1;
    }
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR || took) break;
      lose(n, msg, reason(errno));
      return -1;
    }
    if (n.url.kind != NET_RFC2217) {
      for (ssize_t i = 0; i < got; i++) rx.push_back({buf[i], 0});
      return int(got);
    }
    size_t before = rx.size();
    size_t used = telnet(n, buf, size_t(got), room_left, rx, pc_host_ns());
    size_t pushed = rx.size() - before;
    room_left = pushed < room_left ? room_left - pushed : 0;
    if (peek && used && recv(n.fd, buf, used, MSG_DONTWAIT) != ssize_t(used)) {
      lose(n, msg, reason(errno));
      return -1;
    }
    took += used;
    if (!netline_flush(n, msg)) return -1;
    if (used < size_t(got) || size_t(got) < ask) break;  // room is full, or the socket empty
    peek = true;
  }
  return int(took);
}

bool netline_flush(pc_netline& n, std::string* msg) {
  while (!n.out.empty() && n.fd >= 0) {
    ssize_t w = send(n.fd, n.out.data(), n.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      n.out.erase(0, size_t(w));
      continue;
    }
    if (w < 0 && (errno == EAGAIN || errno == EINTR)) break;
    lose(n, msg, w < 0 ? reason(errno) : "connection closed");
    return false;
  }
  n.want_out = !n.out.empty();
  if (n.out.size() > NL_OUT_MAX) {
    lose(n, msg, "the server takes nothing");
    return false;
  }
  return true;
}

// Without COM-PORT-OPTION (refused, or never answered) there is no way to
// send one: the attention pulse then goes as the NUL byte.
bool netline_break(pc_netline& n, bool on) {
  if (!netline_has_modem(n) || n.dead || !n.comport) return false;
  if (n.brk == on) return true;
  n.brk = on;
  sync(n, pc_host_ns());
  command(n, CPO_CONTROL, on ? CPO_CTL_BREAK_ON : CPO_CTL_BREAK_OFF, pc_host_ns());
  netline_flush(n, nullptr);
  return true;
}

int64_t netline_poll(pc_netline& n, int64_t now, short* events, std::string* msg) {
  *events = 0;
  if (n.dead || n.fd < 0) return 0;
  // Settings changed meanwhile are queued; they go with the round's
  // bytes when the device thread flushes the line.
  sync(n, now);
  *events = short(POLLIN | (n.want_out ? POLLOUT : 0));
  if (n.waiting && now >= n.wait_until) expire(n);
  if (!n.report.empty()) {
    if (msg) *msg = n.report;
    n.report.clear();
  }
  return n.waiting ? n.wait_until : 0;
}

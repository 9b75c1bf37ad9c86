// The simulator's line served on a TCP port, to one client after another:
// raw bytes, or telnet with COM-PORT-OPTION (RFC 2217), whose line settings
// set the pace and whose break reaches the conversation as the break a
// serial line shows (a NUL). The device reports its modem lines; a pulled
// cable (--unplug-after, or signal USR1) drops them, or, on a raw line that
// has none, closes the connection.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "net/addr.h"
#include "net/comport.h"
#include "net/telnet.h"
#include "sim/sim.h"

namespace {

constexpr uint8_t SV_LINES_ON = CPO_MS_CTS | CPO_MS_DSR | CPO_MS_DCD;
constexpr uint32_t SV_BAUD_MIN = 50, SV_BAUD_MAX = 115200;
constexpr size_t SV_READ = 4096;
constexpr size_t SV_WIRE_MAX = 65536;  // answers a client never reads: it is dropped

struct sv_state {
  int lfd = -1;            // the listening socket
  int fd = -1;             // the client
  std::string where;       // address of the listening socket
  std::string wire;        // bytes for the client not yet written
  tn_parser tp;
  tn_neg neg;
  bool comport = false;    // the client speaks COM-PORT-OPTION
  bool plugged = true;
  bool suspended = false;  // FLOWCONTROL-SUSPEND
  int64_t since_ns = 0;    // when the client connected
  uint32_t baud0 = 0;      // --baud, for each new client
  uint8_t ms_mask = 0xFF, ls_mask = 0, ms_sent = 0;
  uint8_t datasize = 8, parity = CPO_PAR_NONE, stopsize = CPO_STOP_1;
  bool brk = false, dtr = false, rts = false;
  bool held = false;       // the client put RTS off: the device's CTS is off
  uint8_t flow = CPO_CTL_FLOW_NONE, inflow = CPO_CTL_INFLOW_NONE;
};
sv_state sv;
volatile sig_atomic_t sv_pull = 0;

void on_pull(int) { sv_pull = 1; }

void flush() {
  while (!sv.wire.empty() && sv.fd >= 0) {
    ssize_t n = send(sv.fd, sv.wire.data(), sv.wire.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sv.wire.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    sv.wire.clear();  // the client has gone; the read side sees it
    return;
  }
}

// The link's writer: a chunk of the device's output, IAC doubled on telnet.
// Refuses while bytes wait (the link then waits for room), the client
// asked to suspend, or its RTS (the device's CTS) is off.
long put(const char* p, size_t n) {
  if (!sv.wire.empty() || sv.suspended || sv.held || !sv.plugged) return 0;
  if (sim.rfc2217) tn_put_data(sv.wire, reinterpret_cast<const uint8_t*>(p), n);
  else sv.wire.assign(p, n);
  flush();
  return long(n);
}

uint8_t lines() { return sv.plugged ? SV_LINES_ON : 0; }

// NOTIFY-MODEMSTATE: the lines, and which changed since the last report.
void report_modem(bool always) {
  if (!sv.comport) return;
  uint8_t now = lines(), changed = now ^ sv.ms_sent;
  uint8_t delta = uint8_t(((changed & CPO_MS_CTS) ? 0x01 : 0) | ((changed & CPO_MS_DSR) ? 0x02 : 0) |
                          ((changed & CPO_MS_DCD) ? 0x08 : 0));
  uint8_t v = uint8_t((now | delta) & sv.ms_mask);
  if (!always && !(delta & sv.ms_mask)) return;
  sv.ms_sent = now;
  cpo_put(sv.wire, CPO_SERVER + CPO_MODEMSTATE, v);
}

std::string line_text() {
  const char par[] = "?NOEMS";
  const char* stop[] = {"?", "1", "2", "1.5"};
  return "line " + std::to_string(sim.baud) + " " + std::to_string(sv.datasize) +
         par[sv.parity < 6 ? sv.parity : 0] + stop[sv.stopsize < 4 ? sv.stopsize : 0];
}

// A break from the PC reaches the device as a serial line shows it: a NUL.
void set_break(bool on) {
  if (on && !sv.brk) {
    sim_note("break");
    if (sv.plugged) sim.conv->byte(0);
  }
  sv.brk = on;
}

uint8_t control(uint8_t v) {
  switch (v) {
    case CPO_CTL_FLOW_ASK: return sv.flow;
    case CPO_CTL_FLOW_NONE:
    case CPO_CTL_FLOW_XONXOFF:
    case CPO_CTL_FLOW_HW: return sv.flow = v;
    case CPO_CTL_BREAK_ASK: return sv.brk ? CPO_CTL_BREAK_ON : CPO_CTL_BREAK_OFF;
    case CPO_CTL_BREAK_ON:
    case CPO_CTL_BREAK_OFF: set_break(v == CPO_CTL_BREAK_ON); return v;
    case CPO_CTL_DTR_ASK: return sv.dtr ? CPO_CTL_DTR_ON : CPO_CTL_DTR_OFF;
    case CPO_CTL_DTR_ON:
    case CPO_CTL_DTR_OFF:
      sv.dtr = v == CPO_CTL_DTR_ON;
      sim_note(sv.dtr ? "DTR on" : "DTR off");
      return v;
    case CPO_CTL_RTS_ASK: return sv.rts ? CPO_CTL_RTS_ON : CPO_CTL_RTS_OFF;
    case CPO_CTL_RTS_ON:
    case CPO_CTL_RTS_OFF:
      // The device sends while its CTS is on: it stops before the next
      // character once RTS goes off. Until the client first sets RTS it
      // counts as on.
      sv.rts = v == CPO_CTL_RTS_ON;
      sv.held = !sv.rts;
      if (!sv.held) sim_out_room();
      sim_note(sv.rts ? "RTS on" : "RTS off");
      return v;
    case CPO_CTL_INFLOW_ASK: return sv.inflow;
    default:
      if (v >= CPO_CTL_INFLOW_NONE && v <= 19) return sv.inflow = v;
      return sv.flow;  // an unknown value changes nothing
  }
}

// A setting of the character format: a value within lo..hi is taken (and
// noted when it changes); the answer is the setting as it now stands.
void format_setting(uint8_t cmd, uint8_t& field, uint32_t v, uint32_t lo, uint32_t hi) {
  if (v >= lo && v <= hi && v != field) {
    field = uint8_t(v);
    sim_note(line_text());
  }
  cpo_put(sv.wire, CPO_SERVER + cmd, field);
}

// One COM-PORT-OPTION command from the client, answered with what was taken.
void command(const cpo_msg& m) {
  uint32_t v = m.value;
  switch (m.cmd) {
    case CPO_SIGNATURE:
      if (m.text.empty()) cpo_put_text(sv.wire, CPO_SERVER + CPO_SIGNATURE, "kq9sim");
      else sim_note("client " + m.text.substr(0, 40));
      return;
    case CPO_BAUDRATE:
      if (v) {
        sim.baud = v < SV_BAUD_MIN ? SV_BAUD_MIN : v > SV_BAUD_MAX ? SV_BAUD_MAX : v;
        sim_note(line_text());
      }
      cpo_put(sv.wire, CPO_SERVER + CPO_BAUDRATE, sim.baud);
      return;
    case CPO_DATASIZE:
      format_setting(m.cmd, sv.datasize, v, 5, 8);
      return;
    case CPO_PARITY:
      format_setting(m.cmd, sv.parity, v, CPO_PAR_NONE, CPO_PAR_SPACE);
      return;
    case CPO_STOPSIZE:
      format_setting(m.cmd, sv.stopsize, v, CPO_STOP_1, CPO_STOP_15);
      return;
    case CPO_CONTROL:
      cpo_put(sv.wire, CPO_SERVER + CPO_CONTROL, control(uint8_t(v)));
      return;
    case CPO_LINESTATE:
      cpo_put(sv.wire, CPO_SERVER + CPO_LINESTATE, 0x60 & sv.ls_mask);
      return;
    case CPO_MODEMSTATE:
      report_modem(true);
      return;
    case CPO_FLOW_SUSPEND:
      sv.suspended = true;
      return;
    case CPO_FLOW_RESUME:
      sv.suspended = false;
      sim_out_room();
      return;
    case CPO_LINESTATE_MASK:
      sv.ls_mask = uint8_t(v);
      cpo_put(sv.wire, CPO_SERVER + CPO_LINESTATE_MASK, v);
      return;
    case CPO_MODEMSTATE_MASK:
      sv.ms_mask = uint8_t(v);
      cpo_put(sv.wire, CPO_SERVER + CPO_MODEMSTATE_MASK, v);
      report_modem(true);
      return;
    case CPO_PURGE:
      // 1: what the port received and did not yet pass on (the device's
      // output); 2: what waits to go to the port (nothing waits here).
      if (v == 1 || v == 3) sim_forget_output();
      cpo_put(sv.wire, CPO_SERVER + CPO_PURGE, v);
      return;
    default:
      return;  // the server's own messages are not for us
  }
}

void telnet_in(const char* p, size_t n) {
  std::string data;
  std::vector<tn_event> ev;
  tn_feed(sv.tp, reinterpret_cast<const uint8_t*>(p), n, data, ev);
  size_t at = 0;
  for (auto& e : ev) {
    // Data before the event goes to the device first: a break or a speed
    // change acts between the bytes it came between.
    if (e.at > at && sv.plugged) sim_input(data.data() + at, e.at - at);
    at = e.at;
    if (e.kind == TN_EV_OPT) {
      if (tn_answer(sv.neg, e, sv.wire) && e.opt == TN_COMPORT) {
        sv.comport = tn_on(sv.neg, false, TN_COMPORT);
        if (sv.comport) report_modem(true);
      }
    } else if (e.kind == TN_EV_CMD && e.verb == TN_BRK) {
      set_break(true);
      set_break(false);
    } else if (cpo_msg m; cpo_decode(e, &m) && m.cmd < CPO_SERVER) {
      // A client that sends the commands speaks the option, whether or not
      // its WILL came (pyserial's can be lost in a race of its own).
      if (!sv.comport) {
        sv.neg.him[TN_COMPORT] = TN_Q_OK | TN_Q_ON;
        sv.comport = true;
        report_modem(true);
      }
      command(m);
    }
  }
  if (data.size() > at && sv.plugged) sim_input(data.data() + at, data.size() - at);
}

void hang_up(const char* why) {
  if (sv.fd < 0) return;
  close(sv.fd);
  sv.fd = -1;
  sv.wire.clear();
  sim_note(why);
  sim_forget_output();
}

void welcome(int fd, const std::string& who) {
  sv.fd = fd;
  sv.wire.clear();
  sv.tp = tn_parser{};
  sv.neg = tn_neg{};
  sv.comport = sv.suspended = sv.brk = sv.dtr = sv.rts = sv.held = false;
  sv.plugged = true;
  sv.since_ns = sim_now_ns();
  sv.ms_mask = 0xFF;
  sv.ls_mask = 0;
  sv.ms_sent = 0;
  sv.datasize = 8;
  sv.parity = CPO_PAR_NONE;
  sv.stopsize = CPO_STOP_1;
  sim.baud = sv.baud0;
  sim_out_room();
  sim_forget_output();
  if (sim.conv->connect) sim.conv->connect();  // a new PC on the line
  sim_note("connected " + who);
  if (!sim.rfc2217) return;
  for (uint8_t o : {TN_BINARY, TN_SGA}) {
    tn_ask(sv.neg, true, o, sv.wire);
    tn_ask(sv.neg, false, o, sv.wire);
  }
  tn_ask(sv.neg, false, TN_COMPORT, sv.wire);
  flush();
}

void take_client() {
  std::string who;
  int fd = net_accept(sv.lfd, &who);
  if (fd < 0) return;
  if (sv.fd >= 0) {
    close(fd);  // one PC at a time: the next one finds the line taken
    sim_note("refused a second client");
    return;
  }
  welcome(fd, who);
}

// The cable pulled or plugged back in.
void pull(bool out) {
  if (sv.fd < 0 || sv.plugged == !out) return;
  if (!sim.rfc2217) {
    if (out) hang_up("unplugged: connection closed");
    return;
  }
  sv.plugged = !out;
  sim_note(out ? "unplugged" : "plugged in");
  sim_forget_output();
  if (!out) sim_out_room();
  report_modem(false);
  flush();
}

}  // namespace

int serve_open(std::string* err) {
  std::string host, port;
  if (!net_parse_listen(sim.listen, &host, &port, err)) return -1;
  sv.lfd = net_listen(host, port, &sv.where, err);
  if (sv.lfd < 0) {
    *err = sim.listen + ": " + *err;
    return -1;
  }
  sv.baud0 = sim.baud;
  std::printf("kq9sim: serving %s on %s\n", sim.rfc2217 ? "RFC 2217" : "raw TCP", sv.where.c_str());
  std::fflush(stdout);
  return 0;
}

void serve_close() {
  if (sv.fd >= 0) close(sv.fd);
  if (sv.lfd >= 0) close(sv.lfd);
  sv.fd = sv.lfd = -1;
}

int serve_run() {
  sim_catch_stop();
  struct sigaction sa {};
  sa.sa_handler = on_pull;
  sigaction(SIGUSR1, &sa, nullptr);
  sim_set_writer(put);
  sim.conv->reset();
  while (!sim_stopping()) {
    int64_t now = sim_now_ns();
    int64_t next = sv.fd >= 0 && sv.plugged ? sim_pump(now) : 0;
    int64_t unplug = sv.fd >= 0 && sv.plugged && sim.unplug_ms
                         ? sv.since_ns + int64_t(sim.unplug_ms) * 1000000
                         : 0;
    if (unplug && now >= unplug) {
      pull(true);
      continue;
    }
    if (unplug && (!next || unplug < next)) next = unplug;
    int64_t wait = 200 * int64_t(1000000);
    if (next) wait = std::max<int64_t>(0, next - now);
    if (sim.conv->idle) wait = std::min<int64_t>(wait, 50 * int64_t(1000000));
    pollfd ps[2] = {{sv.lfd, POLLIN, 0}, {sv.fd, short(POLLIN | (sv.wire.empty() ? 0 : POLLOUT)), 0}};
    timespec ts{time_t(wait / 1000000000), long(wait % 1000000000)};
    int r = ppoll(ps, sv.fd >= 0 ? 2 : 1, &ts, nullptr);
    if (r < 0 && errno != EINTR) return 1;
    if (sv_pull) {
      sv_pull = 0;
      pull(sv.plugged);
    }
    if (r <= 0) {
      if (sim.conv->idle && sv.fd >= 0) sim.conv->idle(sim_quiet_ms());
      continue;
    }
    if (ps[0].revents & POLLIN) take_client();
    if (sv.fd >= 0 && (ps[1].revents & POLLOUT)) {
      flush();
      if (sv.wire.empty() && !sv.suspended) sim_out_room();
    }
    if (sv.fd >= 0 && (ps[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[SV_READ];
      ssize_t n = read(sv.fd, buf, sizeof buf);
      if (n > 0) {
        if (sim.rfc2217) telnet_in(buf, size_t(n));
        else if (sv.plugged) sim_input(buf, size_t(n));
        flush();
        if (sv.wire.size() > SV_WIRE_MAX) hang_up("client reads nothing: connection closed");
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        hang_up("connection closed");
      }
    }
    if (sim.conv->idle && sv.fd >= 0) sim.conv->idle(sim_quiet_ms());
  }
  return 0;
}

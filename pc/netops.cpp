// The network lines beneath the line seam: the operations the UART calls,
// over the pc_netline record. The socket is the descriptor the device
// thread waits on; a connection that fails or ends reads as the device
// gone (modem lines all off), with a message naming the address.
#include <memory>
#include <poll.h>

#include "pc/netline.h"

namespace {

pc_netline& nl(pc_hostline& l) { return *static_cast<pc_netline*>(l.impl.get()); }

uint8_t modem_bits(const pc_netmodem& m) {
  return uint8_t((m.cts ? PC_MODEM_CTS : 0) | (m.dsr ? PC_MODEM_DSR : 0) | (m.ri ? PC_MODEM_RI : 0) |
                 (m.dcd ? PC_MODEM_DCD : 0));
}

void say(pc_hostline& l, const std::string& msg) {
  if (!msg.empty()) pc_line_say(l, msg.c_str());
}

// The seam's view of the line after any call, and the report due (why a
// send or a setting found the line gone).
void show(pc_hostline& l) {
  pc_netline& n = nl(l);
  if (!n.report.empty()) {
    say(l, n.report);
    n.report.clear();
  }
  l.fd = n.fd;
  l.gone = n.dead;
  l.want_out = n.want_out;
  if (n.modem_changed) {
    n.modem_changed = false;
    l.modem = modem_bits(n.modem);
  }
}

int net_open(pc_hostline& l) {
  auto n = std::make_shared<pc_netline>();
  std::string err;
  net_parse_url(l.name, &n->url, &err);  // pc_line_make checked it
  n->name = l.name;
  l.impl = n;
  std::string msg;
  // A raw socket carries bytes only: the speed stays what the server's port
  // has. Said once, as the program opens the port.
  if (n->url.kind == NET_TCP) say(l, PC_NET_RAW_SPEED);
  netline_open(*n, &msg);
  say(l, msg);
  // RTS off reaches a server's device only after the bytes already on
  // their way: every network line holds its receiver while RTS is off, and
  // those bytes wait in the socket.
  l.caps = PC_LINE_RTSHOLD | (netline_has_modem(*n) ? PC_LINE_BREAK : 0u);
  l.modem = modem_bits(n->modem);
  n->modem_changed = false;
  show(l);
  return 0;  // a failed connection is a device gone, not a missing port
}

void net_close(pc_hostline& l) {
  if (!l.impl) return;
  netline_close(nl(l));
  l.fd = -1;
}

int net_send(pc_hostline& l, uint8_t b) {
  int r = netline_write(nl(l), b, pc_host_ns()) ? 1 : 0;
  show(l);
  return r;
}

void net_flush(pc_hostline& l) {
  netline_flush(nl(l), nullptr);  // a failure is reported by show
  show(l);
}

int64_t net_poll(pc_hostline& l, int64_t now) {
  pc_netline& n = nl(l);
  short ev = l.revents;
  l.revents = 0;
  std::string msg;
  if (ev & POLLOUT) netline_flush(n, &msg);
  // Read ahead only a little, as from a serial device: what the server
  // sent stays in the socket until the UART could have received it. Telnet
  // commands between the bytes fill no room: all that came are taken now.
  // The socket is read once a wait has seen input and until a read finds
  // none, not at every round (a round a character while sending).
  if (ev & (POLLIN | POLLHUP | POLLERR)) n.readable = true;
  if (!n.dead && n.readable && l.rxq.size() < PC_RXQ_MAX &&
      netline_read(n, l.rxq, PC_RXQ_MAX - l.rxq.size(), &msg) == 0)
    n.readable = false;
  say(l, msg);
  msg.clear();
  short want;
  int64_t next = netline_poll(n, now, &want, &msg);
  say(l, msg);
  show(l);
  return next;
}

int net_format(pc_hostline& l, const pc_lineformat& f) {
  netline_format(nl(l), f, pc_host_ns());  // sent with what follows it
  return 0;
}

int net_brk(pc_hostline& l, bool on) {
  int r = netline_break(nl(l), on) ? 1 : 0;
  show(l);
  return r;
}

int net_outputs(pc_hostline& l, bool dtr, bool rts) {
  netline_outputs(nl(l), dtr, rts, pc_host_ns());
  show(l);
  return 0;
}

}  // namespace

const pc_lineops PC_LINE_NET = {"net",      net_open, net_close,   net_send, net_poll,
                                net_format, net_brk,  net_outputs, nullptr, net_flush};

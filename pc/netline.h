// A UART's line side over the network: a raw TCP socket (tcp://HOST:PORT,
// as ser2net's raw mode) or the client side of RFC 2217 (rfc2217://HOST:PORT,
// telnet with COM-PORT-OPTION), which carries the line settings, DTR, RTS,
// break and the modem lines. Plain functions over one record; the device
// thread waits on its socket.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "net/addr.h"
#include "net/telnet.h"
#include "pc/machine.h"

constexpr int PC_NET_CONNECT_MS = 5000;  // name lookup and connection, each
constexpr int64_t PC_NET_ACK_NS = 500 * PC_NS_MS;  // how long data waits for an answer

// The modem inputs of a network line.
struct pc_netmodem {
  bool cts = true, dsr = true, ri = false, dcd = true;
};

struct pc_netline {
  net_url url;
  std::string name;          // the KQ_COMn value, for messages
  int fd = -1;
  bool dead = false;         // failed, refused or closed: DSR off
  std::string out;           // bytes for the socket not yet written
  // RFC 2217.
  tn_parser tp;
  tn_neg neg;
  bool comport = false;      // the server took COM-PORT-OPTION
  bool refused = false;      // it refused it: the line carries data only
  bool started = false;      // the first settings have been sent
  uint32_t want_baud = 0, sent_baud = 0;
  uint8_t want_lcr = 3, sent_lcr = 0xFF;  // data bits, stop bits, parity (LCR bits 0-5)
  int want_dtr = 0, want_rts = 0, sent_dtr = -1, sent_rts = -1;
  bool brk = false;
  uint32_t waiting = 0;      // commands whose answer is awaited (bit per command)
  uint32_t silent = 0;       // commands found never to be answered
  int64_t wait_until = 0;    // data waits for the answers until then (ns)
  uint8_t pending_lsr = 0;   // line errors reported for the next byte
  pc_netmodem modem;
  bool modem_changed = false;  // set when modem changes; the caller clears it
  std::string report;        // a message due (answers that never came)
};

// Connects (within PC_NET_CONNECT_MS) and starts the negotiation. False
// with *msg ("NAME: the system's reason") when it fails; the line is dead.
bool netline_open(pc_netline& n, std::string* msg);
void netline_close(pc_netline& n);
// The UART's rate (0: leave it), line control and modem control, sent when
// they change. *msg gets a report when one is due.
void netline_format(pc_netline& n, uint32_t baud, uint8_t lcr, uint8_t mcr, int64_t now);
// One byte to send; false while it must wait (socket full, or answers
// awaited); the line's poll tells when to try again.
bool netline_write(pc_netline& n, uint8_t b, int64_t now);
// Reads what the socket has (at most room bytes of input) into rx; false
// when the connection ended (*msg tells why; the line is then dead).
bool netline_read(pc_netline& n, std::deque<pc_rxbyte>& rx, size_t room, std::string* msg);
// Sends what is queued; false when the connection failed.
bool netline_flush(pc_netline& n, std::string* msg);
// Break on or off; false where the line cannot carry one (a raw socket).
bool netline_break(pc_netline& n, bool on);
// What the device thread waits for: POLLIN/POLLOUT in *events, and the time
// (ns, or 0) when waiting data may go without its answers. Past that time
// *msg reports the answers that never came.
int64_t netline_poll(pc_netline& n, int64_t now, short* events, std::string* msg);
// True when the line has modem lines of its own (RFC 2217 without ?nomodem).
inline bool netline_has_modem(const pc_netline& n) {
  return n.url.kind == NET_RFC2217 && !n.url.nomodem;
}

// A UART's line side over the network: a raw TCP socket (tcp://HOST:PORT,
// as ser2net's raw mode) or the client side of RFC 2217 (rfc2217://HOST:PORT,
// telnet with COM-PORT-OPTION), which carries the line settings, DTR, RTS,
// break and the modem lines. Plain functions over one record; the device
// thread waits on its socket.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/addr.h"
#include "net/telnet.h"
#include "pc/line.h"

constexpr int PC_NET_CONNECT_MS = 5000;          // name lookup and connection, each
constexpr int64_t PC_NET_ACK_NS = 500000000;     // how long data waits for an answer
// Told for a raw line (tcp://) when it opens.
constexpr const char* PC_NET_RAW_SPEED =
    "a raw line carries data only: the baud rate (-b) does not reach the far end, which keeps its own";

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
  std::vector<tn_event> events;  // reused by each read
  tn_neg neg;
  bool comport = false;      // the server took COM-PORT-OPTION
  bool refused = false;      // it refused it: the line carries data only
  bool started = false;      // the first settings have been sent
  pc_lineformat want{}, sent{};  // sent.bits 0: nothing sent yet
  int want_dtr = 0, want_rts = 0, sent_dtr = -1, sent_rts = -1;
  bool brk = false;
  uint32_t waiting = 0;      // commands whose answer is awaited (bit per command)
  uint32_t silent = 0;       // commands found never to be answered
  int64_t wait_until = 0;    // data waits for the answers until then (ns)
  uint8_t pending_lsr = 0;   // line errors reported for the next byte
  pc_netmodem modem;
  bool modem_changed = false;  // set when modem changes; the caller clears it
  bool want_out = false;     // the socket is full: wait until it takes output
  bool readable = true;      // the socket may hold input: a wait saw it, and no read has found it empty since
  std::string report;        // a message due (answers that never came, or why
                             // the line was lost where no message was asked for)
};

// Connects (within PC_NET_CONNECT_MS) and negotiates (within
// PC_NET_ACK_NS). False with *msg (the system's reason) when the connection
// fails; the line is then dead. *msg may also hold a report on success.
bool netline_open(pc_netline& n, std::string* msg);
void netline_close(pc_netline& n);
// The UART's speed and format, and its DTR and RTS, sent when they change.
void netline_format(pc_netline& n, const pc_lineformat& f, int64_t now);
void netline_outputs(pc_netline& n, bool dtr, bool rts, int64_t now);
// One byte to send, queued for the next netline_flush; false while it must
// wait: the queue is full and the socket takes no more (want_out set), or
// answers are awaited (netline_poll tells until when).
bool netline_write(pc_netline& n, uint8_t b, int64_t now);
// Reads what the socket has into rx: at most room data bytes, and on
// RFC 2217 every telnet command that came before the next data byte (up to
// 64 KiB of them a call). The socket bytes taken (0: none waited), or -1
// when the connection ended (*msg tells why; the line is then dead).
int netline_read(pc_netline& n, std::deque<pc_rxbyte>& rx, size_t room, std::string* msg);
// Sends what is queued (want_out set while the socket is full); false when
// the connection failed.
bool netline_flush(pc_netline& n, std::string* msg);
// Break on or off; false where the line cannot carry one (a raw socket).
bool netline_break(pc_netline& n, bool on);
// What the device thread waits for: POLLIN/POLLOUT in *events, and the time
// (ns, or 0) when waiting data may go without its answers. Past that time
// *msg reports the answers that never came.
int64_t netline_poll(pc_netline& n, int64_t now, short* events, std::string* msg);
// True when the line has modem lines of its own and carries break: RFC 2217
// without ?nomodem (which says the server's port is like a pseudo-terminal).
inline bool netline_has_modem(const pc_netline& n) {
  return n.url.kind == NET_RFC2217 && !n.url.nomodem;
}

// The network lines beneath the line seam, chosen by pc_line_make.
extern const pc_lineops PC_LINE_NET;

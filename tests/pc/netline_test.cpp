// Network lines against kq9sim as the server (raw and RFC 2217), and
// against servers that refuse, stay silent, hang up or flood.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "net/comport.h"
#include "pc/netline.h"
#include "tests/net/sim_server.h"
#include "tests/net/standin.h"

namespace {

pc_netline line_to(const std::string& url) {
  pc_netline n;
  std::string err;
  EXPECT_TRUE(net_parse_url(url, &n.url, &err)) << err;
  n.name = url;
  return n;
}

// Everything received since the test began.
std::string seen;

// Reads for up to limit_ms, until done() holds; false when the line ended.
template <class F>
bool read_until(pc_netline& n, F done, int limit_ms, std::string* msg = nullptr) {
  std::deque<pc_rxbyte> rx;
  for (int i = 0; i < limit_ms / 10 && !done(); i++) {
    if (n.fd < 0) return false;
    pollfd p{n.fd, POLLIN, 0};
    poll(&p, 1, 10);
    std::string m;
    if (netline_read(n, rx, 64, &m) < 0) {
      if (msg) *msg = m;
      return false;
    }
    for (auto& b : rx) seen.push_back(char(b.byte));
    rx.clear();
  }
  return true;
}

// Reads until the bytes received contain want (or 5 s pass); what came.
std::string read_for(pc_netline& n, const std::string& want) {
  read_until(n, [&] { return seen.find(want) != std::string::npos; }, 5000);
  std::string got;
  got.swap(seen);
  return got;
}

// Writes as the device thread would: the bytes queued, then one flush,
// reading the server's answers while the line makes them wait.
void send_all(pc_netline& n, const std::string& s) {
  for (char c : s)
    for (int i = 0; i < 1000 && !netline_write(n, uint8_t(c), pc_host_ns()); i++) {
      netline_flush(n, nullptr);
      read_until(n, [] { return false; }, 10);
    }
  netline_flush(n, nullptr);
}

bool wait_for(const sim_server& s, const std::string& text) {
  for (int i = 0; i < 500; i++) {
    if (s.transcript().find(text) != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace

TEST(NetLine, Rfc2217CarriesSettingsBreakAndModemLines) {
  sim_server sim("--rfc2217");
  ASSERT_FALSE(sim.port.empty());
  pc_netline n = line_to("rfc2217://127.0.0.1:" + sim.port);
  std::string msg;
  ASSERT_TRUE(netline_open(n, &msg)) << msg;
  EXPECT_TRUE(n.comport);
  EXPECT_TRUE(msg.empty()) << msg;
  // 9600 baud, 7 data bits, even parity, 2 stop bits, DTR and RTS on.
  netline_format(n, pc_lineformat{9600, 7, 'E', 2}, pc_host_ns());
  netline_outputs(n, true, true, pc_host_ns());
  EXPECT_TRUE(wait_for(sim, "--   line 9600 7E2")) << sim.transcript();
  EXPECT_TRUE(wait_for(sim, "--   DTR on"));
  EXPECT_TRUE(wait_for(sim, "--   RTS on"));
  // The attention pulse as a break, then the blank: the sign-on.
  EXPECT_TRUE(netline_break(n, true));
  EXPECT_TRUE(netline_break(n, false));
  send_all(n, " ");
  std::string got = read_for(n, ">");
  EXPECT_NE(got.find("KQ-9 Universal Programmer"), std::string::npos) << got;
  EXPECT_TRUE(wait_for(sim, "--   break"));
  // Answers came, so nothing waits; no report is due.
  short ev;
  EXPECT_EQ(netline_poll(n, pc_host_ns(), &ev, &msg), 0);
  EXPECT_TRUE(msg.empty()) << msg;
  EXPECT_TRUE(n.modem.dsr && n.modem.cts && n.modem.dcd);
  // The cable pulled: the modem lines go off.
  n.modem_changed = false;
  kill(sim.pid, SIGUSR1);
  read_until(n, [&] { return n.modem_changed; }, 5000);
  EXPECT_TRUE(n.modem_changed);
  EXPECT_FALSE(n.modem.dsr || n.modem.cts || n.modem.dcd);
  // The server goes away: the line is dead and says why.
  sim.stop();
  msg.clear();
  EXPECT_FALSE(read_until(n, [] { return false; }, 5000, &msg));
  EXPECT_TRUE(n.dead);
  EXPECT_EQ(msg, "connection closed");
  EXPECT_TRUE(netline_write(n, 'x', pc_host_ns()));  // swallowed, never stuck
  netline_close(n);
}

TEST(NetLine, IacCrossesAsData) {
  sim_server sim("--rfc2217");
  pc_netline n = line_to("rfc2217://127.0.0.1:" + sim.port);
  std::string msg;
  ASSERT_TRUE(netline_open(n, &msg)) << msg;
  netline_outputs(n, true, true, pc_host_ns());  // RTS on: the device may send
  netline_break(n, true);
  netline_break(n, false);
  send_all(n, " ");
  read_for(n, ">");
  send_all(n, "\xff\r");  // no command the device knows: an unknown one
  read_for(n, ">");
  // One data byte 0xFF reached the device (its echo may come between it and
  // the CR in the transcript), never a doubled one.
  EXPECT_TRUE(wait_for(sim, "PC   \"\\xff")) << sim.transcript();
  EXPECT_EQ(sim.transcript().find("\\xff\\xff"), std::string::npos);
  netline_close(n);
}

TEST(NetLine, RawLineHasNoModemLinesAndNoBreak) {
  sim_server sim("--listen");
  pc_netline n = line_to("tcp://127.0.0.1:" + sim.port);
  std::string msg;
  ASSERT_TRUE(netline_open(n, &msg)) << msg;
  EXPECT_FALSE(netline_break(n, true));
  EXPECT_FALSE(netline_has_modem(n));
  send_all(n, std::string("\0 ", 2));
  std::string got = read_for(n, ">");
  EXPECT_NE(got.find("KQ-9 Universal Programmer"), std::string::npos) << got;
  netline_close(n);
}

TEST(NetLine, RefusedConnectionIsALostDevice) {
  std::string bound, err;
  int l = net_listen("127.0.0.1", "0", &bound, &err);
  ASSERT_GE(l, 0);
  close(l);  // nobody listens there now
  pc_netline n = line_to("rfc2217://" + bound);
  std::string msg;
  EXPECT_FALSE(netline_open(n, &msg));
  EXPECT_EQ(msg, "Connection refused");
  EXPECT_TRUE(n.dead);
  EXPECT_FALSE(n.modem.dsr || n.modem.cts);
  short ev;
  EXPECT_EQ(netline_poll(n, pc_host_ns(), &ev, &msg), 0);
  EXPECT_EQ(ev, 0);  // nothing to wait on: no spinning on a dead socket
}

TEST(NetLine, SilentServerIsWaitedForBrieflyAndReported) {
  // A server that accepts and never answers: the negotiation and then the
  // settings are each waited for once, briefly, and reported.
  std::string bound, err;
  int l = net_listen("127.0.0.1", "0", &bound, &err);
  ASSERT_GE(l, 0);
  for (bool nomodem : {false, true}) {
    pc_netline n = line_to("rfc2217://" + bound + (nomodem ? "?nomodem" : ""));
    std::string msg;
    int64_t t0 = pc_host_ns();
    ASSERT_TRUE(netline_open(n, &msg)) << msg;
    int64_t took = pc_host_ns() - t0;
    EXPECT_EQ(msg, "no answer to COM-PORT-OPTION");
    std::string who;
    int a = -1;
    for (int i = 0; i < 100 && a < 0; i++, usleep(1000)) a = net_accept(l, &who);
    ASSERT_GE(a, 0);
    EXPECT_LT(took, 2 * PC_NET_ACK_NS);
    short ev;
    EXPECT_FALSE(n.comport);
    EXPECT_TRUE(n.modem.dsr);  // nothing said otherwise
    EXPECT_TRUE(netline_write(n, 'a', pc_host_ns()));
    // The server takes the option late: the settings follow, and data waits
    // for their answers only without ?nomodem.
    std::string late;
    tn_put_opt(late, TN_DO, TN_COMPORT);
    ASSERT_EQ(send(a, late.data(), late.size(), 0), ssize_t(late.size()));
    read_until(n, [&] { return n.comport; }, 5000);
    EXPECT_TRUE(n.comport);
    netline_format(n, pc_lineformat{2400, 8, 'N', 1}, pc_host_ns());
    EXPECT_EQ(netline_write(n, 'b', pc_host_ns()), nomodem);
    msg.clear();
    int64_t next = netline_poll(n, pc_host_ns(), &ev, &msg);
    if (!nomodem) {
      EXPECT_GT(next, 0);
      EXPECT_TRUE(netline_write(n, 'b', next));  // after the limit data goes
      netline_poll(n, next, &ev, &msg);
      EXPECT_NE(msg.find("no answer to "), std::string::npos) << msg;
      EXPECT_NE(msg.find("SET-BAUDRATE"), std::string::npos) << msg;
      // Never waited for again.
      netline_format(n, pc_lineformat{4800, 8, 'N', 1}, pc_host_ns());
      EXPECT_TRUE(netline_write(n, 'c', pc_host_ns()));
    } else {
      EXPECT_EQ(next, 0);
    }
    netline_close(n);
    close(a);
  }
  close(l);
}

TEST(NetLine, FloodingServerThatReadsNothingIsDropped) {
  // A server that sends option requests without end and never reads the
  // answers: once the answers that cannot go out pass a bound, the line is
  // lost instead of growing.
  std::string bound, err;
  int l = net_listen("127.0.0.1", "0", &bound, &err);
  ASSERT_GE(l, 0);
  std::thread flood([l] {
    std::string who;
    int a = -1;
    for (int i = 0; i < 2000 && a < 0; i++, usleep(1000)) a = net_accept(l, &who);
    if (a < 0) return;
    fcntl(a, F_SETFL, fcntl(a, F_GETFL) & ~O_NONBLOCK);
    int small = 4096;
    setsockopt(a, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string burst;
    for (int i = 0; i < 4096; i++) tn_put_opt(burst, TN_WILL, 5);
    while (send(a, burst.data(), burst.size(), MSG_NOSIGNAL) > 0) {
    }
    close(a);
  });
  pc_netline n = line_to("rfc2217://" + bound + "?nomodem");
  std::string msg;
  if (netline_open(n, &msg)) {
    int small = 4096;  // little room in the kernel: the answers pile up here soon
    setsockopt(n.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    read_until(n, [&] { return n.dead; }, 60000, &msg);
  }
  EXPECT_TRUE(n.dead);
  netline_close(n);  // lets the server's send fail, whatever happened
  EXPECT_EQ(msg, "the server takes nothing");
  EXPECT_TRUE(n.out.empty());
  flood.join();
  close(l);
}

// The simulator's device stops before its next character once it reads RTS
// off or XOFF: after the answer to the command that came with it no data
// byte follows until RTS is on again or XON comes, and then the download
// goes on where it stopped, whole.
TEST(NetLine, SimulatorHoldsItsOutputForRtsOffAndXoff) {
  sim_server sim("--rfc2217");
  ASSERT_FALSE(sim.port.empty());
  std::string err;
  int fd = net_connect("127.0.0.1", sim.port, 5000, &err);
  ASSERT_GE(fd, 0) << err;
  auto put = [&](const std::string& s) {
    ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size()));
  };
  auto control = [](uint8_t v) {
    std::string s;
    cpo_put(s, CPO_CONTROL, v);
    return s;
  };
  tn_parser tp;
  std::string data;       // all the data bytes received
  size_t after = 0;       // of them, those since the awaited answer came
  bool answered = false;  // SET-CONTROL answered with the awaited value
  uint8_t awaited = 0;
  // Reads for ms milliseconds, or until stop() holds.
  auto read_for = [&](int ms, auto stop) {
    for (int i = 0; i < ms && !stop(); i++) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      uint8_t buf[4096];
      ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (r <= 0) return;
      std::string d;
      std::vector<tn_event> ev;
      tn_feed(tp, buf, size_t(r), d, ev);
      size_t at = 0;
      for (auto& e : ev) {
        if (answered) after += e.at - at;
        at = e.at;
        cpo_msg m;
        if (cpo_decode(e, &m) && m.cmd == CPO_SERVER + CPO_CONTROL && m.value == awaited) answered = true;
      }
      if (answered) after += d.size() - at;
      data += d;
    }
  };
  std::string hello;
  tn_put_opt(hello, TN_WILL, TN_COMPORT);
  put(hello + control(CPO_CTL_RTS_ON) + control(CPO_CTL_BREAK_ON) + control(CPO_CTL_BREAK_OFF));
  put(" ");
  read_for(5000, [&] { return data.find('>') != std::string::npos; });
  ASSERT_NE(data.find('>'), std::string::npos) << data;
  put("RH 0,FFF\r");  // 4096 bytes as 256 lines of 34 characters, then Ctrl-D
  read_for(5000, [&] { return data.size() > 1000; });
  // RTS off: nothing after its answer.
  awaited = CPO_CTL_RTS_OFF;
  put(control(CPO_CTL_RTS_OFF));
  read_for(5000, [&] { return answered; });
  ASSERT_TRUE(answered);
  read_for(300, [] { return false; });
  EXPECT_EQ(after, 0u) << "data bytes sent after RTS off";
  size_t held_at = data.size();
  put(control(CPO_CTL_RTS_ON));
  read_for(5000, [&] { return data.size() > held_at + 1000; });
  EXPECT_GT(data.size(), held_at + 1000);
  // XOFF with a question behind it: nothing after the question's answer.
  answered = false;
  after = 0;
  awaited = CPO_CTL_DTR_OFF;
  put("\x13" + control(CPO_CTL_DTR_ASK));
  read_for(5000, [&] { return answered; });
  ASSERT_TRUE(answered);
  read_for(300, [] { return false; });
  EXPECT_EQ(after, 0u) << "data bytes sent after XOFF";
  put("\x11");
  read_for(10000, [&] { return data.find('\x04') != std::string::npos; });
  size_t start = data.find("\x1bh");
  ASSERT_NE(start, std::string::npos);
  std::string text = data.substr(start + 2, data.find('\x04') - start - 2);
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) lines++;
  EXPECT_EQ(lines, 256u);
  EXPECT_EQ(text.size(), 256u * 34);
  EXPECT_TRUE(wait_for(sim, "--   RTS off"));
  close(fd);
}

// Telnet commands fill no room in the receiver: a read takes all that came
// before the next data byte, so 64 KiB of NOPs or one 64 KiB subnegotiation
// ahead of the data cost a few reads, not one for every 64 bytes; and the
// data behind them arrives whole, in order, never more than room at a time.
TEST(NetLine, TelnetFloodsDoNotHoldUpTheData) {
  standin peer;
  ASSERT_GE(peer.lfd, 0);
  std::string nops, sb = "\xff\xfa\x2c";
  for (int i = 0; i < 32768; i++) nops += "\xff\xf1";
  sb += std::string(65536, 'x') + "\xff\xf0";
  peer.raw(nops);  // already there when the client comes: a flood at sign-on
  pc_netline n = line_to(peer.url());
  std::string msg;
  ASSERT_TRUE(netline_open(n, &msg)) << msg;
  EXPECT_TRUE(n.comport) << "the answer behind the flood was not seen";
  netline_outputs(n, true, true, pc_host_ns());
  for (const std::string& flood : {nops, sb}) {
    SCOPED_TRACE(flood.size());
    peer.raw(flood + "data!");
    std::deque<pc_rxbyte> rx;
    std::string got;
    int reads = 0;
    for (int i = 0; i < 5000 && got.size() < 5; i++) {
      pollfd p{n.fd, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      reads++;
      ASSERT_GE(netline_read(n, rx, 2, &msg), 0) << msg;
      EXPECT_LE(rx.size(), 2u);
      for (auto& b : rx) got.push_back(char(b.byte));
      rx.clear();
    }
    EXPECT_EQ(got, "data!");
    EXPECT_LT(reads, 200) << "the flood was taken a little at a time";
  }
  netline_close(n);
}

// Both ends of a connection are watched for a path that dies without a
// word: keepalive after 10 s of silence, every 5 s, 3 probes, and sends
// unacknowledged for 25 s give up.
TEST(NetLine, ConnectionsAreWatchedForADeadPath) {
  std::string bound, err, who;
  int l = net_listen("127.0.0.1", "0", &bound, &err);
  ASSERT_GE(l, 0) << err;
  pc_netline n = line_to("tcp://" + bound);
  std::string msg;
  ASSERT_TRUE(netline_open(n, &msg)) << msg;
  int a = -1;
  for (int i = 0; i < 1000 && a < 0; i++, usleep(1000)) a = net_accept(l, &who);
  ASSERT_GE(a, 0);
  for (int fd : {n.fd, a}) {
    auto get = [fd](int level, int opt) {
      int v = -1;
      socklen_t len = sizeof v;
      EXPECT_EQ(getsockopt(fd, level, opt, &v, &len), 0);
      return v;
    };
    EXPECT_EQ(get(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(get(IPPROTO_TCP, TCP_USER_TIMEOUT), 25000);
  }
  netline_close(n);
  close(a);
  close(l);
}

namespace {

// Brings the loopback of this network namespace up or down.
bool loopback(bool up) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq r{};
  std::strcpy(r.ifr_name, "lo");
  bool ok = s >= 0 && ioctl(s, SIOCGIFFLAGS, &r) == 0;
  if (ok) {
    r.ifr_flags = short(up ? r.ifr_flags | IFF_UP : r.ifr_flags & ~IFF_UP);
    ok = ioctl(s, SIOCSIFFLAGS, &r) == 0;
  }
  if (s >= 0) close(s);
  return ok;
}

// In a child in a network namespace of its own: a line to a stand-in
// server, the path cut (the loopback down: no FIN, no RST ever comes), and
// the line read (and, with sending, written to) until it ends. The
// keepalive timing is shortened on this socket only, so the test takes
// seconds (the real setting is checked above). What the line said goes to
// out; the exit status: 0 the line ended with its reason, 2 no namespace.
int dead_path_child(bool sending, int out) {
  if (unshare(CLONE_NEWNET) != 0) return 2;
  if (!loopback(true)) return 3;
  standin peer(false);
  if (peer.lfd < 0) return 4;
  pc_netline n = line_to(peer.url("tcp"));
  std::string msg;
  if (!netline_open(n, &msg)) return 5;
  int one = 1, dead = 2000;
  setsockopt(n.fd, IPPROTO_TCP, TCP_KEEPIDLE, &one, sizeof one);
  setsockopt(n.fd, IPPROTO_TCP, TCP_KEEPINTVL, &one, sizeof one);
  setsockopt(n.fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &dead, sizeof dead);
  peer.feed("before");
  std::string got;
  std::deque<pc_rxbyte> rx;
  for (int i = 0; i < 5000 && got != "before"; i++) {
    pollfd p{n.fd, POLLIN, 0};
    poll(&p, 1, 1);
    if (netline_read(n, rx, 16, &msg) < 0) return 6;
    for (auto& b : rx) got.push_back(char(b.byte));
    rx.clear();
  }
  if (got != "before" || !loopback(false)) return 7;
  for (int i = 0; i < 1500 && !n.dead; i++) {
    if (sending) netline_write(n, 'x', pc_host_ns());
    short ev;
    int64_t next = netline_poll(n, pc_host_ns(), &ev, &msg);
    (void)next;
    pollfd p{n.fd, short(ev ? ev : POLLIN), 0};
    poll(&p, 1, 10);
    if (netline_flush(n, &msg)) netline_read(n, rx, 16, &msg);
    rx.clear();
  }
  if (write(out, msg.data(), msg.size()) < 0) return 8;
  return n.dead && !n.modem.dsr ? 0 : 9;
}

}  // namespace

// A path that dies without a word, while the line only listens (a
// download) and while it sends (an upload): the line ends as a device gone,
// with the reason.
TEST(NetLine, DeadPathEndsTheLineWithItsReason) {
  for (bool sending : {false, true}) {
    SCOPED_TRACE(sending ? "sending" : "listening");
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      _exit(dead_path_child(sending, p[1]));
    }
    close(p[1]);
    std::string said;
    char buf[256];
    for (ssize_t r; (r = read(p[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(r));
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 2) GTEST_SKIP() << "no network namespace of our own (needs root)";
    EXPECT_EQ(WEXITSTATUS(st), 0) << said;
    EXPECT_NE(said.find("Connection timed out"), std::string::npos) << said;
  }
}

// The server's line state reaches the receiver as a serial line shows it:
// a break as a NUL with the break bit, other errors on the byte that comes
// next, and on that one only.
TEST(NetLine, LineStateMarksTheBytes) {
  standin peer;
  ASSERT_GE(peer.lfd, 0);
  pc_netline n = line_to(peer.url());
  std::string msg;
  ASSERT_TRUE(netline_open(n, &msg)) << msg;
  auto state = [](uint8_t v) {
    std::string s;
    cpo_put(s, CPO_SERVER + CPO_LINESTATE, v);
    return s;
  };
  std::string brk;
  tn_put_cmd(brk, TN_BRK);
  peer.raw(state(CPO_LS_PARITY) + "a" + "e" + state(CPO_LS_FRAMING | CPO_LS_OVERRUN) + "b" +
           state(CPO_LS_BREAK) + "c" + brk + state(0x60) + "d");
  struct want {
    char byte;
    uint8_t lsr;
  } wants[] = {{'a', PC_LSR_PE}, {'e', 0},         {'b', PC_LSR_FE | PC_LSR_OE},
               {'\0', PC_LSR_BI}, {'c', 0},        {'\0', PC_LSR_BI},
               {'d', 0}};
  std::deque<pc_rxbyte> rx, all;
  for (int i = 0; i < 5000 && all.size() < std::size(wants); i++) {
    pollfd p{n.fd, POLLIN, 0};
    if (poll(&p, 1, 1) <= 0) continue;
    ASSERT_GE(netline_read(n, rx, 16, &msg), 0) << msg;
    all.insert(all.end(), rx.begin(), rx.end());
    rx.clear();
  }
  ASSERT_EQ(all.size(), std::size(wants));
  for (size_t i = 0; i < all.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(char(all[i].byte), wants[i].byte);
    EXPECT_EQ(all[i].lsr, wants[i].lsr);
  }
  netline_close(n);
}

// Network addresses as users write them, and the sockets behind them.
#pragma once

#include <cstdint>
#include <string>

// What a KQ_COMn value names.
enum net_kind { NET_NONE, NET_TCP, NET_RFC2217 };

struct net_url {
  net_kind kind = NET_NONE;
  std::string host;      // without the brackets of an IPv6 address
  std::string port;      // decimal, 1 to 65535
  bool nomodem = false;  // rfc2217 ?nomodem: the server's port has no modem lines
};

// "rfc2217://HOST:PORT[?nomodem]", "tcp://HOST:PORT" or "HOST:PORT" (no
// slash in it). kind NET_NONE for anything else (a device path); false
// with *err for a network address that is malformed.
bool net_parse_url(const std::string& s, net_url* u, std::string* err);

// "[HOST:]PORT" of a listening socket; an empty host means the loopback.
bool net_parse_listen(const std::string& s, std::string* host, std::string* port,
                      std::string* err);

// "HOST:PORT" with brackets around an IPv6 host.
std::string net_show(const std::string& host, const std::string& port);

// A path that dies without a word (a cable pulled, a NAT that forgot the
// connection: no FIN, no RST) is found within NET_DEAD_MS: after
// NET_KEEPIDLE_S of silence keepalive probes go every NET_KEEPINTVL_S, and
// the connection fails ("Connection timed out") when NET_KEEPCNT of them
// go unanswered, or when sent data stays unacknowledged that long.
constexpr int NET_KEEPIDLE_S = 10, NET_KEEPINTVL_S = 5, NET_KEEPCNT = 3;
constexpr int NET_DEAD_MS = (NET_KEEPIDLE_S + NET_KEEPINTVL_S * NET_KEEPCNT) * 1000;

// Keepalive and the send time-out above on a connected socket; false with
// *err when the system refuses them.
bool net_keepalive(int fd, std::string* err);

// A connected TCP socket (non-blocking, close-on-exec, no Nagle delay, the
// dead-path checks above), or -1 with *err holding the system's reason.
// Name resolution and the connection each end after limit_ms.
int net_connect(const std::string& host, const std::string& port, int limit_ms, std::string* err);

// A listening TCP socket (non-blocking, close-on-exec) and the port it got
// (port "0" takes a free one); -1 with *err.
int net_listen(const std::string& host, const std::string& port, std::string* bound,
               std::string* err);

// The next client of a listening socket (non-blocking, close-on-exec, no
// Nagle delay, the dead-path checks) and its address; -1 when none waits.
int net_accept(int lfd, std::string* who);

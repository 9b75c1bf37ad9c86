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

// A connected TCP socket (non-blocking, close-on-exec, no Nagle delay),
// or -1 with *err holding the system's reason. Name resolution and the
// connection each end after limit_ms.
int net_connect(const std::string& host, const std::string& port, int limit_ms, std::string* err);

// A listening TCP socket (non-blocking, close-on-exec) and the port it got
// (port "0" takes a free one); -1 with *err.
int net_listen(const std::string& host, const std::string& port, std::string* bound,
               std::string* err);

// The next client of a listening socket (non-blocking, close-on-exec, no
// Nagle delay) and its address; -1 when none waits.
int net_accept(int lfd, std::string* who);

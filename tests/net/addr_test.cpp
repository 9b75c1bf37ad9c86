// What a KQ_COMn value or a listening address names.
#include <gtest/gtest.h>
#include <string>

#include <unistd.h>

#include "net/addr.h"

// A plain path or name is accepted as NET_NONE, while host:port without a scheme counts as TCP.
// IPv6 hosts need brackets, which are stripped from the result, and ports run from 1 to 65535. In
// these rows ?nomodem is accepted with rfc2217 and refused with tcp.
TEST(NetAddr, UrlForms) {
  struct row {
    const char* in;
    bool ok;
    net_kind kind;
    const char* host;
    const char* port;
    bool nomodem;
  } rows[] = {
      {"/dev/ttyS0", true, NET_NONE, "", "", false},
      {"/tmp/kq9", true, NET_NONE, "", "", false},
      {"kq9link", true, NET_NONE, "", "", false},
      {"rfc2217://bench:2217", true, NET_RFC2217, "bench", "2217", false},
      {"rfc2217://10.0.0.5:7000?nomodem", true, NET_RFC2217, "10.0.0.5", "7000", true},
      {"rfc2217://[::1]:7000/", true, NET_RFC2217, "::1", "7000", false},
      {"tcp://localhost:4001", true, NET_TCP, "localhost", "4001", false},
      {"localhost:4001", true, NET_TCP, "localhost", "4001", false},
      {"[fe80::1]:23", true, NET_TCP, "fe80::1", "23", false},
      {"tcp://host:4001?nomodem", false, NET_NONE, "", "", false},
      {"rfc2217://host:7000?modem", false, NET_NONE, "", "", false},
      {"rfc2217://host", false, NET_NONE, "", "", false},
      {"rfc2217://:7000", false, NET_NONE, "", "", false},
      {"tcp://host:0", false, NET_NONE, "", "", false},
      {"tcp://host:65536", false, NET_NONE, "", "", false},
      {"tcp://host:70x", false, NET_NONE, "", "", false},
      {"tcp://::1:23", false, NET_NONE, "", "", false},
      {"host:", false, NET_NONE, "", "", false},
  };
  for (auto& r : rows) {
    net_url u;
    std::string err;
    EXPECT_EQ(net_parse_url(r.in, &u, &err), r.ok) << r.in;
    if (!r.ok) {
      // The message must quote the refused input, so that a user can see which value was wrong.
      // The parsed fields are not checked after a refusal.
      EXPECT_NE(err.find(r.in), std::string::npos) << r.in << ": " << err;
      continue;
    }
    EXPECT_EQ(u.kind, r.kind) << r.in;
    EXPECT_EQ(u.host, r.host) << r.in;
    EXPECT_EQ(u.port, r.port) << r.in;
    EXPECT_EQ(u.nomodem, r.nomodem) << r.in;
  }
}

// Unlike a URL to connect to, a listening address may be a bare port, which leaves the host empty,
// and may use port 0.
TEST(NetAddr, ListenForms) {
  struct row {
    const char* in;
    bool ok;
    const char* host;
    const char* port;
  } rows[] = {
      {"7000", true, "", "7000"},
      {"0", true, "", "0"},
      {"0.0.0.0:7000", true, "0.0.0.0", "7000"},
      {"[::1]:7000", true, "::1", "7000"},
      {"x", false, "", ""},
      {"70000", false, "", ""},
      {"host:", false, "", ""},
  };
  for (auto& r : rows) {
    std::string host, port, err;
    EXPECT_EQ(net_parse_listen(r.in, &host, &port, &err), r.ok) << r.in;
    if (!r.ok) continue;
    EXPECT_EQ(host, r.host) << r.in;
    EXPECT_EQ(port, r.port) << r.in;
  }
  // The reverse of the parsing: a host that contains colons gets its brackets back, so the port
  // stays recognisable.
  EXPECT_EQ(net_show("::1", "7"), "[::1]:7");
  EXPECT_EQ(net_show("bench", "7"), "bench:7");
}

TEST(NetAddr, ConnectFailuresNameTheReason) {
  // A port nobody listens on: refused at once, not after the time limit.
  std::string bound, err;
  // Port 0 lets the system pick a free port, which is then read from the text after the last colon
  // of bound.
  int l = net_listen("127.0.0.1", "0", &bound, &err);
  ASSERT_GE(l, 0) << err;
  std::string port = bound.substr(bound.rfind(':') + 1);
  // The connection completes in the listener's queue, so one thread can connect first and accept
  // afterwards.
  int c = net_connect("127.0.0.1", port, 2000, &err);
  EXPECT_GE(c, 0) << err;
  std::string who;
  int a = net_accept(l, &who);
  EXPECT_GE(a, 0);
  EXPECT_EQ(who.rfind("127.0.0.1:", 0), 0u) << who;
  // Closing the listener as well is what makes the next connect to the same port fail.
  for (int fd : {a, c, l}) if (fd >= 0) close(fd);
  EXPECT_LT(net_connect("127.0.0.1", port, 2000, &err), 0);
  EXPECT_EQ(err, "Connection refused");
  // The .invalid domain is reserved and never resolves. The resolver's wording differs between
  // systems, so only a non-empty message is required.
  EXPECT_LT(net_connect("no-such-host.invalid", "23", 2000, &err), 0);
  EXPECT_FALSE(err.empty());
}

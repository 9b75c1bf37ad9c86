// Parsing network addresses as users write them.
#include "net/addr.h"

#include <cstdlib>

namespace {

// Takes addresses apart by their text alone, without looking up a name or opening a socket. Both
// parsers cut the text with split and put the port through port_ok; only a listening address may
// have port 0 or lack a host. The caller's strings are filled while parsing goes on, so host and
// port count only after a true return.
bool port_ok(const std::string& p, bool zero) {
  // At most five digits keep strtol far from overflow: 99999 still converts and then fails the
  // 65535 limit.
  if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
    return false;
  long v = std::strtol(p.c_str(), nullptr, 10);
  return v <= 65535 && (zero || v > 0);
}

// "HOST:PORT" or "[V6]:PORT" into its parts; host may be empty when allowed.
bool split(const std::string& s, std::string* host, std::string* port) {
  size_t colon;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    *host = s.substr(1, close - 1);
    colon = close + 1;
    if (host->empty()) return false;
  } else {
    // The last colon starts the port, so ::1:80 gives the host ::1, which the check below refuses.
    colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    *host = s.substr(0, colon);
    if (host->find(':') != std::string::npos) return false;  // a bare IPv6 needs brackets
  }
  *port = s.substr(colon + 1);
  return true;
}

}  // namespace

bool net_parse_url(const std::string& s, net_url* u, std::string* err) {
  *u = net_url{};
  std::string rest;
  net_kind kind;
  if (s.rfind("rfc2217://", 0) == 0) {
    kind = NET_RFC2217;
    rest = s.substr(10);
  } else if (s.rfind("tcp://", 0) == 0) {
    kind = NET_TCP;
    rest = s.substr(6);
  } else if (s.find('/') == std::string::npos && s.find(':') != std::string::npos) {
    kind = NET_TCP;
    rest = s;
  } else {
    return true;  // a device path
  }
  std::string query;
  if (size_t q = rest.find('?'); q != std::string::npos) {
    query = rest.substr(q + 1);
    rest.erase(q);
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (!split(rest, &u->host, &u->port) || u->host.empty() || !port_ok(u->port, false)) {
    *err = s + ": give HOST:PORT";
    return false;
  }
  if (!query.empty()) {
    if (kind != NET_RFC2217 || query != "nomodem") {
      *err = s + ": unknown option " + query;
      return false;
    }
    u->nomodem = true;
  }
  // Set last, so a failed parse leaves NET_NONE even when host and port are already filled.
  u->kind = kind;
  return true;
}

bool net_parse_listen(const std::string& s, std::string* host, std::string* port,
                      std::string* err) {
  host->clear();
  *port = s;
  // Without a colon the whole text is the port: 8080 leaves the host empty.
  if (s.find(':') != std::string::npos && !split(s, host, port)) {
    *err = s + ": give [HOST:]PORT";
    return false;
  }
  if (!port_ok(*port, true)) {
    *err = s + ": give [HOST:]PORT";
    return false;
  }
  return true;
}

std::string net_show(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

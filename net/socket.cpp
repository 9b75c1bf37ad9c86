// TCP sockets: connecting within a time limit, and listening.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "net/addr.h"

namespace {

int64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Name resolution that gives up after limit_ms (the resolver's own limits
// can run much longer). A lookup still running then is left to finish on
// its own and its result dropped.
int resolve(const std::string& host, const std::string& port, int passive, int limit_ms,
            addrinfo** out, std::string* err) {
  struct lookup {
    gaicb cb{};
    addrinfo hints{};
    std::string host, port;
  };
  auto* l = new lookup;
  l->host = host;
  l->port = port;
  l->hints.ai_family = AF_UNSPEC;
  l->hints.ai_socktype = SOCK_STREAM;
  l->hints.ai_flags = AI_NUMERICSERV | passive;
  l->cb.ar_name = l->host.empty() ? nullptr : l->host.c_str();
  l->cb.ar_service = l->port.c_str();
  l->cb.ar_request = &l->hints;
  gaicb* list[1] = {&l->cb};
  int r = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
  if (r == 0) {
    timespec ts{limit_ms / 1000, long(limit_ms % 1000) * 1000000};
    int64_t end = now_ms() + limit_ms;
    while ((r = gai_error(&l->cb)) == EAI_INPROGRESS && now_ms() < end) {
      int64_t left = end - now_ms();
      ts = {time_t(left / 1000), long(left % 1000) * 1000000};
      gai_suspend(list, 1, &ts);
    }
  }
  if (r == EAI_INPROGRESS) {
    if (gai_cancel(&l->cb) != EAI_CANCELED) {
      *err = "name lookup timed out";
      return -1;  // still running: its memory stays with it
    }
    *err = "name lookup timed out";
    delete l;
    return -1;
  }
  if (r != 0) {
    *err = r == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(r);
    if (l->cb.ar_result) freeaddrinfo(l->cb.ar_result);
    delete l;
    return -1;
  }
  *out = l->cb.ar_result;
  delete l;
  return 0;
}

}  // namespace

int net_connect(const std::string& host, const std::string& port, int limit_ms, std::string* err) {
  addrinfo* list = nullptr;
  if (resolve(host, port, 0, limit_ms, &list, err) != 0) return -1;
  int64_t end = now_ms() + limit_ms;
  int fd = -1;
  *err = "no address";
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      *err = std::strerror(errno);
      continue;
    }
    int r = connect(s, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      int left = int(end - now_ms());
      r = left > 0 ? poll(&p, 1, left) : 0;
      if (r == 0) {
        errno = ETIMEDOUT;
        r = -1;
      } else if (r > 0) {
        int e = 0;
        socklen_t len = sizeof e;
        getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &len);
        errno = e;
        r = e ? -1 : 0;
      }
    }
    if (r != 0) {
      *err = std::strerror(errno);
      close(s);
      continue;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd = s;
  }
  freeaddrinfo(list);
  return fd;
}

int net_listen(const std::string& host, const std::string& port, std::string* bound,
               std::string* err) {
  addrinfo* list = nullptr;
  if (resolve(host.empty() ? "127.0.0.1" : host, port, AI_PASSIVE, 10000, &list, err) != 0)
    return -1;
  int fd = -1;
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      *err = std::strerror(errno);
      continue;
    }
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s, a->ai_addr, a->ai_addrlen) != 0 || listen(s, 4) != 0) {
      *err = std::strerror(errno);
      close(s);
      continue;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len);
    char h[NI_MAXHOST], p[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, h, sizeof h, p, sizeof p,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0)
      *bound = net_show(h, p);
    fd = s;
  }
  freeaddrinfo(list);
  return fd;
}

int net_accept(int lfd, std::string* who) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  int fd = accept4(lfd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char h[NI_MAXHOST] = "?", p[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, h, sizeof h, p, sizeof p,
              NI_NUMERICHOST | NI_NUMERICSERV);
  *who = net_show(h, p);
  return fd;
}

// TCP sockets: connecting within a time limit, and listening.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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
#include "net/quiet.h"

namespace {

// Milliseconds from the monotonic clock, so setting the system's time neither stretches nor cuts a
// limit that is running.
int64_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Name resolution that gives up after limit_ms (the resolver's own limits
// can run much longer). A numeric address needs no lookup; a name is looked
// up on a thread of its own, which, when the caller has given up, finishes
// on its own and drops its result.
int resolve(const std::string& host, const std::string& port, int passive, int limit_ms,
            addrinfo** out, std::string* err) {
  // The first try allows numeric addresses only, which getaddrinfo settles without asking a name
  // server, so it runs on the caller's thread. An empty host goes in as a null name. On success
  // the list in *out belongs to the caller, who ends it with freeaddrinfo.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST | passive;
  const char* name = host.empty() ? nullptr : host.c_str();
  if (getaddrinfo(name, port.c_str(), &hints, out) == 0) return 0;
  struct lookup {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, abandoned = false;
    int r = 0, sys = 0;
    addrinfo* res = nullptr;
  };
  // Caller and thread each hold a share of this state, so it lives until the later of the two is
  // done with it. The thread also gets its own copies of host, port and hints, because the
  // caller's may be gone by then.
  auto l = std::make_shared<lookup>();
  hints.ai_flags &= ~AI_NUMERICHOST;
  quiet_thread("kq-lookup", [l, host, port, hints] {
    addrinfo* res = nullptr;
    int r = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res);
    // errno belongs to the thread, so the reason behind EAI_SYSTEM has to be carried over to the
    // caller with the result.
    int sys = errno;
    // done and abandoned change only under this mutex, so the list has one owner: either the
    // caller has given up and it is freed here, or it is handed over.
    std::lock_guard<std::mutex> g(l->m);
    if (l->abandoned) {
      if (r == 0) freeaddrinfo(res);
      return;
    }
    l->r = r;
    l->sys = sys;
    l->res = res;
    l->done = true;
    l->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(l->m);
  // The predicate is checked before the first wait, so a lookup that ended early is not missed. On
  // a time-out the lock is held again, and abandoned is set before the thread can store its
  // result.
  if (!l->cv.wait_for(g, std::chrono::milliseconds(limit_ms), [&] { return l->done; })) {
    l->abandoned = true;
    *err = "name lookup timed out";
    return -1;
  }
  if (l->r != 0) {
    *err = l->r == EAI_SYSTEM ? std::strerror(l->sys) : gai_strerror(l->r);
    return -1;
  }
  *out = l->res;
  return 0;
}

}  // namespace

bool net_keepalive(int fd, std::string* err) {
  int one = 1, idle = NET_KEEPIDLE_S, intvl = NET_KEEPINTVL_S, cnt = NET_KEEPCNT;
  unsigned dead = NET_DEAD_MS;
  // The options are set in turn and the first refusal ends it, leaving the earlier ones in force.
  // TCP_USER_TIMEOUT counts in milliseconds, the keepalive times in seconds: (10 + 5 * 3) * 1000
  // gives 25000.
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &cnt, sizeof cnt) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &dead, sizeof dead) != 0) {
    *err = std::string("cannot watch the connection: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int net_connect(const std::string& host, const std::string& port, int limit_ms, std::string* err) {
  addrinfo* list = nullptr;
  if (resolve(host, port, 0, limit_ms, &list, err) != 0) return -1;
  // The clock for connecting starts after the lookup, so with a limit of 5000 the whole call can
  // take nearly 10 seconds. All addresses share this one deadline: when the first uses it up, a
  // later one succeeds only if its connect needs no waiting.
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
    // A non-blocking connect usually goes on in the background, and the socket turns writable when
    // it ends.
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      int left = int(end - now_ms());
      r = left > 0 ? poll(&p, 1, left) : 0;
      if (r == 0) {
        errno = ETIMEDOUT;
        r = -1;
      } else if (r > 0) {
        // Writable means ended, not connected, so SO_ERROR tells which. It goes into errno to let
        // the failure branch below report it like any other.
        int e = 0;
        socklen_t len = sizeof e;
        getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &len);
        errno = e;
        r = e ? -1 : 0;
      }
    }
    if (r != 0) {
      *err = std::strerror(errno);
      // Closed only after the message is made, since close may change errno.
      close(s);
      continue;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!net_keepalive(s, err)) {
      close(s);
      continue;
    }
    // A set fd ends the loop. *err may still hold "no address" or an earlier address's failure, so
    // success shows in the return value alone.
    fd = s;
  }
  freeaddrinfo(list);
  return fd;
}

int net_listen(const std::string& host, const std::string& port, std::string* bound,
               std::string* err) {
  addrinfo* list = nullptr;
  // The name passed is never empty, so AI_PASSIVE does not widen an empty host to every interface.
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
    // Lets a restarted server bind its port again while old connections linger in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s, a->ai_addr, a->ai_addrlen) != 0 || listen(s, 4) != 0) {
      *err = std::strerror(errno);
      close(s);
      continue;
    }
    // The socket is asked for its address because port "0" gets its real number only at the bind.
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
  // The listening socket's flags do not pass to the accepted one on Linux, so they are asked for
  // here.
  int fd = accept4(lfd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string err;
  net_keepalive(fd, &err);  // a server serves on without them
  // The question marks stay when the address cannot be put into text, so *who is filled for every
  // client taken.
  char h[NI_MAXHOST] = "?", p[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, h, sizeof h, p, sizeof p,
              NI_NUMERICHOST | NI_NUMERICSERV);
  *who = net_show(h, p);
  return fd;
}

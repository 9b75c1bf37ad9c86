// A serial server of the test's own on a loopback port: the server side of
// RFC 2217 (telnet with COM-PORT-OPTION, every setting answered with the
// value asked for) in front of a device that honours RTS, as a KQ-9 on a
// cable does, but late: it feeds what it has in bursts and looks at RTS
// only between them, as a server reading its port a block at a time does.
// Or, raw, a plain TCP peer. One client; a thread of its own.
#pragma once

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "net/addr.h"
#include "net/comport.h"
#include "net/telnet.h"

struct standin {
  int lfd = -1, fd = -1;
  std::string where;         // HOST:PORT
  bool telnet = true;
  size_t burst = 1024;       // device bytes sent between two looks at RTS
  std::atomic<bool> rts{false};   // as the client last set it; raw: always on
  std::atomic<bool> comport{false};
  std::atomic<int> rts_offs{0};   // SET-CONTROL RTS OFF seen
  std::atomic<bool> stop{false};
  std::mutex m;
  std::string device;        // what the device has still to send (data, IAC not doubled)
  std::string wire;          // bytes for the client, encoded, not yet written
  std::string got;           // data the client sent
  // The device says XOFF the moment the xoff_at-th data byte has come (0:
  // never); how many had come by then (the rest of that read among them).
  size_t xoff_at = 0;
  bool xoff_sent = false;
  std::thread t;

  explicit standin(bool rfc2217 = true) : telnet(rfc2217) {
    rts = !telnet;
    std::string err;
    lfd = net_listen("127.0.0.1", "0", &where, &err);
    if (lfd >= 0) t = std::thread([this] { run(); });
  }
  ~standin() {
    stop = true;
    if (t.joinable()) t.join();
    if (fd >= 0) close(fd);
    if (lfd >= 0) close(lfd);
  }
  std::string url(const char* scheme = "rfc2217") const { return std::string(scheme) + "://" + where; }
  // Device data, sent as RTS allows.
  void feed(const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    device += s;
  }
  // Bytes as they are (telnet commands of the test's making), sent at once.
  void raw(const std::string& s) {
    std::lock_guard<std::mutex> g(m);
    wire += s;
  }
  void xoff_after(size_t n) {
    std::lock_guard<std::mutex> g(m);
    xoff_at = n;
  }
  std::string received() {
    std::lock_guard<std::mutex> g(m);
    return got;
  }
  // Closes the connection with a reset (SO_LINGER 0): the client's next
  // send or read fails with ECONNRESET.
  void reset() {
    std::lock_guard<std::mutex> g(m);
    if (fd < 0) return;
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
    fd = -2;
  }

 private:
  tn_parser tp;
  tn_neg neg;

  void data_in(const std::string& data) {
    got += data;
    if (xoff_at && !xoff_sent && got.size() >= xoff_at) {
      xoff_sent = true;
      wire += '\x13';  // goes at once, before any more device data
    }
  }

  void on_input(const uint8_t* p, size_t n) {
    if (!telnet) {
      data_in(std::string(reinterpret_cast<const char*>(p), n));
      return;
    }
    std::string data;
    std::vector<tn_event> ev;
    tn_feed(tp, p, n, data, ev);
    data_in(data);
    for (auto& e : ev) {
      if (e.kind == TN_EV_OPT) {
        tn_answer(neg, e, wire);
        if (e.opt == TN_COMPORT && tn_on(neg, false, TN_COMPORT)) comport = true;
        continue;
      }
      cpo_msg c;
      if (!cpo_decode(e, &c) || c.cmd >= CPO_SERVER) continue;
      if (c.cmd == CPO_CONTROL && c.value == CPO_CTL_RTS_OFF) {
        rts = false;
        rts_offs++;
      }
      if (c.cmd == CPO_CONTROL && c.value == CPO_CTL_RTS_ON) rts = true;
      if (c.cmd == CPO_FLOW_SUSPEND || c.cmd == CPO_FLOW_RESUME) continue;
      cpo_put(wire, uint8_t(c.cmd + CPO_SERVER), c.value);
    }
  }

  void run() {
    for (uint8_t o : {TN_BINARY, TN_SGA}) {
      tn_accept(neg, true, o);
      tn_accept(neg, false, o);
    }
    tn_accept(neg, false, TN_COMPORT);
    while (!stop) {
      std::unique_lock<std::mutex> g(m);
      if (fd == -1) {
        std::string who;
        fd = net_accept(lfd, &who);
        g.unlock();
        if (fd < 0) {
          fd = -1;
          usleep(1000);
        }
        continue;
      }
      if (fd < 0) {  // reset: nothing more
        g.unlock();
        usleep(1000);
        continue;
      }
      // Between bursts the device looks at RTS: while it is on, the next
      // burst goes to the wire.
      if (wire.empty() && !device.empty() && rts) {
        size_t k = std::min(burst, device.size());
        if (telnet) tn_put_data(wire, reinterpret_cast<const uint8_t*>(device.data()), k);
        else wire.append(device, 0, k);
        device.erase(0, k);
      }
      while (!wire.empty()) {
        ssize_t w = send(fd, wire.data(), wire.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w <= 0) break;
        wire.erase(0, size_t(w));
      }
      pollfd p{fd, short(POLLIN | (wire.empty() ? 0 : POLLOUT)), 0};
      g.unlock();
      poll(&p, 1, 2);
      g.lock();
      if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      uint8_t buf[4096];
      ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (r > 0) on_input(buf, size_t(r));
      else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        close(fd);
        fd = -2;
      }
    }
  }
};

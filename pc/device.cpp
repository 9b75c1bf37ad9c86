// The device thread: moves the UARTs' bytes in and out at their pace and
// delivers interrupts holding the machine-wide "interrupts disabled" lock.
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "net/quiet.h"
#include "pc/machine.h"

pc_intlock pcil;

namespace {
thread_local bool int_mine = false;  // this thread has disabled interrupts
}

namespace {


int vector_of(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }

// False when the program holds the lock; *taken is then when it took it.
bool lock_try(int64_t* taken) {
  std::lock_guard<std::mutex> g(pcil.m);
  if (pcil.held) {
    pcil.waiting = true;
    *taken = pcil.taken_at;
    return false;
  }
  pcil.held = true;
  pcil.owner = std::this_thread::get_id();
  return true;
}

void lock_drop() {
  std::lock_guard<std::mutex> g(pcil.m);
  if (pcil.held && pcil.owner == std::this_thread::get_id()) {
    pcil.held = false;
    pcil.cv.notify_all();
  }
}

void due(int64_t& next, int64_t t) {
  if (t && (!next || t < next)) next = t;
}

// Polling the lines: what arrived, modem changes, a line gone.
void poll_lines(int64_t now, int64_t& next) {
  for (auto& u : pcm.com)
    if (u.present) due(next, line_poll(u, now));
}

// Stepping the UARTs: bytes in and out at their pace. True while one has
// work in hand (a byte on its way, or waiting for the line to take it).
bool step_uarts(int64_t now, int64_t& next) {
  bool busy = false;
  for (auto& u : pcm.com) {
    if (!u.present) continue;
    due(next, uart_step(u, now));
    if (u.tsr_busy || u.thr_full || (u.rx_busy && !(u.lsr & UART_LSR_DR)) || u.line.want_out)
      busy = true;
  }
  return busy;
}

// The end of a wake's work: a program waiting for news hears of the
// handlers that ran (once a wake, not once an interrupt).
void tell_news(uint64_t& told) {
  uint64_t n = pcm.news;
  if (n == told) return;
  told = n;
  if (!pcm.news_armed.exchange(false)) return;
  uint64_t one = 1;
  ssize_t w = write(pcm.newsfd, &one, sizeof one);
  (void)w;
}

// What the lines kept back of the round's output goes out.
void flush_lines() {
  for (auto& u : pcm.com)
    if (u.present) line_flush(u);
}

// Work the lines leave for outside the machine lock (a test's peer).
void take_deferred(std::vector<std::function<void()>>& work) {
  for (auto& u : pcm.com) {
    if (!u.present || !u.line.ops || !u.line.ops->deferred) continue;
    if (auto f = u.line.ops->deferred(u.line)) work.push_back(std::move(f));
  }
}

// Delivering an interrupt: when the "interrupts disabled" lock is free, the
// handler runs holding it. False when it is held (int_on wakes us).
bool deliver(std::unique_lock<std::mutex>& lk, int64_t* taken) {
  // The machine lock is let go here; when the interrupt cannot be delivered
  // the thread goes on to wait on the deadlines of the round, so a register
  // access meanwhile must not spare its kick as if the thread were awake.
  pcm.sleep_until = INT64_MAX;
  lk.unlock();
  if (!lock_try(taken)) {
    lk.lock();
    pcm.sleep_until = 0;
    return false;
  }
  pc_isr h = nullptr;
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pcm.sleep_until = 0;  // a round follows the handler
    int n = pic_next();
    if (n >= 0) {
      pic_ack(n);
      h = pcm.vec[vector_of(n)];
      if (!h) {
        // No handler: the BIOS's default one ends the interrupt.
        pcm.pic[n >> 3].isr &= uint8_t(~(1 << (n & 7)));
        if (n >= 8) pcm.pic[0].isr &= uint8_t(~0x04);
      }
    }
  }
  if (h) h();
  lock_drop();
  lk.lock();
  return true;
}

// One ppoll on the wake-up and the lines' descriptors (input only if asked),
// until `until` (0: no limit). The lines keep what it saw in revents; true
// when a kick or a line's descriptor ended it.
bool wait_fds(std::unique_lock<std::mutex>& lk, int64_t until, bool input, std::vector<pollfd>& fds,
              std::vector<int>& owner) {
  fds.clear();
  owner.clear();
  fds.push_back({pcm.wakefd, POLLIN, 0});
  owner.push_back(-1);
  for (int i = 0; i < PC_COMS; i++) {
    pc_hostline& l = pcm.com[i].line;
    if (!pcm.com[i].present || l.fd < 0 || l.gone) continue;
    short ev = 0;
    // A line reads ahead again once half of what it read has gone in.
    if (input && l.rxq.size() <= PC_RXQ_MAX / 2) ev |= POLLIN;
    if (l.want_out) ev |= POLLOUT;
    if (!ev) continue;
    fds.push_back({l.fd, ev, 0});
    owner.push_back(i);
  }
  timespec ts{}, *tp = nullptr;
  if (until) {
    int64_t d = until - pc_host_ns();
    if (d < 0) d = 0;
    ts.tv_sec = d / 1000000000;
    ts.tv_nsec = d % 1000000000;
    tp = &ts;
  }
  pcm.sleep_until = until ? until : INT64_MAX;
  lk.unlock();
  int r = ppoll(fds.data(), fds.size(), tp, nullptr);
  lk.lock();
  pcm.sleep_until = 0;
  if (r <= 0) return false;
  if (fds[0].revents & POLLIN) {
    uint64_t v;
    ssize_t n = read(pcm.wakefd, &v, sizeof v);
    (void)n;
  }
  for (size_t k = 1; k < fds.size(); k++) pcm.com[owner[k]].line.revents |= fds[k].revents;
  return true;
}

// Waiting: until the next deadline, input on a line, or a kick. Deadlines
// and input wait for the end of the quantum that began when input was last
// looked at (`earliest`); a kick and room for output end the wait at once,
// and so does input while no line is receiving: the first byte of a stream
// starts into the receiver when it comes, and the bytes after it follow on
// from it at the line's pace, so the model's time for each stays its own.
void wait(std::unique_lock<std::mutex>& lk, int64_t next, int64_t& earliest, bool receiving,
          std::vector<pollfd>& fds, std::vector<int>& owner) {
  // After the quantum's part the round starts again: a register access made
  // meanwhile may have brought its deadline nearer than `next`, and its kick
  // was spared because this thread was to be up by then.
  if (pc_host_ns() < earliest) {
    if (wait_fds(lk, earliest, !receiving, fds, owner)) return;  // a kick, room for output, a first byte
    // The quantum is over: what arrived meanwhile is looked at without
    // waiting, and while a line is busy the next quantum begins at once
    // (one wake a quantum, not one more for a deadline just ahead).
    bool news = wait_fds(lk, 1, true, fds, owner);
    int64_t now = pc_host_ns();
    if (news || (next && next < now + pcm.quantum)) earliest = now + pcm.quantum;
    return;
  }
  // With nothing due the thread still looks once a second: a wake-up lost
  // to a race between a register access and this wait then costs a second,
  // never the program.
  wait_fds(lk, next ? next : pc_host_ns() + PC_LOOKOUT_NS, true, fds, owner);
  earliest = pc_host_ns() + pcm.quantum;
}

// A byte the program watches for (its flow control acts on it) ends the
// quantum's batching in time: the thread is up when the byte can come in at
// the earliest, and from its arrival until its answer has gone out it keeps
// the line's time, waiting for input and deadlines without the quantum.
void keep_time(int64_t real, int64_t& earliest) {
  pcm.on_time = false;
  for (auto& u : pcm.com) {
    if (!u.present) continue;
    if (real < u.on_time_until) {
      earliest = 0;
      pcm.on_time = true;
    } else if (int64_t t = uart_watch_at(u, real)) {
      if (t < earliest) earliest = t;
    }
  }
}

// One round: the lines, the UARTs, a line's deferred work or one interrupt,
// then a wait. A round runs at the time the earliest deadline fell due while
// the thread is behind, so characters keep their spacing however late it wakes.
void loop() {
  pcm.dev_tid = int(gettid());
  std::vector<pollfd> fds;
  std::vector<int> owner;  // COM index of each polled fd
  std::vector<std::function<void()>> work;
  int64_t behind = 0;    // the deadline to do next without waiting, or 0
  int64_t earliest = 0;  // no wait for a deadline or input ends before this
  int64_t held = 0;      // an interrupt due at this time waits for int_on, or 0
  bool held_before = false;  // the program disabled interrupts before that time
  uint64_t told = pcm.news;  // handlers run when the program last heard
  std::unique_lock<std::mutex> lk(pcm.m);
  while (!pcm.stopping) {
    int64_t real = pc_host_ns();
    int64_t now = behind && behind < real ? behind : real;
    behind = 0;
    if (held) {
      int64_t freed = pcil.freed_at;
      now = held_before && freed > held ? freed : held;
      if (now > real) now = real;
      held = 0;
    }
    pcm.vnow = now;
    int64_t next = 0;
    poll_lines(real, next);
    bool busy = step_uarts(now, next);
    take_deferred(work);
    int irq = pic_next();
    if (!busy && irq < 0 && work.empty()) {
      flush_lines();
      pcm.quiet++;
      pcm.idle_cv.notify_all();
    }
    if (!work.empty()) {
      lk.unlock();
      for (auto& f : work) f();
      work.clear();
      lk.lock();
      continue;
    }
    if (irq >= 0) {
      int64_t taken = 0;
      if (deliver(lk, &taken)) {
        if (now < real) behind = now;  // what the handler started follows on from now
        continue;
      }
      // Disabled since before the interrupt was due: it runs when they come
      // back on. Disabled later (this thread woke late): it ran before.
      held = now;
      held_before = taken <= now;
    }
    behind = next;  // a round after the wait runs at this time if it woke later
    if (next && next <= real && irq < 0) continue;
    // A line with deferred work (a test's peer) keeps the character's pace
    // while it receives, so that its peer answers between one character and
    // the next; host lines take what fell due in a quantum at one wake.
    bool peer_rx = false, receiving = false;
    for (auto& u : pcm.com) {
      if (!u.present || !(u.rx_busy || !u.line.rxq.empty())) continue;
      receiving = true;
      if (u.line.ops && u.line.ops->deferred) peer_rx = true;
    }
    if (peer_rx) earliest = 0;
    keep_time(real, earliest);
    flush_lines();
    tell_news(told);
    wait(lk, next, earliest, receiving, fds, owner);
  }
}

}  // namespace

int64_t pc_host_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t pc_access_ns() {
  // The handler's accesses happen at the time the round stands for, so a
  // byte it sends or takes keeps its place however late the thread woke.
  if (std::this_thread::get_id() == pcm.dev_id && pcm.vnow) return pcm.vnow;
  return pc_host_ns();
}

void pc_kick() {
  if (pcm.wakefd < 0 || std::this_thread::get_id() == pcm.dev_id) return;
  uint64_t one = 1;
  ssize_t n = write(pcm.wakefd, &one, sizeof one);
  (void)n;
}

void pc_kick_by(int64_t t) {
  // Awake, or up by then (within the quantum, unless a watched byte is near).
  if (pcm.sleep_until == 0 || pcm.sleep_until <= t + (pcm.on_time ? 0 : pcm.quantum)) return;
  pc_kick();
}

void pc_kick_irq(int64_t now) {
  // With interrupts disabled by the caller nothing can be delivered before
  // int_on, which wakes the thread; else it delivers at its next wake, a
  // quantum from now at the latest.
  if (int_mine) {
    pcil.waiting = true;
    return;
  }
  pc_kick_by(now);
}

void dev_start() {
  pcm.wakefd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  pcm.newsfd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  pcm.stopping = false;
  pcm.dev = quiet_thread("kq-device", loop);
  pcm.dev_id = pcm.dev.get_id();
}

void dev_stop() {
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pcm.stopping = true;
  }
  uint64_t one = 1;
  ssize_t n = write(pcm.wakefd, &one, sizeof one);
  (void)n;
  if (pcm.dev.joinable()) pcm.dev.join();
  close(pcm.wakefd);
  pcm.wakefd = -1;
  int nf = pcm.newsfd.exchange(-1);
  if (nf >= 0) close(nf);
  pcm.news_armed = false;
  pcm.dev_id = std::thread::id();
  pcm.dev_tid = 0;
}

int int_off() {
  std::unique_lock<std::mutex> g(pcil.m);
  auto me = std::this_thread::get_id();
  if (pcil.held && pcil.owner == me) return 0;
  if (pcil.held) {
    pcil.queued++;
    while (pcil.held) pcil.cv.wait(g);
    pcil.queued--;
  }
  pcil.held = true;
  pcil.owner = me;
  pcil.taken_at = pc_host_ns();
  int_mine = true;
  return 1;
}

int int_on() {
  bool wake;
  {
    std::lock_guard<std::mutex> g(pcil.m);
    if (!pcil.held || pcil.owner != std::this_thread::get_id()) return 1;
    pcil.held = false;
    int_mine = false;
    pcil.cv.notify_all();
    wake = pcil.waiting.exchange(false);
    if (wake) pcil.freed_at = pc_host_ns();
  }
  if (wake) {
    // The interrupt waits no longer than the thread's quantum.
    std::lock_guard<std::mutex> g(pcm.m);
    pc_kick_by(pcil.freed_at);
  }
  return 0;
}

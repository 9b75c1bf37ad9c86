// The in-process line double: a peer for tests that records every byte
// the PC sends and feeds the PC's receiver, with modem lines and line
// errors under the test's control. Also the tests' pacing and settling.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "pc/double.h"
#include "pc/machine.h"

namespace {

struct dbl_state {
  std::string sent;      // every byte the PC sent
  // Filled only while a peer is set, so a peer set later is not given the bytes that went out
  // before it. `sent` records them either way.
  std::string unseen;    // sent bytes the peer has not been given yet
  int breaks = 0;        // break conditions started
  pc_lineformat format;  // as last given
  std::function<void(uint8_t)> peer;
};

// The cast is unchecked: it holds only for a line whose impl was made by pc_attach_double, which
// is why the test controls reach the state through dbl().
dbl_state& ds(pc_hostline& l) { return *static_cast<dbl_state*>(l.impl.get()); }

int dbl_open(pc_hostline&) { return 0; }
void dbl_close(pc_hostline&) {}
int64_t dbl_poll(pc_hostline&, int64_t) { return 0; }
int dbl_format(pc_hostline& l, const pc_lineformat& f) {
  ds(l).format = f;
  return 0;
}
int dbl_outputs(pc_hostline&, bool, bool) { return 0; }

int dbl_send(pc_hostline& l, uint8_t b) {
  dbl_state& s = ds(l);
  // A gone line gives the same answer as one that recorded the byte, but the byte lands in neither
  // `sent` nor `unseen`.
  if (l.gone) return 1;
  s.sent.push_back(char(b));
  if (s.peer) s.unseen.push_back(char(b));
  return 1;
}

int dbl_brk(pc_hostline& l, bool on) {
  if (on) ds(l).breaks++;
  return 0;
}

// The peer sees the bytes outside the machine lock, so it may send.
std::function<void()> dbl_deferred(pc_hostline& l) {
  dbl_state& s = ds(l);
  if (s.unseen.empty() || !s.peer) return {};
  std::string bytes;
  // The swap hands each byte over once. The closure keeps its own copies of the bytes and the
  // peer, because it runs after the machine lock is let go, when the state may already have
  // changed.
  bytes.swap(s.unseen);
  return [peer = s.peer, bytes] {
    for (unsigned char c : bytes) peer(c);
  };
}

const pc_lineops PC_LINE_DOUBLE = {"double",   dbl_open, dbl_close,   dbl_send,    dbl_poll,
                                   dbl_format, dbl_brk,  dbl_outputs, dbl_deferred};

// Takes the port number from 1 and gives null for one out of range or not on a double. Callers
// hold pcm.m while they use the result.
pc_uart* dbl(int com) {
  if (com < 1 || com > PC_COMS) return nullptr;
  pc_uart& u = pcm.com[com - 1];
  return u.line.ops == &PC_LINE_DOUBLE ? &u : nullptr;
}

struct script_state {
  std::vector<pc_script_step> steps;
  // Atomic because pc_double_script_left reads it under pcm.m while a step moves it on without
  // that lock.
  std::atomic<size_t> at{0};
  std::string seen;
};
std::shared_ptr<script_state> scripts[PC_COMS];

}  // namespace

int pc_int_queued() { return pcil.queued; }
int pc_device_tid() { return pcm.dev_tid; }

void pc_set_quantum(int64_t ms) {
  std::lock_guard<std::mutex> g(pcm.m);
  pcm.quantum = ms > 0 ? ms * PC_NS_MS : PC_QUANTUM_NS;
}

void pc_set_pacing(int on) {
  std::lock_guard<std::mutex> g(pcm.m);
  pcm.paced = on != 0;
}

void pc_attach_double(int com) {
  pc_start();
  if (com < 1 || com > PC_COMS) return;
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart& u = pcm.com[com - 1];
  // Comes before the new ops and impl are put in, so the old line is closed with its own.
  // Attaching again starts with an empty record and no peer.
  line_close(u);
  u.line.ops = &PC_LINE_DOUBLE;
  u.line.com = com - 1;
  u.line.impl = std::make_shared<dbl_state>();
  uart_reset(u, u.base, u.irq);
  u.present = true;
  pc_bios_words();
}

std::string pc_double_sent(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  return u ? ds(u->line).sent : std::string();
}

std::string pc_double_take(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  if (!u) return {};
  std::string s;
  s.swap(ds(u->line).sent);
  return s;
}

void pc_double_send(int com, const std::string& bytes) {
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pc_uart* u = dbl(com);
    if (!u) return;
    for (unsigned char c : bytes) u->line.rxq.push_back({c, 0});
  }
  // Does nothing when a peer calls this on the device thread; the loop starts another round after
  // deferred work anyway, and finds the bytes there.
  pc_kick();
}

void pc_double_send_err(int com, uint8_t byte, uint8_t lsr_bits) {
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pc_uart* u = dbl(com);
    if (!u) return;
    u->line.rxq.push_back({byte, uint8_t(lsr_bits & PC_LSR_ERRS)});
  }
  pc_kick();
}

size_t pc_double_pending(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  if (!u) return 0;
  return u->line.rxq.size() + (u->rx_busy ? 1 : 0);
}

void pc_double_modem(int com, int cts, int dsr, int dcd, int ri) {
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pc_uart* u = dbl(com);
    if (!u) return;
    // All four inputs are replaced at each call: one passed as 0 goes off even if it was on
    // before.
    u->line.modem = uint8_t((cts ? PC_MODEM_CTS : 0) | (dsr ? PC_MODEM_DSR : 0) | (ri ? PC_MODEM_RI : 0) |
                            (dcd ? PC_MODEM_DCD : 0));
    line_sync(*u);
  }
  pc_kick();
}

int pc_double_lines(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  if (!u) return 0;
  // The two registers' bits do not overlap: DTR and RTS on during a break give 1 + 2 + 0x40 =
  // 0x43.
  return (u->mcr & (UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2)) | (u->lcr & UART_LCR_BREAK);
}

pc_lineformat pc_double_format(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  return u ? ds(u->line).format : pc_lineformat{};
}

void pc_double_gone(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  if (pc_uart* u = dbl(com)) {
    u->line.gone = true;
    line_sync(*u);
  }
}

void pc_double_fault(int com, int fault) {
  std::lock_guard<std::mutex> g(pcm.m);
  if (pc_uart* u = dbl(com)) u->fault = fault;
}

int pc_double_breaks(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  return u ? ds(u->line).breaks : 0;
}

void pc_double_peer(int com, std::function<void(uint8_t)> peer) {
  std::lock_guard<std::mutex> g(pcm.m);
  if (pc_uart* u = dbl(com)) ds(u->line).peer = std::move(peer);
}

void pc_double_script(int com, std::vector<pc_script_step> steps) {
  auto st = std::make_shared<script_state>();
  st->steps = std::move(steps);
  {
    std::lock_guard<std::mutex> g(pcm.m);
    if (!dbl(com)) return;
    scripts[com - 1] = st;
  }
  auto step = [com, st]() {
    // Play every step whose expectation is met (an empty one at once).
    while (st->at < st->steps.size()) {
      const pc_script_step& s = st->steps[st->at];
      size_t hit = st->seen.find(s.expect);
      if (hit == std::string::npos) return;
      // Drops everything up to the end of the match: with "xxOKyy" seen and "OK" expected, hit is
      // 2, four characters go and "yy" is left for the next step.
      st->seen.erase(0, hit + s.expect.size());
      st->at++;
      pc_double_send(com, s.reply);
    }
  };
  // Runs without pcm.m, which pc_double_send takes itself. Leading steps that expect nothing send
  // their replies here, before the PC has sent a byte.
  step();
  pc_double_peer(com, [st, step](uint8_t b) {
    st->seen.push_back(char(b));
    step();
  });
}

size_t pc_double_script_left(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  if (com < 1 || com > PC_COMS || !scripts[com - 1]) return 0;
  auto& st = *scripts[com - 1];
  return st.steps.size() - st.at;
}

int pc_settle(int64_t limit_ms) {
  std::unique_lock<std::mutex> lk(pcm.m);
  if (!pcm.running) return 0;
  // Read under the lock before the kick, so only a quiet round that ends after this call counts,
  // not an earlier one. The wait lets the lock go, so the device thread can run; a machine that
  // stops meanwhile also gives 0.
  uint64_t seen = pcm.quiet;
  pc_kick();
  bool ok = pcm.idle_cv.wait_for(lk, std::chrono::milliseconds(limit_ms),
                                 [&] { return pcm.quiet > seen || !pcm.running; });
  return ok ? 0 : -1;
}

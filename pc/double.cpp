// The in-process line double: a peer for tests that records every byte
// the PC sends and feeds the PC's receiver, with modem lines and line
// errors under the test's control.
#include <atomic>
#include <memory>

#include "pc/machine.h"

namespace {

pc_uart* dbl(int com) {
  if (com < 1 || com > PC_COMS) return nullptr;
  pc_uart& u = pcm.com[com - 1];
  return u.line.kind == PC_LINE_DOUBLE ? &u : nullptr;
}

struct script_state {
  std::vector<pc_script_step> steps;
  std::atomic<size_t> at{0};
  std::string seen;
};
std::shared_ptr<script_state> scripts[PC_COMS];

}  // namespace

std::string pc_double_sent(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  return u ? u->line.sent : std::string();
}

std::string pc_double_take(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  if (!u) return {};
  std::string s;
  s.swap(u->line.sent);
  return s;
}

void pc_double_send(int com, const std::string& bytes) {
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pc_uart* u = dbl(com);
    if (!u) return;
    for (unsigned char c : bytes) u->line.rxq.push_back({c, 0});
  }
  pc_kick();
}

void pc_double_send_err(int com, uint8_t byte, uint8_t lsr_bits) {
  {
    std::lock_guard<std::mutex> g(pcm.m);
    pc_uart* u = dbl(com);
    if (!u) return;
    u->line.rxq.push_back({byte, uint8_t(lsr_bits & 0x1E)});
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
    uart_modem_in(*u, cts, dsr, ri, dcd);
  }
  pc_kick();
}

int pc_double_lines(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  if (!u) return 0;
  return (u->mcr & 0x0B) | (u->lcr & 0x40);
}

void pc_double_fault(int com, int fault) {
  std::lock_guard<std::mutex> g(pcm.m);
  if (pc_uart* u = dbl(com)) u->fault = fault;
}

int pc_double_breaks(int com) {
  std::lock_guard<std::mutex> g(pcm.m);
  pc_uart* u = dbl(com);
  return u ? u->line.breaks : 0;
}

void pc_double_peer(int com, std::function<void(uint8_t)> peer) {
  std::lock_guard<std::mutex> g(pcm.m);
  if (pc_uart* u = dbl(com)) u->line.peer = std::move(peer);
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
      st->seen.erase(0, hit + s.expect.size());
      st->at++;
      pc_double_send(com, s.reply);
    }
  };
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

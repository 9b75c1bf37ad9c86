#include "rig.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

rig_state rig;

namespace {

int64_t rig_now() { return rig.vt; }

void rig_sleep(int64_t ms) {
  // Let the devices finish what they have (replies of the scripted peer
  // included) before time moves on.
  pc_settle(1000);
  rig.vt += ms;
  // A program that would wait for ever fails the test instead of hanging it.
  if (rig.deadline && rig.vt > rig.deadline) throw std::runtime_error("run past its deadline");
}

void rig_put(uint8_t c) { rig.out.push_back(char(c)); }

// A program that goes on reading an ended console for ten minutes of
// virtual time would wait for ever: the test fails instead of hanging.
constexpr int64_t RIG_EOF_LIMIT_MS = 600000;

int rig_eof() {
  if (!rig.keys_end || rig.step < rig.steps.size() || !rig.queue.empty()) return 0;
  if (rig.ended_at < 0) rig.ended_at = rig.vt;
  if (rig.vt - rig.ended_at > RIG_EOF_LIMIT_MS) throw std::runtime_error("console read long after its end");
  return 1;
}

int rig_get() {
  if (rig.queue.empty() && rig.step < rig.steps.size()) {
    const rig_keys& k = rig.steps[rig.step];
    size_t at = rig.out.find(k.expect, rig.seen);
    if (at != std::string::npos) {
      rig.seen = at + k.expect.size();
      rig.queue = k.keys;
      rig.ready_at = rig.vt + k.wait_ms;
      rig.step++;
    }
  }
  if (rig.queue.empty()) {
    rig_eof();  // throws once an ended console has been read for too long
    return -1;
  }
  if (rig.vt < rig.ready_at) return -1;
  int c = uint8_t(rig.queue[0]);
  rig.queue.erase(0, 1);
  return c;
}

}  // namespace

void rig_start(int64_t ms) {
  pc_stop();
  rig = rig_state{};
  rig.vt = ms;
  pc_set_clock(rig_now, rig_sleep);
  pc_start();
  pc_set_pacing(0);
  pc_attach_double(1);
  kq1x_reset();
  kqx.con_put = rig_put;
  kqx.con_get = rig_get;
  kqx.con_eof = rig_eof;
}

void rig_keys_script(std::vector<rig_keys> steps) {
  rig.steps = std::move(steps);
  rig.step = 0;
  rig.seen = rig.out.size();  // the first step waits for output from now on
  rig.queue.clear();
}

void rig_keys_end() {
  rig.keys_end = true;
  rig.ended_at = -1;
}

int rig_run(std::vector<std::string> words) {
  words.insert(words.begin(), "KQ");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return kq1x_main(int(words.size()), argv.data());
}

std::string rig_file(const std::string& name, const std::string& bytes) {
  std::string dir = ::testing::TempDir();
  std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + "kq1x_" +
                     std::to_string(getpid()) + "_" + name;
  writefile(path, bytes);
  return path;
}

void kq1x_test::TearDown() {
  if (kqx.base != 0) port_close();
  pc_stop();
  pc_set_clock(nullptr, nullptr);
}

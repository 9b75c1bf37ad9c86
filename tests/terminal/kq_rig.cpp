// The rig behind kq_rig.h.
#include "kq_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <unistd.h>

#include "pc/double.h"
#include "terminal/asy.h"
#include "terminal/kq.h"
#include "winkit/headless.h"


namespace {

// Shared by the device thread's callback and the test's own thread, so the fields are touched only
// with m held. steps[at] is the next step to play.
struct peer_state {
  std::mutex m;
  std::vector<rig_step> steps;
  size_t at = 0;
  std::string seen;   // sent since the last step played
  std::string all;    // everything sent
};
peer_state peer;

// Consumes seen up to the end of the match and keeps the rest for the next step: with "xA\r\x05B"
// and expect "A\r\x05", "B" remains. An empty expect matches at position 0, and the loop lets one
// burst satisfy several steps.
void play() {   // with peer.m held
  while (peer.at < peer.steps.size()) {
    rig_step& s = peer.steps[peer.at];
    size_t hit = peer.seen.find(s.expect);
    if (hit == std::string::npos) return;
    peer.seen.erase(0, hit + s.expect.size());
    peer.at++;
    pc_double_send(1, s.reply);
  }
}

std::atomic<int64_t> clock_start{0}, clock_step{1}, clock_reads{0};

// Multiplying before dividing keeps steps below a millisecond: with step 1, 1000 reads add 1 ms,
// and with step 1000 each read adds 1 ms.
int64_t rig_now() {
  int64_t reads = ++clock_reads;
  return clock_start + kit_now_ms() + reads * clock_step / 1000;
}

// Virtual time moves on only once the devices (on real time) are done.
void rig_sleep(int64_t ms) {
  pc_settle(2000);
  kit_sleep_ms(ms);
}

// Bytes still under way arrive before the wait can move virtual time, so a silence is not measured
// too long.
void settle_then_wait() {
  pc_settle(2000);
  kit_wait_key(2);
}

}  // namespace

void rig_begin(bool com2, const char* lpt) {
  hl_begin();
  kq_reset();
  asyclose(0, 1);   // a port a test left open
  asyclose(1, 1);
  pc_stop();
  for (const char* v : {"KQ_COM1", "KQ_COM2", "KQ_COM3", "KQ_COM4"}) setenv(v, "", 1);
  if (lpt)
    setenv("KQ_LPT1", lpt, 1);
  else
    unsetenv("KQ_LPT1");
  unsetenv("KQ9");
  rig_clock(0, 1);
  pc_set_clock(rig_now, rig_sleep);
  pc_attach_double(1);
  if (com2) pc_attach_double(2);
  pc_set_pacing(0);
  pc_con_double(1);
  {
    // The block releases the lock before the peer callback, which takes the same mutex, is
    // installed.
    std::lock_guard<std::mutex> g(peer.m);
    peer.steps.clear();
    peer.at = 0;
    peer.seen.clear();
    peer.all.clear();
  }
  pc_double_peer(1, [](uint8_t b) {
    std::lock_guard<std::mutex> g(peer.m);
    peer.seen.push_back(char(b));
    peer.all.push_back(char(b));
    // Runs under the lock taken above. The mutex is not recursive, so play must not lock it again.
    play();
  });
  kq_idle = settle_then_wait;
}

void rig_clock(int64_t start_ms, int64_t us_per_read) {
  clock_start = start_ms;
  clock_step = us_per_read;
  // Counting starts afresh, so reads made before the call do not push the new start time forward.
  clock_reads = 0;
}

void rig_script(std::vector<rig_step> steps) {
  std::lock_guard<std::mutex> g(peer.m);
  peer.steps = std::move(steps);
  peer.at = 0;
  // Lets a first step with an empty expect speak before KQ has sent anything. Bytes already in
  // seen count towards the new steps too.
  play();
}

size_t rig_left() {
  std::lock_guard<std::mutex> g(peer.m);
  return peer.steps.size() - peer.at;
}

std::string rig_sent() {
  std::lock_guard<std::mutex> g(peer.m);
  return peer.all;
}

rig_result rig_run(const std::vector<std::string>& words, const char* kq9) {
  if (kq9)
    setenv("KQ9", kq9, 1);
  else
    unsetenv("KQ9");
  std::vector<std::string> store{"KQ"};
  store.insert(store.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of store, so store must not grow or change once this loop
  // has run.
  for (std::string& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  rig_result r{-1, "", ""};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // KQ's exit arrives as an exception carrying the status. Running out of keys, or a plain return
  // from kq_main, leaves -1.
  try {
    kq_main((int)store.size(), argv.data());
  } catch (const kit_exit_signal& e) {
    r.status = e.status;
  } catch (const hl_keys_exhausted&) {
    r.status = -1;
  }
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  // The last bytes KQ sent may still be on their way, and rig_sent should include them.
  pc_settle(2000);
  unsetenv("KQ9");
  return r;
}

std::string rig_row(int row) {
  std::string t = hl_row(row);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

std::string rig_screen() {
  std::string s;
  for (int r = 0; r < 25; r++) s += rig_row(r) + "\n";
  return s;
}

// The path comes from the suite and test names, so tests do not share files. A second call within
// one test empties the folder again.
std::string rig_dir() {
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::string d = std::string(KQ_BINARY_DIR) + "/tests/kq_scratch/" + t->test_suite_name() + "." + t->name();
  std::string cmd = "rm -rf '" + d + "' && mkdir -p '" + d + "'";
  if (system(cmd.c_str()) != 0 || chdir(d.c_str()) != 0) ADD_FAILURE() << "cannot make " << d;
  return d;
}

int rig_open(int rxsize) {
  int h = asyopen(1, 4, rxsize, 256);
  EXPECT_GE(h, 0);
  asyparm p{};
  // Reading the settings first keeps the fields not set below as they were.
  asyctl(h, ASY_GET, &p);
  p.mode = 12 + 512;
  p.baud = 9600;
  p.mcr = 3;
  p.lcr = 3;
  asyctl(h, ASY_SET, &p);
  kq.handle = h;
  kq.baud = 9600;
  kq.early = false;
  return h;
}

int rig_exit(void (*f)()) {
  try {
    f();
  } catch (const kit_exit_signal& e) {
    return e.status;
  }
  return -1;
}

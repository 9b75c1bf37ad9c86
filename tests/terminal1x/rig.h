// Test rig for KQ 1.x: a virtual clock, the line double on COM1 as the
// KQ-9, and a scripted console whose keys wait for what the program wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/double.h"
#include "tests/files.h"
#include "terminal1x/kq1x.h"

// Keys that become available once the console output (since the step
// before) contains `expect`, and wait_ms of virtual time later.
struct rig_keys {
  std::string expect;
  std::string keys;
  int64_t wait_ms = 0;
};
// Long enough for the sign-on to have ended (keys typed during it are lost).
constexpr int64_t RIG_AFTER = 1000;

struct rig_state {
  int64_t vt;                  // virtual milliseconds
  std::string out;             // everything written on the console
  std::vector<rig_keys> steps; // console script
  size_t step;
  size_t seen;                 // output already matched by earlier steps
  std::string queue;           // keys of the matched step
  int64_t ready_at;            // virtual time from which the queue is given out
  bool keys_end;               // the console ends once the script is played
  int64_t ended_at;            // virtual time the console was first found ended
  int64_t deadline;            // virtual time past which a run fails (0: none)
};
extern rig_state rig;

// Fresh machine, COM1 behind a line double, unpaced; the clock at ms.
void rig_start(int64_t ms = 36000000);
void rig_keys_script(std::vector<rig_keys> steps);
// The console's input ends (as standard input at end of file) once every
// step of the script has been played.
void rig_keys_end();
// Runs the program with these words after the program name.
int rig_run(std::vector<std::string> words);
// A file in the test's temporary folder; returns its path.
std::string rig_file(const std::string& name, const std::string& bytes);
// The KQ-9's sign-on after the wake-up character, and its prompt.
constexpr const char* RIG_SIGNON = "\r\nKQ-9 Programmer V3.1\r\n>";

class kq1x_test : public ::testing::Test {
 protected:
  void SetUp() override { rig_start(); }
  void TearDown() override;
};

// Test rig for KQ: the program run in-process under the headless kit, with a
// line double on COM1 and a scripted KQ-9 at its far end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/files.h"

struct rig_step {
  std::string expect;   // wait until KQ has sent this (since the last step)
  std::string reply;    // then the KQ-9 sends this
};

struct rig_result {
  int status;           // exit status, or -1 when KQ did not end
  std::string err;      // what went to standard error
  std::string out;      // what went to standard output
};

// Fresh kit, machine and KQ state; COM1 is a line double (COM2 too when
// com2 is set), the other ports are absent. The idle wait lets the devices
// settle before the virtual clock moves on, so silences are exact.
// With lpt, KQ_LPT1 names that file (the printer).
void rig_begin(bool com2 = false, const char* lpt = nullptr);
// The machine's clock: the kit's virtual clock plus start_ms, and every read
// of it takes us_per_read microseconds, as a real clock moves while a
// program computes (rig_begin: 0 and 1).
void rig_clock(int64_t start_ms, int64_t us_per_read);
// The KQ-9's part: each step in turn (an empty expect plays at once).
void rig_script(std::vector<rig_step> steps);
// The steps not played yet.
size_t rig_left();
// Every byte KQ sent on COM1 so far.
std::string rig_sent();
// Runs kq_main with these words after "KQ" (KQ9 from kq9, unset when null).
rig_result rig_run(const std::vector<std::string>& words, const char* kq9 = nullptr);
// Screen row text without trailing blanks; all rows joined by newlines.
std::string rig_row(int row);
std::string rig_screen();
// A fresh scratch folder for this test, made the current folder.
std::string rig_dir();
// Opens COM1 as KQ does (9600 baud, both kinds of flow control, DTR and RTS
// on) and makes it KQ's port, for tests that call the session's parts.
int rig_open(int rxsize = 256);
// Runs f, which is to end KQ: the exit status (-1 when it returned).
int rig_exit(void (*f)());

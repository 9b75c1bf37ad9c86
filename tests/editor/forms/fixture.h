// Start state and screen helpers for the form and command tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "tests/editor/forms/dropform.h"
#include "editor/forms/form.h"
#include "editor/forms/formvals.h"
#include "editor/session/commands.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

// The values of a form that a test builds itself (the commands bind their own).
inline xfer_opts tx;
inline num_values tn;
inline search_values ts;
inline sum_values tsum;

inline void reset_all() {
  drop_form();
  hl_begin();
  edstate_reset();
  scrstate_reset();
  store_reset();
  initdat();
  fcarry_reset();
  form_reset();
  cmd_reset();
  tx = xfer_opts{};
  tn = num_values{};
  ts = search_values{};
  tsum = sum_values{};
  form.xfer = &tx;
  form.num = &tn;
  form.search = &ts;
  form.sum = &tsum;
}

// A screen row without its trailing blanks.
inline std::string line(int row) {
  std::string s = hl_row(row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
inline std::string msgline() { return line(21); }
inline std::string promptline() { return line(23); }

// Rows of the form window's interior (screen rows 1.., columns 2..).
inline std::string formrow(int r, int width) { return hl_row(1 + r).substr(2, (size_t)width); }

// Whether a 222 Hz beep was heard since the last clear.
inline bool beeped() {
  for (const hl_tone& t : hl_tones())
    if (t.hz == 222) return true;
  return false;
}

// Writes bytes into the buffer from addr on.
inline void poke(int32_t addr, const std::vector<uint8_t>& bytes) {
  for (size_t k = 0; k < bytes.size(); k++) {
    posdat(addr + (int32_t)k);
    putdat(bytes[k]);
  }
}
inline uint8_t peek(int32_t addr) {
  posdat(addr);
  return (uint8_t)getdat();
}

// Field buffers owned by a test.
struct bufs {
  char b[FORM_ITEMS][256];
  char* set(int k, const char* s) {
    std::strncpy(b[k], s, sizeof b[k] - 1);
    b[k][sizeof b[k] - 1] = 0;
    return b[k];
  }
};

// Keys, then the text typed: a script for dspmenu.
inline void keys(std::initializer_list<int> k) { hl_keys(std::vector<int>(k)); }

// Deletes the field text by Backspace and types a new one.
inline void retype(int oldlen, const std::string& text) {
  for (int k = 0; k < oldlen; k++) keys({8});
  hl_type(text);
}

class formtest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  // Nothing outlives the test: a test may be the only one its process runs.
  void TearDown() override {
    drop_form();
    store_reset();
  }
};

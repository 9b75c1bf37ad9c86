// Running the editor in-process for the command tests: a buffer, the key
// loop's passes over a key script, and screen shots taken inside a form.
#pragma once

#include "editor/session/session.h"
#include "fixture.h"

// The editing screen as start-up leaves it, over the buffer the test filled.
inline void editscreen() {
  ed.editing = 1;
  cursor(0);
  drawpage();
  pfkeys(ED_PFKEYS);
  cursor(1);
  refresh();
  statusline();
}

// Runs key-loop passes until the script is used up; then brings the data
// area and the status line up to date as the next pass would.
inline void run(const std::vector<int>& k) {
  hl_keys(k);
  while (hl_pending() > 0) keypass();
  refresh();
  statusline();
}

// The screen at the moment the script runs out inside a form (the form's
// key wait throws); rows 0..24. The command is cut short there, so the
// screen and the form table start afresh afterwards (the buffer stays).
inline uint8_t shot_attr[SCR_ROWS][SCR_COLS];
inline int32_t shot_cursor;  // cursor_addr while the form ran
inline std::vector<std::string> shot(const std::vector<int>& k) {
  int32_t cur = ed.cursor_addr;
  hl_keys(k);
  std::vector<std::string> rows;
  try {
    while (true) keypass();
  } catch (const hl_keys_exhausted&) {
    for (int r = 0; r < SCR_ROWS; r++) {
      rows.push_back(hl_row(r));
      for (int c = 0; c < SCR_COLS; c++) shot_attr[r][c] = hl_attr(r, c);
    }
  }
  shot_cursor = ed.cursor_addr;
  ed.cursor_addr = cur;
  drop_form();
  hl_begin();
  scrstate_reset();
  editscreen();
  return rows;
}

// A form row's interior text without trailing blanks (screen row 1 + r).
inline std::string frow(const std::vector<std::string>& s, int r, int width) {
  std::string t = s[1 + r].substr(2, (size_t)width);
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

inline std::vector<int> bs(int n) { return std::vector<int>((size_t)n, 8); }
inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline std::vector<int> typed(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

class cmdtest : public ::testing::Test {
 protected:
  void SetUp() override {
    drop_form();
    hl_begin();
    session_reset();
    initdat();
  }
  void TearDown() override {
    drop_form();
    store_reset();
  }
};

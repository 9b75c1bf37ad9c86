// The headless presenter: keys from a script, a virtual clock, tones kept,
// the screen read back cell by cell.
#include "winkit/headless.h"

#include "winkit/kit.h"

// Drives the kit's shared state kt for tests: hl_begin selects the headless presenter and clears
// old faults and limits, then scripted keys queue in kt.keys for the keyboard calls, and the
// readers return screen, cursor and tones.
void hl_begin() {
  kt.presenter = KIT_HEADLESS;
  kt.colour = 1;
  kt.model = 0xFC;
  kt.clock_ms = 0;
  hl_idle_limit(0, 0);
  kit_lastwords(nullptr);
  kit_reset();
  fil_fault(FIL_FAULT_NONE, 0, 0);
  mem_setbudget(-1);
}

void hl_mono() {
  kt.colour = 0;
  kit_reset();
}

void hl_machine(int model) { kt.model = model & 0xFF; }

void hl_keys(const std::vector<int>& codes) {
  // Codes outside 1..511 are dropped silently.
  for (int c : codes)
    if (c > 0 && c < 512) kt.keys.push_back(c);
  // New keys restart the idle count, so time spent before them doesn't end the run.
  kt.idle_since = kt.clock_ms;
  kt.idle_spins = 0;
}

void hl_type(const std::string& text) {
  // Unsigned, so CP437 bytes from 128 up stay positive key codes.
  for (unsigned char c : text)
    if (c) kt.keys.push_back(c);
  kt.idle_since = kt.clock_ms;
  kt.idle_spins = 0;
}

void hl_idle_limit(int64_t ms, uint32_t spins) {
  kt.idle_limit = ms > 0 ? ms : (int64_t)HL_IDLE_MS;
  kt.spin_limit = spins > 0 ? spins : (uint32_t)HL_SPIN_LIMIT;
}

size_t hl_pending() { return kt.keys.size(); }

std::string hl_row(int row) {
  std::string s(SCR_COLS, ' ');
  for (int c = 0; c < SCR_COLS; c++) s[c] = (char)scr_peek(row, c).ch;
  return s;
}

uint8_t hl_attr(int row, int col) { return scr_peek(row, col).attr; }

void hl_cursor(int* row, int* col, bool* hidden) {
  if (row) *row = kt.cur_row;
  if (col) *col = kt.cur_col;
  if (hidden) *hidden = kt.hidden != 0;
}

// The reference is to the live list: later tones and hl_clear_tones change it.
const std::vector<hl_tone>& hl_tones() { return kt.tones; }

void hl_clear_tones() { kt.tones.clear(); }

std::string hl_lastwords() { return kt.lastwords; }

void hl_advance_ms(int64_t ms) {
  // Idle time grows too: with no keys left, advancing 3600000 at the default limit makes the next
  // kbd_ready throw.
  if (ms > 0) kt.clock_ms += ms;
}

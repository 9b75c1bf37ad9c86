// The window kit's program-wide values and the hooks between the cell
// screen and its presenter. Internal to winkit/.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "winkit/headless.h"
#include "winkit/present.h"
#include "winkit/winkit.h"

struct WINDOW {
  int rows = 0, cols = 0;
  uint8_t attr = 7;
  scr_cell* cells = nullptr;  // rows x cols, the window's own content
  scr_cell* saved = nullptr;  // what lies beneath, border included
  int cur_row = 0, cur_col = 0;
  int shown = 0;
  int top = 0, left = 0;      // interior's top left on the screen
  int border = 0;             // 0 none, else one cell all round
  uint8_t border_attr = 7;
  size_t bytes = 0;           // counted against the memory budget
};

// The presenters: the terminal's, and the headless one of the tests (only
// test builds have it: kit_headless is then false for good).
enum { KIT_TERMINAL = 0, KIT_HEADLESS = 1 };

struct kitstate {
  int presenter = KIT_TERMINAL;
  scr_cell screen[SCR_ROWS][SCR_COLS];
  int cur_row = 0, cur_col = 0;
  int hidden = 0;
  int shape_start = 6, shape_end = 7;
  int mode = 3;
  int colour = 1;             // the display shows colours
  int model = 0xFC;           // machine model byte (an AT)
  std::vector<WINDOW*> stack; // shown windows, bottom first
  std::vector<WINDOW*> live;  // every window created and not yet destroyed
  WINDOW* current = nullptr;
  WINDOW* focused = nullptr;
  std::deque<int> keys;       // decoded key codes not yet read
#ifdef KQ_TEST_SEAMS
  int64_t clock_ms = 0;       // headless virtual clock
  // Headless: how long the key script has been empty while the program polls.
  int64_t idle_since = 0;     // clock when a key was last there
  int64_t idle_clock = 0;     // clock at the last empty poll
  int64_t idle_limit = HL_IDLE_MS;    // virtual ms of empty polling before giving up
  uint32_t idle_spins = 0;    // empty polls in a row with the clock standing
  uint32_t spin_limit = HL_SPIN_LIMIT;
  std::vector<hl_tone> tones; // headless: tones sounded
#endif
  std::string lastwords;      // written to standard error by a failing kit_exit
  int fold = KIT_FOLD_BOTTOM; // which row a 24-row terminal folds away
};
extern kitstate kt;

// Back to a blank screen with no windows and no keys; keeps the presenter.
void kit_reset();

// Has a fault of the kind fired since it was armed (the file fault switch)?
#ifdef KQ_TEST_SEAMS
bool fil_fault_fired(int kind);
#else
inline bool fil_fault_fired(int) { return false; }
#endif

// Blank cell of an attribute.
inline scr_cell kit_blank(int attr) { return scr_cell{' ', (uint8_t)attr}; }
// An attribute with fg or bg -1 taken from the old one.
inline uint8_t kit_attr(uint8_t old, int fg, int bg) {
  int f = fg < 0 ? (old & 0x0F) : (fg & 0x0F);
  int b = bg < 0 ? (old >> 4) : (bg & 0x0F);
  return (uint8_t)((b << 4) | f);
}
void kit_fill_adapters();
#ifdef KQ_TEST_SEAMS
inline bool kit_headless() { return kt.presenter == KIT_HEADLESS; }
// Headless: an empty key script polled for too long throws hl_keys_exhausted.
void kit_idle_check();
#else
constexpr bool kit_headless() { return false; }
#endif

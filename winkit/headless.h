// The headless presenter: for tests. Keys come from a script, the clock is
// virtual (waits advance it instead of sleeping), tones are recorded and the
// screen is readable cell by cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winkit.h"

// Switch the kit to the headless presenter and reset it: blank screen,
// cursor at 0,0, empty key script, clock at 0, no tones, no file faults,
// memory budget as configured, no windows.
void hl_begin();

// After hl_begin: a terminal without colours (monochrome adapter, mode 7).
void hl_mono();
// The machine model byte sys_detect reports (0xFD is a PCjr).
void hl_machine(int model);

// Append key codes (ASCII 1..255 or 256 + scan code) to the key script.
void hl_keys(const std::vector<int>& codes);
// Append the characters of a text as keys.
void hl_type(const std::string& text);
// Keys still waiting in the script.
size_t hl_pending();

// When kbd_read finds the script empty it throws this.
struct hl_keys_exhausted {};

// Screen cells: row text (80 characters, CP437 bytes as they are) and attributes.
std::string hl_row(int row);
uint8_t hl_attr(int row, int col);
void hl_cursor(int* row, int* col, bool* hidden);

struct hl_tone {
  int hz;
  int ticks;
};
const std::vector<hl_tone>& hl_tones();
void hl_clear_tones();

// Let the virtual clock move on by ms (as if the program slept).
void hl_advance_ms(int64_t ms);

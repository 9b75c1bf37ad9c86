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

// When kbd_read finds the script empty it throws this. So does kbd_ready
// (and kit_wait_key) once the script has stayed empty while the virtual
// clock moved on by the idle limit, or while the program polled
// HL_SPIN_LIMIT times in a row without the clock moving: a program loop that
// polls for a key that will never come ends the test instead of hanging it.
struct hl_keys_exhausted {};
enum : int64_t { HL_IDLE_MS = 3600 * 1000 };    // default idle limit: an hour
enum : uint32_t { HL_SPIN_LIMIT = 100000000 };
// Sets the idle limits: virtual milliseconds (<= 0: HL_IDLE_MS) and polls
// with the clock standing (0: HL_SPIN_LIMIT). hl_begin restores both.
void hl_idle_limit(int64_t ms, uint32_t spins = 0);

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

// What kit_lastwords holds now ("" when nothing).
std::string hl_lastwords();

// Let the virtual clock move on by ms (as if the program slept).
void hl_advance_ms(int64_t ms);

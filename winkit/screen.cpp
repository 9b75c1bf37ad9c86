// The 80 x 25 cell screen: direct writes, scrolling, cursor, shape and modes.
#include <cstdlib>
#include <cstring>

#include "winkit/kit.h"

kitstate kt;

// At the program's end the windows still open go back to the heap, as the
// system takes back a DOS program's memory; a test that stops inside a form
// leaves its windows open. Destroyed before kt, which is defined above.
namespace {
struct kit_end {
  ~kit_end() {
    for (WINDOW* w : kt.live) {
      w->~WINDOW();
      std::free(w);
    }
    kt.live.clear();
  }
} kit_end_at_exit;
}  // namespace
scr_adapter_record scr_adapters = {-2, -2, 1, -2};

static int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void kit_fill_adapters() {
  if (kt.colour) {
    scr_adapters = {-2, -2, 1, -2};
  } else {
    scr_adapters = {0, -2, -2, -2};
  }
}

void kit_reset() {
  for (auto& row : kt.screen)
    for (auto& c : row) c = kit_blank(7);
  kt.cur_row = kt.cur_col = 0;
  kt.hidden = 0;
  kt.shape_start = kt.colour ? 6 : 11;
  kt.shape_end = kt.colour ? 7 : 12;
  kt.mode = kt.colour ? 3 : 7;
  kt.fold = KIT_FOLD_BOTTOM;
  // Windows a test left on the screen are off it now; they can still be destroyed.
  for (WINDOW* w : kt.stack) w->shown = 0;
  kt.stack.clear();
  kt.current = kt.focused = nullptr;
  kt.keys.clear();
#ifdef KQ_TEST_SEAMS
  kt.idle_since = kt.idle_clock = kt.clock_ms;
  kt.idle_spins = 0;
  kt.tones.clear();
#endif
  kit_fill_adapters();
}

scr_cell scr_peek(int row, int col) {
  if (row < 0 || row >= SCR_ROWS || col < 0 || col >= SCR_COLS) return kit_blank(0);
  return kt.screen[row][col];
}

// Text length in characters (pairs count one each).
static int textlen(const char* text, int flags) {
  if (!text) return 0;
  if (!(flags & WIN_PAIRS)) return (int)strlen(text);
  int n = 0;
  while (text[2 * n]) n++;
  return n;
}

// Writes one cell of a text at the screen, or through the BIOS path.
static void put_text_cell(int r, int c, const char* text, int i, int fg, int bg, int flags) {
  scr_cell& cell = kt.screen[r][c];
  if (flags & WIN_PAIRS) {
    cell.ch = (uint8_t)text[2 * i];
    cell.attr = (uint8_t)text[2 * i + 1];
  } else {
    cell.ch = (uint8_t)text[i];
    cell.attr = kit_attr(cell.attr, fg, bg);
  }
}

static int fill_rect(int r1, int c1, int r2, int c2, const char* text, int fg, int bg, int flags,
                     bool bios) {
  pr_start();
  int len = textlen(text, flags);
  if (len == 0) return 0;
  r1 = clampi(r1, 0, SCR_ROWS - 1);
  r2 = clampi(r2, 0, SCR_ROWS - 1);
  c1 = clampi(c1, 0, SCR_COLS - 1);
  c2 = clampi(c2, 0, SCR_COLS - 1);
  if (r2 < r1 || c2 < c1) return 0;
  int i = 0, count = 0;
  for (int r = r1; r <= r2; r++) {
    for (int c = c1; c <= c2; c++) {
      if (bios) {
        // As the BIOS does it: position the cursor, write one character with
        // its attribute. The caller's cursor comes back afterwards.
        bios_regs g{};
        g.ax = 0x0200;
        g.dx = (uint16_t)((r << 8) | c);
        int sr = kt.cur_row, sc = kt.cur_col;
        int_bios(0x10, &g);
        uint8_t ch, at;
        if (flags & WIN_PAIRS) {
          ch = (uint8_t)text[2 * i];
          at = (uint8_t)text[2 * i + 1];
        } else {
          ch = (uint8_t)text[i];
          at = kit_attr(kt.screen[r][c].attr, fg, bg);
        }
        g.ax = (uint16_t)(0x0900 | ch);
        g.bx = at;
        g.cx = 1;
        int_bios(0x10, &g);
        kt.cur_row = sr;
        kt.cur_col = sc;
      } else {
        put_text_cell(r, c, text, i, fg, bg, flags);
      }
      count++;
      if (++i == len) i = 0;
    }
  }
  return count;
}

int scr_putsat(int r1, int c1, int r2, int c2, const char* text, int fg, int bg, int flags) {
  return fill_rect(r1, c1, r2, c2, text, fg, bg, flags, false);
}

int scr_putsat_bios(int r1, int c1, int r2, int c2, const char* text, int fg, int bg, int flags) {
  return fill_rect(r1, c1, r2, c2, text, fg, bg, flags, true);
}

// Scrolls a clamped rectangle n lines; n 0 (or n at least its height) blanks it.
static int scroll_rect(int n, int attr, int r1, int c1, int r2, int c2, int down) {
  pr_start();
  r1 = clampi(r1, 0, SCR_ROWS - 1);
  r2 = clampi(r2, 0, SCR_ROWS - 1);
  c1 = clampi(c1, 0, SCR_COLS - 1);
  c2 = clampi(c2, 0, SCR_COLS - 1);
  if (r2 < r1 || c2 < c1 || n < 0) return -1;
  int h = r2 - r1 + 1;
  if (n == 0 || n > h) n = h;
  if (!down) {
    for (int r = r1; r <= r2; r++)
      for (int c = c1; c <= c2; c++)
        kt.screen[r][c] = r + n <= r2 ? kt.screen[r + n][c] : kit_blank(attr);
  } else {
    for (int r = r2; r >= r1; r--)
      for (int c = c1; c <= c2; c++)
        kt.screen[r][c] = r - n >= r1 ? kt.screen[r - n][c] : kit_blank(attr);
  }
  return 0;
}

int scr_scroll(int n, int attr, int r1, int c1, int r2, int c2, int down) {
  return scroll_rect(n, attr, r1, c1, r2, c2, down);
}

int scr_scroll_bios(int n, int attr, int r1, int c1, int r2, int c2, int down) {
  bios_regs g{};
  g.ax = (uint16_t)(((down ? 0x07 : 0x06) << 8) | (n & 0xFF));
  g.bx = (uint16_t)((attr & 0xFF) << 8);
  g.cx = (uint16_t)((clampi(r1, 0, 255) << 8) | clampi(c1, 0, 255));
  g.dx = (uint16_t)((clampi(r2, 0, 255) << 8) | clampi(c2, 0, 255));
  return int_bios(0x10, &g);
}

int scr_clear() {
  pr_start();
  for (auto& row : kt.screen)
    for (auto& c : row) c = kit_blank(7);
  kt.cur_row = kt.cur_col = 0;
  return 0;
}

int scr_getcur(int* row, int* col) {
  pr_start();
  if (row) *row = kt.cur_row;
  if (col) *col = kt.cur_col;
  return 0;
}

int scr_setcur(int row, int col) {
  pr_start();
  kt.cur_row = clampi(row, 0, SCR_ROWS - 1);
  kt.cur_col = clampi(col, 0, SCR_COLS - 1);
  return 0;
}

int scr_getshape(int* row, int* col, int* start, int* end) {
  pr_start();
  if (row) *row = kt.cur_row;
  if (col) *col = kt.cur_col;
  if (start) *start = kt.shape_start;
  if (end) *end = kt.shape_end;
  return kt.hidden ? 1 : 0;
}

int scr_setshape(int hidden, int start, int end) {
  pr_start();
  kt.hidden = hidden ? 1 : 0;
  kt.shape_start = start & 0x1F;
  kt.shape_end = end & 0x1F;
  return 0;
}

int scr_getmode(int* mode, int* cols, int* page) {
  pr_start();
  if (mode) *mode = kt.mode;
  if (cols) *cols = SCR_COLS;
  if (page) *page = 0;
  return kt.mode == 7 ? 0 : 1;
}

// Only the 80-column, 25-line text modes the display can show: 2 and 3 on a
// colour display, 7 on a monochrome one. Setting a mode clears the screen.
int scr_setmode(int mode) {
  pr_start();
  bool ok = kt.colour ? (mode == 2 || mode == 3) : mode == 7;
  if (!ok) return -1;
  kt.mode = mode;
  scr_clear();
  return 0;
}

int sys_detect() {
  if (kt.presenter == KIT_TERMINAL) kt.colour = pr_colour_probe();
  kit_fill_adapters();
  return kt.model;
}

// ---- what the terminal presenter sees of the kit

int kit_is_terminal() { return kt.presenter == KIT_TERMINAL; }

const uint8_t* kit_cells() {
  static_assert(sizeof(scr_cell) == 2, "cells are character and attribute bytes");
  return reinterpret_cast<const uint8_t*>(kt.screen);
}

void kit_cursor(int* row, int* col, int* hidden, int* start, int* end) {
  *row = kt.cur_row;
  *col = kt.cur_col;
  *hidden = kt.hidden;
  *start = kt.shape_start;
  *end = kt.shape_end;
}

void kit_set_display(int colour) {
  kt.colour = colour ? 1 : 0;
  kt.mode = kt.colour ? 3 : 7;
  kt.shape_start = kt.colour ? 6 : 11;
  kt.shape_end = kt.colour ? 7 : 12;
  kit_fill_adapters();
}

void kit_push_key(int code) { kt.keys.push_back(code); }

void kit_fold(int how) { kt.fold = how == KIT_FOLD_SCROLL ? KIT_FOLD_SCROLL : KIT_FOLD_BOTTOM; }

int kit_fold_row() {
  const int last = SCR_ROWS - 1;
  if (kt.fold == KIT_FOLD_BOTTOM) return last;
  if (kt.cur_row == last) return 0;
  for (const scr_cell& c : kt.screen[last])
    if (c.ch != ' ' && c.ch != 0x00 && c.ch != 0xFF) return 0;
  return last;
}

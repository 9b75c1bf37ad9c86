// Text windows over the cell screen. A shown window keeps the cells beneath
// it (border included); windows shown later lie above earlier ones, and a
// cell written under a covering window goes into that window's saved cells.
#include <algorithm>
#include <cstring>

#include "winkit/kit.h"

// Box characters of the double border (CP437).
enum {
  WIN_DTL = 0xC9, WIN_DTR = 0xBB, WIN_DBL = 0xC8, WIN_DBR = 0xBC,
  WIN_DH = 0xCD, WIN_DV = 0xBA,
};

static int outer_rows(const WINDOW* w) { return w->rows + 2 * w->border; }
static int outer_cols(const WINDOW* w) { return w->cols + 2 * w->border; }

// Does the shown window w (border included) cover screen cell (r, c)?
static bool covers(const WINDOW* w, int r, int c) {
  int r0 = w->top - w->border, c0 = w->left - w->border;
  return r >= r0 && r < r0 + outer_rows(w) && c >= c0 && c < c0 + outer_cols(w);
}

static scr_cell& saved_at(WINDOW* w, int r, int c) {
  int r0 = w->top - w->border, c0 = w->left - w->border;
  return w->saved[(r - r0) * outer_cols(w) + (c - c0)];
}

static int stack_index(const WINDOW* w) {
  auto it = std::find(kt.stack.begin(), kt.stack.end(), w);
  return it == kt.stack.end() ? -1 : (int)(it - kt.stack.begin());
}

// Where a cell that belongs to layer `below` (-1: the bare screen) at screen
// (r, c) is kept: the saved cells of the first shown window above it that
// covers the cell, or the screen itself.
static scr_cell& layer_cell(int below, int r, int c) {
  for (size_t i = (size_t)(below + 1); i < kt.stack.size(); i++)
    if (covers(kt.stack[i], r, c)) return saved_at(kt.stack[i], r, c);
  return kt.screen[r][c];
}

// Puts a cell of w's interior into the window and, when shown, onto its layer.
static void put_cell(WINDOW* w, int r, int c, scr_cell cell) {
  w->cells[r * w->cols + c] = cell;
  if (!w->shown) return;
  layer_cell(stack_index(w), w->top + r, w->left + c) = cell;
}

// Copies the window's look (border and interior) onto its layer.
static void paint(WINDOW* w) {
  int at = stack_index(w);
  int r0 = w->top - w->border, c0 = w->left - w->border;
  for (int r = 0; r < outer_rows(w); r++) {
    for (int c = 0; c < outer_cols(w); c++) {
      scr_cell cell;
      int ir = r - w->border, ic = c - w->border;
      if (ir >= 0 && ir < w->rows && ic >= 0 && ic < w->cols) {
        cell = w->cells[ir * w->cols + ic];
      } else {
        bool top = r == 0, bottom = r == outer_rows(w) - 1;
        bool lft = c == 0, rgt = c == outer_cols(w) - 1;
        uint8_t ch = top ? (lft ? WIN_DTL : rgt ? WIN_DTR : WIN_DH)
                   : bottom ? (lft ? WIN_DBL : rgt ? WIN_DBR : WIN_DH)
                   : WIN_DV;
        cell = scr_cell{ch, w->border_attr};
      }
      layer_cell(at, r0 + r, c0 + c) = cell;
    }
  }
}

static void place_cursor(WINDOW* w) {
  if (w && w->shown && w == kt.focused) {
    kt.cur_row = std::min(w->top + w->cur_row, SCR_ROWS - 1);
    kt.cur_col = std::min(w->left + w->cur_col, SCR_COLS - 1);
  }
}

WINDOW* win_create(int rows, int cols, int attr) {
  if (rows < 1 || rows > 43 || cols < 1 || cols > SCR_COLS) return nullptr;
  size_t cells = (size_t)rows * cols, outer = (size_t)(rows + 2) * (cols + 2);
  size_t bytes = sizeof(WINDOW) + (cells + outer) * sizeof(scr_cell);
  // Out of memory: the program frees what it can (condense, spill), then
  // the window is tried again.
  void* mem = mem_winalloc(bytes);
  if (!mem) return nullptr;
  WINDOW* w = new (mem) WINDOW;
  w->rows = rows;
  w->cols = cols;
  w->attr = (uint8_t)attr;
  w->cells = reinterpret_cast<scr_cell*>(static_cast<char*>(mem) + sizeof(WINDOW));
  w->saved = w->cells + cells;
  w->bytes = bytes;
  for (size_t i = 0; i < cells; i++) w->cells[i] = kit_blank(attr);
  kt.live.push_back(w);
  return w;
}

int win_select(WINDOW* w) {
  if (!w) return -1;
  kt.current = w;
  return 0;
}

int win_scroll(int n, int fg, int bg, int down) {
  WINDOW* w = kt.current;
  if (!w || n < 0) return -1;
  uint8_t attr = kit_attr(w->attr, fg, bg);
  if (n == 0 || n > w->rows) n = w->rows;
  for (int i = 0; i < w->rows; i++) {
    int r = down ? w->rows - 1 - i : i;
    int from = down ? r - n : r + n;
    for (int c = 0; c < w->cols; c++) {
      bool inside = from >= 0 && from < w->rows;
      put_cell(w, r, c, inside ? w->cells[from * w->cols + c] : kit_blank(attr));
    }
  }
  return 0;
}

int win_setcur(int row, int col) {
  WINDOW* w = kt.current;
  if (!w || row < 0 || row >= w->rows || col < 0 || col >= w->cols) return -1;
  w->cur_row = row;
  w->cur_col = col;
  place_cursor(w);
  return 0;
}

int win_getcur(int* row, int* col) {
  WINDOW* w = kt.current;
  if (!w) return -1;
  if (row) *row = w->cur_row;
  if (col) *col = w->cur_col;
  return 0;
}

static int text_count(int n, const char* text, int flags) {
  if (!text) return 0;
  if (n > 0) return n;
  int k = 0;
  int step = (flags & WIN_PAIRS) ? 2 : 1;
  while (text[k * step]) k++;
  return k;
}

static uint8_t char_at(const char* text, int i, int flags) {
  return (uint8_t)text[(flags & WIN_PAIRS) ? 2 * i : i];
}

static bool word_char(uint8_t ch) { return ch > ' ' && ch != 0xFF; }

// Down one row; at the bottom the window scrolls up in its own attribute.
static void line_feed(WINDOW* w) {
  if (w->cur_row + 1 < w->rows) {
    w->cur_row++;
    return;
  }
  WINDOW* keep = kt.current;
  kt.current = w;
  win_scroll(1, -1, -1, 0);
  kt.current = keep;
}

int win_puts(int n, const char* text, int fg, int bg, int flags) {
  WINDOW* w = kt.current;
  if (!w) return -1;
  pr_start();
  int count = text_count(n, text, flags);
  for (int i = 0; i < count; i++) {
    uint8_t ch = char_at(text, i, flags);
    switch (ch) {
      case '\r': w->cur_col = 0; continue;
      case '\n': line_feed(w); continue;
      case '\b': if (w->cur_col > 0) w->cur_col--; continue;
      case '\a': snd_tone(800, 2); continue;
      default: break;
    }
    // A word that does not fit on the rest of the row starts the next one,
    // unless it is longer than a whole row.
    if (word_char(ch) && (i == 0 || !word_char(char_at(text, i - 1, flags))) && w->cur_col > 0) {
      int len = 0;
      while (i + len < count && word_char(char_at(text, i + len, flags))) len++;
      if (w->cur_col + len > w->cols && len <= w->cols) {
        w->cur_col = 0;
        line_feed(w);
      }
    }
    scr_cell old = w->cells[w->cur_row * w->cols + w->cur_col];
    scr_cell cell;
    if (flags & WIN_PAIRS) {
      cell.attr = (uint8_t)text[2 * i + 1];
    } else {
      cell.attr = kit_attr(old.attr, fg, bg);
    }
    cell.ch = (ch == '\t' || ch == 0x7F) ? ' ' : ch;
    put_cell(w, w->cur_row, w->cur_col, cell);
    if (++w->cur_col >= w->cols) {
      w->cur_col = 0;
      line_feed(w);
    }
  }
  place_cursor(w);
  return 0;
}

int win_putsat(int row, int col, int n, const char* text, int fg, int bg, int flags) {
  WINDOW* w = kt.current;
  if (!w || row < 0 || row >= w->rows || col < 0 || col >= w->cols) return -1;
  pr_start();
  int count = text_count(n, text, flags);
  int pos = row * w->cols + col, end = w->rows * w->cols, done = 0;
  for (int i = 0; i < count && pos < end; i++, pos++, done++) {
    scr_cell old = w->cells[pos];
    scr_cell cell;
    cell.ch = char_at(text, i, flags);
    cell.attr = (flags & WIN_PAIRS) ? (uint8_t)text[2 * i + 1] : kit_attr(old.attr, fg, bg);
    put_cell(w, pos / w->cols, pos % w->cols, cell);
  }
  // The window cursor rests behind the text, or on the last cell.
  if (pos >= end) pos = end - 1;
  w->cur_row = pos / w->cols;
  w->cur_col = pos % w->cols;
  place_cursor(w);
  return done;
}

int win_display(WINDOW* w, int display, int page, int row, int col, int border, int border_attr) {
  (void)display;
  (void)page;
  if (!w) return -1;
  pr_start();
  int b = border ? 1 : 0;
  if (row - b < 0 || col - b < 0 || row + w->rows + b > SCR_ROWS || col + w->cols + b > SCR_COLS)
    return -1;
  if (w->shown) win_remove(w);
  w->top = row;
  w->left = col;
  w->border = b;
  w->border_attr = (uint8_t)border_attr;
  int r0 = row - b, c0 = col - b;
  for (int r = 0; r < outer_rows(w); r++)
    for (int c = 0; c < outer_cols(w); c++)
      w->saved[r * outer_cols(w) + c] = kt.screen[r0 + r][c0 + c];
  // A new window lies on top of everything shown.
  w->shown = 1;
  kt.stack.push_back(w);
  paint(w);
  kt.current = w;
  kt.focused = w;
  place_cursor(w);
  return 0;
}

int win_focus(WINDOW* w) {
  if (!w) return -1;
  kt.focused = w;
  if (w->shown && kt.stack.back() != w) {
    // Lift it: take it off its layer and lay it on top again.
    WINDOW* keep = kt.current;
    win_remove(w);
    win_display(w, 0, 0, w->top, w->left, w->border, w->border_attr);
    kt.current = keep;
    kt.focused = w;
  }
  place_cursor(w);
  return 0;
}

int win_remove(WINDOW* w) {
  if (!w || !w->shown) return -1;
  int at = stack_index(w);
  if (at < 0) {
    w->shown = 0;
    return -1;
  }
  int r0 = w->top - w->border, c0 = w->left - w->border;
  for (int r = 0; r < outer_rows(w); r++)
    for (int c = 0; c < outer_cols(w); c++)
      layer_cell(at, r0 + r, c0 + c) = w->saved[r * outer_cols(w) + c];
  kt.stack.erase(kt.stack.begin() + at);
  w->shown = 0;
  if (kt.focused == w) kt.focused = kt.stack.empty() ? nullptr : kt.stack.back();
  return 0;
}

int win_destroy(WINDOW* w) {
  if (!w) return -1;
  if (w->shown) win_remove(w);
  if (kt.current == w) kt.current = nullptr;
  if (kt.focused == w) kt.focused = nullptr;
  kt.live.erase(std::remove(kt.live.begin(), kt.live.end(), w), kt.live.end());
  size_t bytes = w->bytes;
  w->~WINDOW();
  mem_winfree(w, bytes);
  return 0;
}

// The data area: twenty rows of sixteen bytes in hex and ASCII, drawn
// incrementally (scrolling by whole rows where it can, breaking off when a
// motion key waits), and the status line.
#include "editor/view/screen.h"

#include <cstdio>
#include <cstring>

#include "editor/buffer/store.h"
#include "editor/view/report.h"
#include "winkit/winkit.h"

scrstate scr;

void scrstate_reset() { scr = scrstate{}; }

namespace {

enum { ROW_FIRST = 1, ROW_LAST = 20, COL_ASCII = 63 };

int hexcol(int k) { return 10 + 3 * k + k / 4; }

void addrtext(char* out, int32_t addr) {
  if (ed.decimal)
    std::snprintf(out, 16, "%8d:", (int)addr);
  else
    std::snprintf(out, 16, "%8X:", (unsigned)(uint32_t)addr);
}

bool onpage(int32_t a) { return a >= ed.top_addr && a - ed.top_addr < SCR_PAGE_BYTES; }

const char HEX[] = "0123456789ABCDEF";

char shown(uint16_t b) { return b >= 0x20 && b <= 0x7E ? (char)b : '.'; }

// Whether the page can follow a move of d bytes by scrolling rows 1-20.
bool canscroll(int32_t d) {
  if (scr.pending || ed.cga_only || d % 16 != 0) return false;
  return (d > 0 && d < 288) || (d < 0 && d > -288);
}

// After a row of a full redraw: does a waiting motion key leave the view
// where it is (so drawing goes on)?
bool keepdrawing(int k) {
  if (k == 0) return true;
  if (k == KEY_PGUP || k == KEY_CTRL_HOME || k == KEY_CTRL_PGUP || k == KEY_UP)
    return ed.top_addr == 0;
  if (k == KEY_CTRL_END || k == KEY_CTRL_PGDN || k == KEY_DOWN) {
    int32_t t = buf_size() - 1 - 256;
    if (t < 0) t = 0;
    return ed.top_addr == (t & ~0xF);
  }
  return false;
}

// Moves top_addr by whole rows so that the cursor's row is on the page.
void follow() {
  if (ed.cursor_addr < ed.top_addr) {
    int32_t rows = (ed.top_addr - ed.cursor_addr + 15) / 16;
    ed.top_addr -= 16 * rows;
    if (ed.top_addr < 0) ed.top_addr = 0;
  } else if (ed.cursor_addr - ed.top_addr >= SCR_PAGE_BYTES) {
    ed.top_addr += 16 * ((ed.cursor_addr - ed.top_addr - 304) / 16);
  }
}

void clamp() {
  ed.top_addr &= ~0xF;
  if (ed.top_addr < 0) ed.top_addr = 0;
  if (ed.top_addr > SCR_TOP_MAX) ed.top_addr = SCR_TOP_MAX;
  if (ed.cursor_addr < 0) ed.cursor_addr = 0;
  if (ed.cursor_addr > SCR_CUR_MAX) ed.cursor_addr = SCR_CUR_MAX;
}

void placecursor() {
  int32_t i = ed.cursor_addr - ed.top_addr;
  int k = (int)(i % 16);
  ed.cur_row = (int)(i / 16) + ROW_FIRST;
  ed.cur_col = ed.side ? COL_ASCII + k : hexcol(k) + ed.nibble;
  curback();
}

}  // namespace

int motion_waiting() {
  int ascii = 0, scan = 0;
  if (!kbd_ready(&ascii, &scan)) return 0;
  if (ascii != 0) return 0;
  int k = 256 + scan;
  switch (k) {
    case KEY_PGDN: case KEY_PGUP: case KEY_CTRL_HOME: case KEY_CTRL_END:
    case KEY_UP: case KEY_DOWN: case KEY_CTRL_PGDN: case KEY_CTRL_PGUP:
      return k;
    default:
      return 0;
  }
}

void draw(int32_t addr, int16_t count) {
  int save_row = ed.cur_row, save_col = ed.cur_col;
  for (int32_t a = addr; count > 0; a++, count--) {
    if (!onpage(a)) continue;
    int32_t i = a - ed.top_addr;
    int row = (int)(i / 16) + ROW_FIRST;
    int k = (int)(i % 16);
    if (k == 0) {
      char text[16];
      addrtext(text, a);
      ed.cur_row = row;
      ed.cur_col = 0;
      puttext(text);
    }
    posdat(a);
    uint16_t b = getdat() & 0xFF;
    int fg = 7, bg = 0;
    if (a == ed.cursor_addr) {
      fg = ed.colour ? 1 : 0;
      bg = 7;
    }
    char hex[3] = {HEX[b >> 4], HEX[b & 15], 0};
    char ch[2] = {shown(b), 0};
    scr_putsat(row, hexcol(k), row, hexcol(k), &hex[0], fg, bg, 0);
    scr_putsat(row, hexcol(k) + 1, row, hexcol(k) + 1, &hex[1], fg, bg, 0);
    scr_putsat(row, COL_ASCII + k, row, COL_ASCII + k, ch, fg, bg, 0);
  }
  ed.cur_row = save_row;
  ed.cur_col = save_col;
}

void drawpage() {
  clamp();
  draw(ed.top_addr, SCR_PAGE_BYTES);
  scr.drawn_top = ed.top_addr;
  scr.drawn_cursor = ed.cursor_addr;
  scr.pending = 0;
}

void drawrow(int32_t addr) {
  int32_t first = addr & ~0xF;
  int row = (int)((first - ed.top_addr) / 16) + ROW_FIRST;
  if (row < ROW_FIRST || row > ROW_LAST) return;
  char line[SCR_COLS + 1];
  std::memset(line, ' ', SCR_COLS);
  line[SCR_COLS] = 0;
  char text[16];
  addrtext(text, first);
  // Nine decimal digits put the colon in column 9, still clear of the hex.
  size_t n = std::strlen(text);
  std::memcpy(line, text, n < (size_t)hexcol(0) ? n : (size_t)hexcol(0));
  for (int k = 0; k < 16; k++) {
    posdat(first + k);
    uint16_t b = getdat() & 0xFF;
    line[hexcol(k)] = HEX[b >> 4];
    line[hexcol(k) + 1] = HEX[b & 15];
    line[COL_ASCII + k] = shown(b);
  }
  scr_putsat(row, 0, row, SCR_COLS - 1, line, 7, 0, 0);
}

void rewrite_addrs() {
  int save_row = ed.cur_row, save_col = ed.cur_col;
  for (int r = 0; r < SCR_PAGE_ROWS; r++) {
    char text[16];
    addrtext(text, ed.top_addr + 16 * r);
    ed.cur_row = ROW_FIRST + r;
    ed.cur_col = 0;
    puttext(text);
  }
  ed.cur_row = save_row;
  ed.cur_col = save_col;
  curback();
}

void refresh() {
  clamp();
  if (ed.top_addr == scr.drawn_top && !scr.pending) follow();
  // Whatever moved the page, the cursor's byte must be on it.
  if (!onpage(ed.cursor_addr)) follow();
  int32_t d = ed.top_addr - scr.drawn_top;
  if (d != 0 || scr.pending) {
    if (canscroll(d) && d > 0) {
      for (int32_t t = scr.drawn_top + 16; t <= ed.top_addr; t += 16) {
        scr_scroll(1, 7, ROW_FIRST, 0, ROW_LAST, SCR_COLS - 1, 0);
        int32_t keep = ed.top_addr;
        ed.top_addr = t;
        drawrow(t + 304);
        ed.top_addr = keep;
        if (motion_waiting()) {
          scr.pending = 1;
          return;
        }
      }
    } else if (canscroll(d)) {
      for (int32_t t = scr.drawn_top - 16; t >= ed.top_addr; t -= 16) {
        scr_scroll(1, 7, ROW_FIRST, 0, ROW_LAST, SCR_COLS - 1, 1);
        int32_t keep = ed.top_addr;
        ed.top_addr = t;
        drawrow(t);
        ed.top_addr = keep;
        int k = motion_waiting();
        if (k && !(k == KEY_PGUP && ed.top_addr == 0)) {
          scr.pending = 1;
          return;
        }
      }
    } else {
      for (int r = 0; r < SCR_PAGE_ROWS; r++) {
        drawrow(ed.top_addr + 16 * r);
        if (!keepdrawing(motion_waiting())) {
          scr.pending = 1;
          return;
        }
      }
    }
  }
  if (onpage(scr.drawn_cursor)) draw(scr.drawn_cursor, 1);
  draw(ed.cursor_addr, 1);
  scr.pending = 0;
  scr.drawn_top = ed.top_addr;
  scr.drawn_cursor = ed.cursor_addr;
  placecursor();
}

namespace {

// A value in the current radix; padded to eight columns for the full line.
int number(char* out, int32_t v, bool pad) {
  if (ed.decimal) return std::snprintf(out, 16, pad ? "%-8d" : "%d", (int)v);
  return std::snprintf(out, 16, pad ? "%-8X" : "%X", (unsigned)(uint32_t)v);
}

void statusfull() {
  // Begin and End walk the segment list; they are found again only when
  // the buffer may have changed, not for every move of the page.
  if (ed.status_redraw || !scr.status_known || store.size != scr.status_end + 1) {
    scr.status_begin = buf_begin();
    scr.status_end = buf_size() - 1;
    scr.status_known = 1;
  }
  char b[16], e[16], c[16];
  number(b, scr.status_begin, true);
  number(e, scr.status_end, true);
  scr.status_wide = number(c, ed.cursor_addr, true) > 8;
  char line[400];
  int n = std::snprintf(line, sizeof line, "Begin %s  End %s  Cursor ", b, e);
  scr.status_col = (int16_t)n;
  n += std::snprintf(line + n, sizeof line - n, "%s  File:  ", c);
  int name_col = n;
  std::snprintf(line + n, sizeof line - n, "%s", ed.filename.c_str());
  int len = (int)std::strlen(line);
  if (len > SCR_COLS) len = SCR_COLS;
  scr_putsat(SCR_STATUS_ROW, 0, SCR_STATUS_ROW, len - 1, line, 7, 0, 0);
  if (store.modified && !ed.filename.empty() && name_col < len)
    scr_putsat(SCR_STATUS_ROW, name_col, SCR_STATUS_ROW, len - 1, line + name_col, 12, 0, 0);
  if (len < SCR_COLS) scr_putsat(SCR_STATUS_ROW, len, SCR_STATUS_ROW, SCR_COLS - 1, " ", 7, 0, 0);
}

}  // namespace

void statusline() {
  bool full = ed.top_addr != scr.status_top || ed.status_redraw;
  if (!full && ed.cursor_addr != scr.status_cursor) {
    // Only the cursor value, with two blanks that wipe the last digit of a
    // longer old one. A value wider than its eight columns (decimal) would
    // run into the file name: then the whole line is written.
    char c[16];
    int n = number(c, ed.cursor_addr, false);
    if (n > 8 || scr.status_wide) {
      full = true;
    } else {
      std::strcat(c, "  ");
      scr_putsat(SCR_STATUS_ROW, scr.status_col, SCR_STATUS_ROW, scr.status_col + n + 1, c, 7, 0, 0);
    }
  }
  if (full) statusfull();
  ed.status_redraw = 0;
  scr.status_top = ed.top_addr;
  scr.status_cursor = ed.cursor_addr;
  curback();
}

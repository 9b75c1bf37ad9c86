// Drawing form items: prompts, field texts and the button highlight.
#include <cstdio>
#include <cstring>

#include "editor/forms/form.h"
#include "editor/forms/layout.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "winkit/winkit.h"

namespace {

// Paints the running form's items into the selected window, wrapping prompts and field texts at
// form.menu_width, and opens and sizes form windows. drawitem repaints a whole item and leaves in
// endrow and endcol the place where its cursor rests, which the key loop and the layout of the
// next item build on. drawbuttons repaints just the buttons of an item already laid out. Both
// locate a button's word with btnfind, so the caption's wording decides what can be highlighted.
enum { FG = 7, BG = 1 };

// Writes n characters from (row, col), running on into the next rows at the
// window's right edge; returns the position behind the last one.
void putrun(int* row, int* col, const char* s, int n, int fg, int bg) {
  int w = form.menu_width;
  while (n > 0) {
    if (*col >= w) {
      *col = 0;
      (*row)++;
    }
    int k = w - *col;
    if (k > n) k = n;
    win_putsat(*row, *col, k, s, fg, bg, 0);
    s += k;
    n -= k;
    *col += k;
  }
  // A run that ends exactly at the edge is reported as column 0 of the next row: width 40, column
  // 30 and 10 characters give column 0, one row down.
  if (*col >= w) {
    *col = 0;
    (*row)++;
  }
}

void blankrows(int from, int to) {
  char line[SCR_COLS + 1];
  int w = form.menu_width;
  std::memset(line, ' ', (size_t)w);
  line[w] = 0;
  for (int r = from; r <= to; r++) win_putsat(r, 0, w, line, FG, BG, 0);
}

int selfg() { return ed.colour ? 1 : 0; }

// One button drawn plain or highlighted.
void putbutton(const menuitem& m, int k, bool on) {
  int pos = 0, len = 0;
  if (!btnfind(m.caption, k, &pos, &len)) return;
  win_putsat(m.row, m.col + pos, len, m.caption + pos, on ? selfg() : FG, on ? 7 : BG, 0);
}

// Keeps the selection inside the group and puts the cursor on it.
int fixsel(int16_t i) {
  int n = item_nbut(i);
  if (item_sel(i) >= n) item_setsel(i, 0);
  return n;
}

// Replaces the end position left by the drawing with the selected button's start; if the caption
// has no such button, the old position stays.
void restcursor(menuitem& m, int16_t i) {
  int pos = 0, len = 0;
  if (btnfind(m.caption, item_sel(i), &pos, &len)) {
    m.endrow = m.row;
    m.endcol = (int16_t)(m.col + pos);
  }
  win_setcur(m.endrow, m.endcol);
}

}  // namespace

// Buttons are the words between the first "(" and the next ")", split at commas and spaces;
// without "(" the whole caption counts. The position is measured from the caption's start: "File
// (Yes, No)" with k = 1 gives position 11, length 2.
int btnfind(const char* cap, int k, int* pos, int* len) {
  if (!cap) return 0;
  const char* open = std::strchr(cap, '(');
  const char* p = open ? open + 1 : cap;
  const char* end = std::strchr(p, ')');
  if (!end) end = cap + std::strlen(cap);
  for (int n = 0;; n++) {
    while (p < end && (*p == ',' || *p == ' ')) p++;
    if (p >= end) return 0;
    const char* q = p;
    while (q < end && *q != ',' && *q != ' ') q++;
    if (n == k) {
      *pos = (int)(p - cap);
      *len = (int)(q - p);
      return 1;
    }
    p = q;
  }
}

void drawitem(int16_t i) {
  if (i < 0 || i >= form.nmenu || (i == 0 && form.no_accept)) return;
  menuitem& m = form.menu[i];
  if (m.row < 0 || m.col < 0) return;
  int caplen = m.caption ? (int)std::strlen(m.caption) : 0;
  int textlen = (m.text && m.textlen > 0) ? m.textlen : 0;
  // The last row to blank is the one above the next item if that is laid out, else the row where
  // this item ended before, so a longer old text is wiped too. On a first drawing it is computed:
  // 50 characters from column 0 at width 40 take (50 + 39) / 40 = 2 rows.
  int last;
  if (i + 1 < form.nmenu && form.menu[i + 1].row >= 0)
    last = form.menu[i + 1].row - 1;
  else if (m.endrow >= 0)
    last = m.endrow;
  else
    last = m.row + (m.col + caplen + textlen + form.menu_width - 1) / form.menu_width - 1;
  blankrows(m.row, last);
  int row = m.row, col = m.col;
  putrun(&row, &col, m.caption ? m.caption : "", caplen, FG, BG);
  if (textlen) putrun(&row, &col, m.text, textlen, FG, BG);
  m.endrow = (int16_t)row;
  m.endcol = (int16_t)col;
  if ((m.flags & ITEM_BUTTONS) && fixsel(i) > 0) {
    putbutton(m, item_sel(i), true);
    restcursor(m, i);
    return;
  }
  win_setcur(m.endrow, m.endcol);
}

void drawbuttons(int16_t i, int16_t how) {
  if (i < 0 || i >= form.nmenu || (i == 0 && form.no_accept)) return;
  menuitem& m = form.menu[i];
  if (m.row < 0) return;
  int n = fixsel(i);
  if (n <= 0) return;
  int sel = item_sel(i);
  if (how == KEY_RIGHT) {
    // The selection has already moved, so after Right the old button is the left neighbour: with
    // two buttons and 0 now selected, (0 + 2 - 1) % 2 = 1 is drawn plain.
    putbutton(m, (sel + n - 1) % n, false);
  } else if (how == KEY_LEFT) {
    putbutton(m, (sel + 1) % n, false);
  } else {
    for (int k = 0; k < n; k++)
      if (k != sel) putbutton(m, k, false);
  }
  putbutton(m, sel, true);
  restcursor(m, i);
}

int16_t fitrows(int16_t rows, int16_t width, int16_t accept, const char* caption, const char* text) {
  if (width < FORM_MINWIDTH) width = FORM_MINWIDTH;
  if (width > SCR_COLS - 4) width = SCR_COLS - 4;
  size_t len = (caption ? std::strlen(caption) : 0) + (text ? std::strlen(text) : 0);
  int need = rows + (len > 0 ? (int)((len + (size_t)width - 1) / (size_t)width) - 1 : 0);
  // dspmenu adds ACCEPT's row itself, so with accept the limit here is 22, not 23.
  int most = FORM_MAXROWS - (accept ? 1 : 0);
  return (int16_t)(need < most ? need : most);
}

WINDOW* openwin(int rows, int cols, int row, int col, int border_attr, const char* routine) {
  char text[96];
  WINDOW* w = win_create(rows, cols, FORM_ATTR);
  if (!w) {
    std::snprintf(text, sizeof text, "Oops!  Not enough space for window in %s()...", routine);
    message(MSG_ERROR, text);
    return nullptr;
  }
  win_select(w);
  win_focus(w);
  win_scroll(0, 7, 1, 0);
  win_setcur(0, 0);
  if (win_display(w, ed.colour ? WIN_COLOUR : WIN_MONO, scr.page, row, col, WIN_BORDER_DOUBLE,
                  border_attr) != 0) {
    std::snprintf(text, sizeof text, "Oops!  Window failed to display in %s()...", routine);
    message(MSG_ERROR, text);
    // The caller gets null and could not free the window, so it goes here; a window that is
    // returned is the caller's to remove and destroy.
    win_destroy(w);
    return nullptr;
  }
  return w;
}

// The editing screen's data area (rows 1-20) and status line (row 22).
// Library target: editor_view, so the forms and the load and save commands
// can redraw bytes and the status line.
#pragma once

#include <cstdint>

enum {
  SCR_PAGE_ROWS = 20,
  SCR_PAGE_BYTES = 320,
  SCR_STATUS_ROW = 22,
};

// Highest page top and cursor: the last page ends at the last buffer address.
constexpr int32_t SCR_CUR_MAX = 0x1FFFFFFF;
constexpr int32_t SCR_TOP_MAX = 0x1FFFFFF0 - 304;

// What the data area and the status line show now.
struct scrstate {
  int32_t drawn_top = 0;      // top_addr when the data area was last drawn in full
  int32_t drawn_cursor = 0;   // cursor_addr then
  int pending = 0;            // a redraw was broken off and must be completed
  int32_t status_top = 0;     // top_addr and cursor_addr when the status line
  int32_t status_cursor = 0;  //   was last written
  int32_t status_begin = 0;   // Begin and End as last shown
  int32_t status_end = -1;
  int status_known = 0;       // status_begin and status_end are up to date
  int16_t status_col = 37;    // column of the cursor value on the status line
  int status_wide = 0;        // the cursor value shown is wider than eight columns
  int page = 0;               // the video page found at start-up
  int mode = 3;               // the video mode found at start-up
};
extern scrstate scr;
void scrstate_reset();

// Bring the data area up to date and place the hardware cursor.
void refresh();
// Bring the status line up to date.
void statusline();
// Draw count bytes from addr in their cells (inside the page), the cursor
// byte highlighted.
void draw(int32_t addr, int16_t count);
// The whole page (320 bytes from top_addr); records it as drawn.
void drawpage();
// One whole data row (the row holding addr), plain, in one write.
void drawrow(int32_t addr);
// The address columns of the 20 rows again (after a radix change).
void rewrite_addrs();
// The code of a waiting motion key (PgDn, PgUp, Ctrl-Home, Ctrl-End, Up,
// Down, Ctrl-PgDn, Ctrl-PgUp), else 0; the key stays waiting.
int motion_waiting();

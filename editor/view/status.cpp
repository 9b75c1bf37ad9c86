/*
 * Puts up a prompt text and moves the editor's cursor behind it, handing the caller the old
 * position for status_done to restore.
 */
#include "editor/view/status.h"

#include <cstring>

#include "editor/view/report.h"
#include "winkit/winkit.h"

namespace {
enum { ST_ROW = 23, ST_FG = 12, ST_BG = 7 };
}

statustext status_show(const char* text) {
  statustext s{ed.cur_row, ed.cur_col};
  clear_msgs();
  prompt(text);
  int n = static_cast<int>(strlen(text));
  if (n > SCR_COLS) n = SCR_COLS;
  // Empty text skips the write, as its end column n - 1 would be -1.
  if (n > 0) scr_putsat(ST_ROW, 0, ST_ROW, n - 1, text, ST_FG, ST_BG, 0);
  ed.cur_row = ST_ROW;
  ed.cur_col = n;
  curback();
  return s;
}

void status_done(const statustext& s) {
  ed.cur_row = s.row;
  ed.cur_col = s.col;
  curback();
}

// F1: the key-usage help window over the data area.
#include <cstring>
#include <string>

#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/session/session.h"
#include "winkit/winkit.h"

namespace {

enum { HELP_ROWS = 19, HELP_COLS = 61, HELP_LINE = 60 };

const char* const HELP_KEYS[] = {
    "TAB         :  change edit side (to hex or ascii side)",
    "CURSOR KEYS :  do cursor motions (up, left, right, down)",
    "BACKSPACE   :  same as cursor left",
    "HOME        :  move cursor to top-left of displayed data",
    "END         :  move cursor to bottom-left of displayed data",
    "CTRL-HOME   :  move cursor to first 'real' data in buffer",
    "CTRL-END    :  same as END, but also moves to bottom of file",
    "PGDN        :  scroll screen down (almost) a full page",
    "PGUP        :  scroll screen up (almost) a full page",
    "CTRL-PGDN   :  scroll screen down one line",
    "CTRL-PGUP   :  scroll screen up one line",
    "CTRL-L      :  clears and redraws the screen",
    "caveats:  only ASCII or Hex may be typed on their respective",
    " sides (ASCII 'TAB' & 'BACKSPACE' must be done on Hex side)",
};
const char* const HELP_EXIT[] = {
    "CTRL-C & F10 will initiate exit from the edit session",
    "CTRL-C, F10, & ESC will exit from any window interaction",
};
const char HELP_EMPTY[] = "\n\r\n";

// Each line is padded to one less than the window's width, so the kit's
// word wrap puts every line on a row of its own.
std::string padded(const std::string& s) {
  std::string t = s;
  if (t.size() < HELP_LINE) t.append(HELP_LINE - t.size(), ' ');
  return t;
}

void putline(const std::string& s) { win_puts(0, s.c_str(), 7, 1, 0); }

}  // namespace

void help() {
  cursor(0);
  WINDOW* w = win_create(HELP_ROWS, HELP_COLS, 0x17);
  if (!w) {
    message(MSG_ERROR, "Oops!  Not enough space for window in help()...");
    cursor(1);
    return;
  }
  win_select(w);
  win_focus(w);
  win_scroll(0, 7, 1, 0);
  win_setcur(0, 0);
  // The title starts with hard blanks (0x7F), which never break a line.
  putline(padded(std::string(18, '\x7F') + "General ROMPAD Key Usage"));
  putline(HELP_EMPTY);
  for (const char* s : HELP_KEYS) putline(padded(s));
  putline(HELP_EMPTY);
  for (const char* s : HELP_EXIT) putline(padded(s));
  int display = ed.colour ? WIN_COLOUR : WIN_MONO;
  if (win_display(w, display, scr.page, 1, 1, WIN_BORDER_DOUBLE, 4) < 0) {
    message(MSG_ERROR, "Oops!  Window failed to display in help()...");
  } else {
    anykey();
    win_remove(w);
  }
  win_destroy(w);
  cursor(1);
}

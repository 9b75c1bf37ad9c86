// F1 in a form: the item's help text, or the general help, in a window of
// its own below the form.
#include <cstring>

#include "editor/forms/form.h"
#include "editor/view/report.h"
#include "editor/forms/layout.h"
#include "winkit/winkit.h"

namespace {

const char* const GENERAL_HELP[] = {
    "General help appears when F1 is pressed on ACCEPT, or when ",
    "an item has no other help.  To select ACCEPT, press RETURN ",
    "while on that button, or press F9 (pressing F10, ESC, or   ",
    "CTRL-C will exit with no action).  PF-key actions/functions",
    "are shown at the bottom of the screen.  The TAB & cursor ",
    "keys can be used to move between menu items, and to move ",
    "between buttons within a menu item.  A button may also be ",
    "moved-onto by typing it's 1st character.",
};
enum { GENERAL_ROWS = sizeof GENERAL_HELP / sizeof GENERAL_HELP[0] };

}  // namespace

// One row, plus one for every CR, plus one for every full 60 characters of
// a line.
int helprows(const char* text) {
  int rows = 1, len = 0;
  for (const char* p = text; *p; p++) {
    if (*p == '\r') {
      rows += 1 + len / FORM_HELP_COLS;
      len = 0;
      if (p[1] == '\n') p++;
    } else {
      len++;
    }
  }
  return rows + len / FORM_HELP_COLS;
}

void menuhelp(int16_t i) {
  const char* text = (i >= 0 && i < FORM_ITEMS) ? form.menu[i].helptext : nullptr;
  int rows = text ? helprows(text) : GENERAL_ROWS;
  WINDOW* w = openwin(rows, FORM_HELP_COLS, 12, 10, FORM_HELP_ATTR, "menuhelp");
  form.helpwin = w;
  if (!w) return;
  if (text) {
    win_puts(0, text, 7, 1, 0);
  } else {
    for (int r = 0; r < GENERAL_ROWS; r++) win_putsat(r, 0, 0, GENERAL_HELP[r], 7, 1, 0);
  }
  anykey();
  win_remove(w);
  win_destroy(w);
  form.helpwin = nullptr;
}

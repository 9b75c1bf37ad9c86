// The form engine: a bordered window at the top of the screen holding a
// column of items (text fields, button groups, labels) and, optionally, an
// ACCEPT button in its top right corner. A command builds a form item by
// item with makemenu, points the form at its own value record (formvals.h),
// runs it with dspmenu, then reads the item records and its values, which
// the item checks set.
#pragma once

#include <cstdint>

#include "editor/forms/formvals.h"

struct WINDOW;

enum : uint16_t {
  ITEM_SELMASK = 0x000F,   // number of the selected button (0 = first)
  ITEM_NBUTMASK = 0x00F0,  // number of buttons, 1 to 15
  ITEM_TEXT = 0x2000,      // text field
  ITEM_BUTTONS = 0x4000,   // button group
  ITEM_LABEL = 0x8000,     // label, never visited by the cursor
};

enum { FORM_ACCEPT = -2, FORM_QUIT = -1 };

enum {
  FORM_ITEMS = 11,       // item 0 (ACCEPT) and at most 10 of the caller's
  FORM_MINWIDTH = 16,
  FORM_ATTR = 0x17,      // white on blue
  FORM_BORDER_ATTR = 0x0F,
  FORM_HELP_ATTR = 0x0C,
  FORM_HELP_COLS = 60,
  FORM_MAXROWS = 23,     // interior rows that fit below row 0 with the border
};

// A check gets the item's index and returns 0 (nothing more to do), a set
// of items to redraw (bit j for item j), or FORM_ACCEPT / FORM_QUIT to end
// the form at once.
typedef int16_t (*checkfn)(int16_t item);

struct menuitem {
  const char* caption;   // prompt; for a button group it also names the buttons
  char* text;            // the caller's field buffer (text fields), else null
  const char* helptext;  // F1 text, may hold "\r\n"; null for the general help
  int16_t textlen;       // current length of the field text
  uint16_t flags;        // kind and button state (ITEM_*)
  checkfn check;         // null: none
  int16_t row, col;      // where the prompt starts in the window; -1 until laid out
  int16_t endrow, endcol;  // where the cursor rests on the item; -1 until drawn
  int16_t textmax;       // bytes of the field buffer; 0: menu_width + 1 or the default's length + 1
};

struct formstate {
  menuitem menu[FORM_ITEMS];
  int16_t nmenu = 1;        // items in use (item 0 included)
  int16_t menu_width = FORM_MINWIDTH;  // interior width of the running form
  int16_t no_accept = 0;    // the running form has no ACCEPT button
  WINDOW* win = nullptr;      // the running form's window
  WINDOW* helpwin = nullptr;  // the help window while F1 waits for its key
  // Prompt-line text for the next form instead of its help hint (the exit
  // dialog keeps "file saved." in view this way); dspmenu uses it once.
  const char* note = nullptr;
  // Where the running form's checks keep their values: the command points
  // these at records of its own before dspmenu, which lets go of them.
  xfer_opts* xfer = nullptr;      // load and save form
  int16_t ff_item = 6;            // save form: index of the write_ff item
  num_values* num = nullptr;      // address, count and byte fields
  search_values* search = nullptr;  // the search string field
  sum_values* sum = nullptr;      // checksum form: range, preview labels
};
extern formstate form;
void form_reset();

// Appends an item and returns its index, or -1 when the table is full.
// textlen is taken from what the buffer already holds; size is the buffer's
// size in bytes (0: at least menu_width + 1, as the callers promise).
int16_t makemenu(const char* caption, char* text, const char* helptext, uint16_t flags,
                 checkfn check, int16_t size = 0);
// Shows and runs the form; FORM_ACCEPT or FORM_QUIT. The table is emptied
// (nmenu back to 1) but the records keep their final state for the caller;
// the value pointers are cleared.
int16_t dspmenu(int16_t rows, int16_t width, int16_t accept);
void drawitem(int16_t i);
// how: 333 (Right) redraws the selection and its left neighbour, 331 (Left)
// the selection and its right neighbour, anything else every button.
void drawbuttons(int16_t i, int16_t how);
void menuhelp(int16_t i);
// The rows a form of `rows` rows needs when one of its text items has a
// default text that runs on over the right edge: its extra rows added, no
// more than fit on the screen (with ACCEPT's row when accept is set).
int16_t fitrows(int16_t rows, int16_t width, int16_t accept, const char* caption, const char* text);
// Rows of the help window for a help text.
int helprows(const char* text);

// Button state of a group.
inline int16_t item_nbut(int16_t i) { return (form.menu[i].flags & ITEM_NBUTMASK) >> 4; }
inline int16_t item_sel(int16_t i) { return form.menu[i].flags & ITEM_SELMASK; }
inline void item_setsel(int16_t i, int16_t n) {
  form.menu[i].flags = (uint16_t)((form.menu[i].flags & ~ITEM_SELMASK) | (n & ITEM_SELMASK));
}
// Sets the field text (and textlen) of a text item, cut to its buffer.
void item_settext(int16_t i, const char* s);

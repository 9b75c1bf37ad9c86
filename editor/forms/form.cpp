// Building and running a form: makemenu, dspmenu and the form's key loop.
#include "editor/forms/form.h"

#include <cctype>
#include <cstring>

#include "editor/forms/layout.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "winkit/winkit.h"

// Holds the single form table and runs it from the first item to the final key. makemenu fills
// slots from 1 up, then dspmenu fills slot 0, opens the window, lays the items out and hands over
// to keyloop. The loop edits the item records in place and runs an item's check when the cursor
// leaves it changed; the check answers with items to redraw or an end code. Results must be read
// before the next makemenu, which reuses the same slots.
formstate form;

const char* const FORM_PFKEYS =
    "F1helpF2--F3--F4--F5prev buttonF6next buttonF7prev itemF8next itemF9acceptF0quit";

void form_reset() { form = formstate{}; }

int16_t makemenu(const char* caption, char* text, const char* helptext, uint16_t flags,
                 checkfn check, int16_t size) {
  if (form.nmenu >= FORM_ITEMS) {
    message(MSG_ERROR, "Oops!  Too many menu items requested in makemenu()...");
    return -1;
  }
  int16_t i = form.nmenu++;
  menuitem& m = form.menu[i];
  m.caption = caption;
  m.text = text;
  m.helptext = helptext;
  m.textlen = text ? (int16_t)std::strlen(text) : 0;
  m.flags = flags;
  m.check = check;
  // dspmenu places only items whose row or column is still negative, so a position set after this
  // call is kept.
  m.row = m.col = m.endrow = m.endcol = -1;
  m.textmax = size;
  return i;
}

void item_settext(int16_t i, const char* s) {
  menuitem& m = form.menu[i];
  if (!m.text) return;
  int cap = m.textmax > 0 ? m.textmax : form.menu_width + 1;
  int n = (int)std::strlen(s);
  if (n > cap - 1) n = cap - 1;
  // memmove allows s to point into the field's own buffer. Nothing is drawn here: the caller
  // redraws the item or returns its bit from a check.
  std::memmove(m.text, s, (size_t)n);
  m.text[n] = 0;
  m.textlen = (int16_t)n;
}

namespace {

void beep() { snd_tone(222, 2); }

void redrawset(uint16_t bits) {
  for (int16_t j = 0; j < FORM_ITEMS && j < form.nmenu; j++)
    if (bits & (1u << j)) drawitem(j);
}

// Runs an item's check after it changed: 0 to go on, or the form's end.
int16_t runcheck(int16_t i) {
  menuitem& m = form.menu[i];
  if (!m.check) return 0;
  int16_t r = m.check(i);
  // A redraw set is used up here and becomes 0, so the cursor still moves on after a check has put
  // back an old value; only negative codes reach the key loop. 0x7C0, for example, redraws items 6
  // to 10.
  if (r > 0) {
    redrawset((uint16_t)r);
    return 0;
  }
  return r;
}

int16_t step(int16_t i, int dir) {
  int16_t n = form.nmenu;
  // Adding n keeps the dividend from going negative: from item 0 with dir -1 and n = 4 the result
  // is 3.
  return (int16_t)((i + dir + n) % n);
}

// Selects button k of a group and redraws it as `how` says.
void select(int16_t i, int k, int16_t how) {
  // The selection must change first, because drawbuttons works out from the new one which button
  // lost the highlight.
  item_setsel(i, (int16_t)k);
  drawbuttons(i, how);
}

int letterbutton(int16_t i, int key) {
  // Extended keys such as 333 (Right) lie above 255, outside what toupper accepts.
  if (key < 1 || key > 255) return -1;
  const char* cap = form.menu[i].caption;
  for (int k = 0; k < item_nbut(i); k++) {
    int pos = 0, len = 0;
    if (btnfind(cap, k, &pos, &len) && len > 0 &&
        std::toupper((unsigned char)cap[pos]) == std::toupper(key))
      return k;
  }
  return -1;
}

void rubout(menuitem& m) {
  m.textlen--;
  m.text[m.textlen] = 0;
  // Column 0 means the text before it filled the row above, so the cursor steps back to that row's
  // last column. The caller makes sure that textlen is above 0.
  if (m.endcol > 0) {
    m.endcol--;
  } else if (m.endrow > 0) {
    m.endrow--;
    m.endcol = (int16_t)(form.menu_width - 1);
  }
  win_putsat(m.endrow, m.endcol, 1, " ", 7, 1, 0);
}

bool append(menuitem& m, int key) {
  // Typed text does not wrap, so it stops before the last column. The buffer keeps a byte for the
  // terminator: with textmax 9, the ninth character is refused.
  if (key < 1 || key > 127 || !m.text || m.endcol >= form.menu_width - 1 ||
      m.textlen + 1 >= m.textmax) {
    beep();
    return false;
  }
  char c = (char)key;
  win_putsat(m.endrow, m.endcol, 1, &c, 7, 1, 0);
  m.text[m.textlen++] = c;
  m.text[m.textlen] = 0;
  m.endcol++;
  return true;
}

int16_t keyloop(WINDOW* w) {
  // Running the checks once before the first key fills the value records from the default texts,
  // even for items the user never visits.
  for (int16_t i = 0; i < form.nmenu; i++) {
    if (!form.menu[i].check) continue;
    int16_t r = form.menu[i].check(i);
    if (r != 0) redrawset((uint16_t)r);
  }
  int16_t cur = form.nmenu > 1 ? 1 : 0;
  int dir = 1;
  bool changed = false;
  // Must run before cur changes, as it checks the item being left. An unchanged item is not
  // checked again.
  auto leave = [&]() -> int16_t {
    if (!changed) return 0;
    changed = false;
    return runcheck(cur);
  };
  auto move = [&](int d) {
    dir = d;
    cur = step(cur, d);
  };
  for (;;) {
    // Without ACCEPT, reaching slot 0 accepts the form, whether by stepping past either end or by
    // Home. The test is repeated below because skipping labels can also land there.
    if (form.no_accept && cur == 0) return FORM_ACCEPT;
    for (int k = 0; k < form.nmenu && (form.menu[cur].flags & ITEM_LABEL); k++)
      cur = step(cur, dir);
    if (form.no_accept && cur == 0) return FORM_ACCEPT;
    menuitem& m = form.menu[cur];
    if (m.flags & ITEM_LABEL) return FORM_ACCEPT;  // nothing but labels
    bool btn = (m.flags & ITEM_BUTTONS) != 0;
    win_setcur(m.endrow, m.endcol);
    int key = kbd_getkey();
    int16_t r = 0;
    int n = btn ? item_nbut(cur) : 0;
    switch (key) {
      case 9: case KEY_RIGHT: case KEY_F6:
        if (btn) {
          if (n > 0) select(cur, (item_sel(cur) + 1) % n, KEY_RIGHT);
          changed = true;
        } else if ((r = leave()) == 0) {
          move(1);
        }
        break;
      case KEY_SHIFT_TAB: case KEY_F5: case KEY_LEFT: case 8:
        if (btn) {
          if (n > 0) select(cur, (item_sel(cur) + n - 1) % n, KEY_LEFT);
          // Even a move back to the button first shown counts as a change, so the check runs on
          // leaving.
          changed = true;
        } else if ((key == KEY_LEFT || key == 8) && m.textlen > 0) {
          rubout(m);
          changed = true;
        } else if ((r = leave()) == 0) {
          move(-1);
        }
        break;
      case KEY_UP: case KEY_F7:
        if ((r = leave()) == 0) move(-1);
        break;
      case KEY_DOWN: case KEY_F8:
        if ((r = leave()) == 0) move(1);
        break;
      case KEY_HOME:
        if ((r = leave()) == 0) {
          cur = 0;
          dir = -1;
          item_setsel(0, 0);
          drawitem(0);
        }
        break;
      case KEY_F1:
        menuhelp(cur);
        win_select(w);
        win_focus(w);
        break;
      case KEY_F9: case 4:
        // The pending check comes first so that the value record holds the last edit; the quit
        // keys skip it.
        if ((r = leave()) == 0) r = FORM_ACCEPT;
        break;
      case KEY_F10: case 27: case 3: case KEY_CTRL_2:
        return FORM_QUIT;
      case 13:
        if (cur == 0) return FORM_ACCEPT;
        if ((r = leave()) == 0) move(1);
        break;
      default:
        if (btn) {
          int k = letterbutton(cur, key);
          if (k < 0) {
            beep();
          } else {
            select(cur, k, 0);
            changed = true;
          }
        } else {
          if (append(m, key)) changed = true;
        }
        break;
    }
    if (r == FORM_ACCEPT || r == FORM_QUIT) return r;
  }
}

// Comparing the distance avoids overflowing top_addr + SCR_PAGE_BYTES near the top of the address
// range.
bool onpage(int32_t a) { return a >= ed.top_addr && a - ed.top_addr < SCR_PAGE_BYTES; }

}  // namespace

int16_t dspmenu(int16_t rows, int16_t width, int16_t accept) {
  if (width < FORM_MINWIDTH) width = FORM_MINWIDTH;
  if (width > SCR_COLS - 4) width = SCR_COLS - 4;
  form.menu_width = width;
  menuitem& a = form.menu[0];
  // 0x4010 is a button group with one button, the first selected. At width 40 the word covers
  // columns 33 to 38, one short of the edge, so it does not wrap.
  a = menuitem{"ACCEPT", nullptr, nullptr, 0, 0x4010, nullptr, 0, (int16_t)(width - 7), -1, -1, 0};
  form.no_accept = accept ? 0 : 1;
  if (accept) rows++;
  for (int16_t i = 1; i < form.nmenu; i++) {
    menuitem& m = form.menu[i];
    if (m.textmax <= 0) m.textmax = (int16_t)(m.textlen + 1 > width + 1 ? m.textlen + 1 : width + 1);
  }

  bool parked = false;
  int32_t was = ed.cursor_addr;
  if (ed.editing) {
    cursor(0);
    // Picks an address that differs from the old one, so the byte at was is redrawn while the
    // cursor is elsewhere: with both at 0x100 it becomes 0x101.
    ed.cursor_addr = was == ed.top_addr ? ed.top_addr + 1 : ed.top_addr;
    if (onpage(was)) draw(was, 1);
    parked = true;
  }

  int16_t result = FORM_QUIT;
  WINDOW* w = openwin(rows, width, 1, 2, FORM_BORDER_ATTR, "dspmenu");
  form.win = w;
  if (w) {
    int row = 0, col = 0;
    for (int16_t i = 0; i < form.nmenu; i++) {
      if (i == 0 && form.no_accept) continue;
      menuitem& m = form.menu[i];
      if (m.row < 0 || m.col < 0) {
        m.col = 0;
        // An item starts on a fresh row. If the one before filled its row exactly, its end is
        // already column 0 of the next row, so no further row is added.
        m.row = (int16_t)(row + (i != 0 && col > 0 ? 1 : 0));
      }
      drawitem(i);
      row = m.endrow;
      col = m.endcol;
    }
    pfkeys(FORM_PFKEYS);
    prompt(form.note ? form.note
                     : "Help is available on a per item basis by pressing F1 while on the item");
    cursor(1);
    result = keyloop(w);
    cursor(0);
    win_remove(w);
    win_destroy(w);
    form.win = nullptr;
  }

  // Outside the window branch, so the cursor address comes back even when the window could not be
  // opened.
  if (parked) {
    ed.cursor_addr = was;
    if (onpage(was)) draw(was, 1);
  }
  msgs_blank_next();
  clear_msgs();
  pfkeys(ED_PFKEYS);
  cursor(1);
  form.nmenu = 1;
  form.no_accept = 0;
  form.note = nullptr;
  form.xfer = nullptr;
  form.num = nullptr;
  form.search = nullptr;
  form.sum = nullptr;
  return result;
}

// What each key of the editing screen does: motions, typed data, commands.
#include <cstdio>

#include "editor/buffer/journal.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/store.h"
#include "editor/session/commands.h"
#include "editor/session/cmd_load.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/session/session.h"
#include "editor/forms/formvals.h"
#include "winkit/winkit.h"

namespace {

// Keeps the cursor and the page inside the buffer's address space.
void keepin() {
  if (ed.top_addr > SCR_TOP_MAX) ed.top_addr = SCR_TOP_MAX;
  if (ed.top_addr < 0) ed.top_addr = 0;
  if (ed.cursor_addr > SCR_CUR_MAX) ed.cursor_addr = SCR_CUR_MAX;
}

// Moves both the page and the cursor on by n, stopping at the limits.
void ahead(int32_t n) {
  ed.top_addr += n;
  ed.cursor_addr += n;
  keepin();
}

// Moves both the page and the cursor back by n, or, when the page starts
// less than n bytes in, by as much as brings the page to 0.
void back(int32_t n) {
  if (ed.top_addr < n) n = ed.top_addr;
  ed.top_addr -= n;
  ed.cursor_addr -= n;
}

void motion(int k) {
  switch (k) {
    case KEY_UP:
      ed.cursor_addr -= 16;
      ed.nibble = 0;
      if (ed.cursor_addr < 0) ed.cursor_addr = 0;
      if (ed.cursor_addr < ed.top_addr) {
        ed.top_addr -= 16 * ((ed.top_addr - ed.cursor_addr + 15) / 16);
        if (ed.top_addr < 0) ed.top_addr = 0;
      }
      break;
    case KEY_DOWN:
      ed.cursor_addr += 16;
      ed.nibble = 0;
      keepin();
      if (ed.cursor_addr - ed.top_addr >= SCR_PAGE_BYTES)
        ed.top_addr += 16 * ((ed.cursor_addr - ed.top_addr - 304) / 16);
      keepin();
      break;
    case KEY_PGDN:
      ahead(256);
      break;
    case KEY_PGUP:
      back(256);
      break;
    case KEY_CTRL_PGDN:
      ahead(16);
      break;
    case KEY_CTRL_PGUP:
      back(16);
      break;
    case KEY_CTRL_HOME:
      ed.top_addr = ed.cursor_addr = buf_begin();
      keepin();
      break;
    case KEY_CTRL_END:
      ed.cursor_addr = buf_size() - 1;
      if (!(ed.top_addr <= ed.cursor_addr && ed.cursor_addr <= ed.top_addr + SCR_PAGE_BYTES))
        ed.top_addr = ed.cursor_addr - 256 >= 0 ? ed.cursor_addr - 256 : 0;
      keepin();
      break;
  }
}

bool ismotion(int k) {
  switch (k) {
    case KEY_PGDN: case KEY_PGUP: case KEY_CTRL_HOME: case KEY_CTRL_END:
    case KEY_UP: case KEY_DOWN: case KEY_CTRL_PGDN: case KEY_CTRL_PGUP:
      return true;
    default:
      return false;
  }
}

// Applies a motion key and every motion key already waiting behind it, so
// that one refresh serves the whole run.
void motions(int k) {
  motion(k);
  while (motion_waiting()) motion(kbd_getkey());
}

int hexval(int k) {
  if (k >= '0' && k <= '9') return k - '0';
  if (k >= 'A' && k <= 'F') return k - 'A' + 10;
  if (k >= 'a' && k <= 'f') return k - 'a' + 10;
  return -1;
}

int typedkey = 0;  // the key being dispatched stored typed data

// A byte stored outside the Begin..End shown on the status line moves them.
void stored(int32_t a) {
  if (a < scr.status_begin || a > scr.status_end) ed.status_redraw = 1;
}

void typed(int k) {
  int32_t a = ed.cursor_addr;
  if (ed.side == 0) {
    int d = hexval(k);
    if (d < 0) {
      badkey();
      return;
    }
    jrn_begin(JRN_TYPE);
    posdat(a);
    uint16_t v = getdat();
    uint16_t b = (uint16_t)(ed.nibble == 0 ? d * 16 : (v & 0xF0) + d);
    posdat(a);
    // A byte the buffer has no memory for is refused (the message says
    // so): the cursor stays where it was.
    if (putdat(b) != 0) return;
    rec_put(a, static_cast<uint8_t>(b));
    if (ed.nibble == 1 && ed.cursor_addr < SCR_CUR_MAX) ed.cursor_addr++;
    ed.nibble ^= 1;
  } else {
    if (k < 0 || k > 127) {
      badkey();
      return;
    }
    jrn_begin(JRN_TYPE);
    posdat(a);
    if (putdat((uint16_t)k) != 0) return;
    if (ed.cursor_addr < SCR_CUR_MAX) ed.cursor_addr++;
    rec_put(a, static_cast<uint8_t>(k));
  }
  typedkey = 1;
  stored(a);
}

// The whole editing screen again: data area and function-key line.
void redrawall() {
  cursor(0);
  drawpage();
  pfkeys(ED_PFKEYS);
  cursor(1);
}

void loadkey() {
  if (buf_size() <= 0) ed.editing = 0;
  // Undoing the load gives back the name of the file it replaced.
  jrn_note(ed.filename.c_str());
  int r = load_cmd();
  if (r == -1) {
    prompt("Load aborted!");
  } else {
    msgs_blank_next();
    ed.status_redraw = 1;
    redrawall();
  }
  ed.editing = 1;
}

}  // namespace

void badkey() { snd_tone(SESSION_BEEP_HZ, SESSION_BEEP_TICKS); }

// One key of the editing screen. Every change it makes to the buffer is one
// step of the undo journal; a run of typed keys is one step too.
static void act(int k) {
  if (ismotion(k)) {
    motions(k);
    return;
  }
  switch (k) {
    case 12:  // Ctrl-L
      scr_clear();
      ed.status_redraw = 1;
      redrawall();
      break;
    case 9:
    case KEY_SHIFT_TAB:
      ed.side ^= 1;
      ed.nibble = 0;
      break;
    case KEY_RIGHT:
      if (ed.cursor_addr < SCR_CUR_MAX) ed.cursor_addr++;
      ed.nibble = 0;
      break;
    case 8:
    case KEY_LEFT:
      if (ed.nibble == 1)
        ed.nibble = 0;
      else
        ed.cursor_addr--;
      break;
    case KEY_HOME:
      ed.cursor_addr = ed.top_addr;
      break;
    case KEY_END:
      ed.cursor_addr = ed.top_addr + 304;
      break;
    case KEY_F1:
      help();
      break;
    case KEY_F2:
      ed.decimal = (int16_t)!ed.decimal;
      ed.status_redraw = 1;
      rewrite_addrs();
      break;
    case KEY_F3: cmd_setaddr(); break;
    case KEY_F4: cmd_search(); break;
    case KEY_F5: loadkey(); break;
    case KEY_F6: cmd_fill(); break;
    case KEY_F7: cmd_insert(); break;
    case KEY_F8: cmd_delete(); break;
    case KEY_F9: cmd_chksum(); break;
    case KEY_F10:
    case 3:
    case KEY_CTRL_2:
      quitmenu();
      break;
    default:
      typed(k);
      break;
  }
}

void dispatch(int k) {
  switch (k) {
    case KEY_ALT_U:
    case KEY_ALT_BS:
      cmd_undo();
      return;
    case KEY_ALT_R:
      cmd_redo();
      return;
    default:
      break;
  }
  const int refusals = store.refusals;
  jrn_begin(JRN_CMD);
  typedkey = 0;
  act(k);
  jrn_end();
  jrn_sync();
  rec_endkey(typedkey, store.modified);
  // A refusal keeps the message line: the note goes to the prompt line then.
  if (jrn_dropped()) {
    if (store.refusals != refusals) prompt("oldest undo steps dropped");
    else message(MSG_INFO, "oldest undo steps dropped");
  }
}

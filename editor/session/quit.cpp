// F10: the exit dialog (Exit, Save, Return-to-editing) and its Save.
#include <cstdio>

#include "editor/buffer/reclog.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/form.h"
#include "editor/session/cmd_save.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/session/session.h"
#include "winkit/winkit.h"

namespace {

enum { QUIT_EXIT = 0, QUIT_SAVE = 1, QUIT_RETURN = 2 };

const char QUIT_HELP[] =
    "Exit - quit regardless of whether buffer is modified or not\r\n"
    "Save - save data and return to this menu\r\n"
    "Return-to-editing - return to editing current buffer";

// Leaves the program: files closed, checkpoint deleted, screen handed back.
[[noreturn]] void leave() {
  rec_end();
  delckp();
  freedat();
  scr_clear();
  scr_setmode(scr.mode);
  ed.cur_row = 23;
  ed.cur_col = 0;
  scr_setcur(23, 0);
  ed.editing = 0;
  kit_exit(0);
}

// Runs the dialog once; the button chosen, or -1 when the form was quit.
int askquit() {
  static char caption[80];
  std::snprintf(caption, sizeof caption, "Buffer is %smodified (Exit, Save, Return-to-editing)",
                store.modified ? "" : "un");
  int sel = store.modified ? QUIT_SAVE : QUIT_EXIT;
  int16_t i = makemenu(caption, nullptr, QUIT_HELP, (uint16_t)(ITEM_BUTTONS | (3 << 4) | sel), nullptr);
  if (i < 0) return -1;
  if (dspmenu(1, 56, 0) == FORM_QUIT) return -1;
  return item_sel(i);
}

}  // namespace

void quitsave() {
  message(MSG_INFO, "Condensing in-memory edit structure, please standby ...");
  packdat();
  message(MSG_INFO, " ");
  // A file that the recovery record loaded is kept before a save replaces it.
  rec_presave(ed.filename.c_str());
  if (save_cmd() == -1) {
    message(MSG_ERROR, "error(s) occurred during save operation");
  } else {
    prompt("file saved.      ");
    // The dialog that comes back keeps it on the prompt line in place of its
    // help hint; the message line keeps the save's own report (the backup).
    form.note = "file saved.      ";
    store.modified = 0;
  }
  ed.status_redraw = 1;
}

void quitmenu() {
  for (;;) {
    statusline();
    int choice = askquit();
    if (choice == QUIT_EXIT) leave();
    if (choice == QUIT_SAVE) {
      quitsave();
      continue;
    }
    return;
  }
}

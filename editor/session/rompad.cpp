// ROMPAD's start-up and key loop.
#include <csignal>
#include <cstdio>

#include "editor/buffer/journal.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/session/batch.h"
#include "editor/session/commands.h"
#include "editor/session/cmd_load.h"
#include "editor/transfer/reader.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/session/session.h"
#include "editor/forms/form.h"
#include "editor/forms/formvals.h"
#include "winkit/winkit.h"

enum { ED_WINRESERVE = 12 * 1024 };

void scrinit() {
  view_sink();
  int mode = 0, cols = 0, page = 0;
  ed.colour = scr_getmode(&mode, &cols, &page) > 0;
  // The mode found at start is saved before scr_setmode replaces it, because the exit dialog hands
  // the screen back in that mode.
  scr.mode = mode;
  scr.page = page;
  scr_setmode(ed.colour ? 3 : 7);
  scr_clear();
  cursor(0);
  cursor(1);
  sys_detect();
  const scr_adapter_record& a = scr_adapters;
  ed.cga_only = a.monochrome == -2 && a.colour_graphics != -2 && a.ega == -2 && a.other == -2;
  message(MSG_INFO, ROMPAD_SIGNON);
}

void keypass() {
  cursor(0);
  refresh();
  statusline();
  cursor(1);
  rec_idle();
  int k = kbd_getkey();
  clear_msgs();
  dispatch(k);
}

// The flag is tested only between keys. The load key may clear it for a while but sets it again
// before returning, and Exit ends the process without coming back here.
void keyloop() {
  while (ed.editing) keypass();
}

int rompad_main(int argc, char** argv) {
  // A pipe whose reader has gone fails the write (EPIPE), so a save into it
  // fails as any failed write does, old file and terminal put back, instead
  // of ending ROMPAD on the spot.
  signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit (ulimit -f) fails (EFBIG) instead of
  // ending ROMPAD: the save fails and leaves the old file as it was.
  signal(SIGXFSZ, SIG_IGN);
  // Options choose batch mode, which never touches the terminal.
  if (batch_wanted(argc, argv)) {
    mem_setreserve(0);
    kit_exit(batch_main(argc, argv));
  }
  // The windows the exit dialog and its Save need (the dialog, the save
  // form over it, a help window over that) are kept from the start, so they
  // open however full the buffer has made memory.
  mem_setreserve(ED_WINRESERVE);
  scrinit();
  initdat();
  // A session that ended abnormally is offered first; recovered, it takes
  // the place of the file named on the command line.
  const int recovered = rescue_offer();
  if (!recovered) {
    rec_enable(1);
    if (argc > 1) {
      ed.filename = argv[1];
      if (load_cmd() == -1) prompt("No file loaded.");
    }
    rec_endkey(0, store.modified);
    // The history starts from the buffer as the start-up load left it.
    jrn_enable(1);
  }
  ed.editing = 1;
  cursor(0);
  drawpage();
  pfkeys(ED_PFKEYS);
  cursor(1);
  keyloop();
  kit_exit(0);
}

void session_reset() {
  rec_end();  // the record of a session run before in this process goes
  closein();
  store_reset();
  edstate_reset();
  scrstate_reset();
  fcarry_reset();
  form_reset();
  cmd_reset();
  rd_reset();
}

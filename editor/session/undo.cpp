// Alt-U (or Alt-Backspace) and Alt-R: undo and redo of the buffer's changes,
// one step at a time, with the cursor put on the change.
#include <string>

#include "editor/buffer/journal.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/store.h"
#include "editor/session/commands.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"

namespace {

void moved(int redo, int r, const jrn_where& w) {
  if (r == JRN_NONE) {
    message(MSG_INFO, redo ? "Nothing to redo." : "Nothing to undo.");
    return;
  }
  if (r == JRN_NOMEM) {
    message(MSG_ERROR, redo ? "Not enough memory to redo." : "Not enough memory to undo.");
    return;
  }
  const int32_t a = w.whole ? buf_begin() : w.addr;
  ed.cursor_addr = a;
  ed.nibble = 0;
  if (a < ed.top_addr || a >= ed.top_addr + SCR_PAGE_BYTES) ed.top_addr = a >= 16 ? a - 16 : 0;
  ed.status_redraw = 1;
  cursor(0);
  drawpage();
  cursor(1);
}

}  // namespace

int undo_step(int redo, jrn_where* w) {
  const int r = redo ? jrn_redo(w) : jrn_undo(w);
  if (r != 0) return r;
  // A load's step keeps the name of the file the other side had.
  if (w->note) {
    const std::string now = ed.filename;
    ed.filename = w->note;
    jrn_renote(now.c_str());
  }
  rec_undo(redo, store.modified);
  return 0;
}

void cmd_undo() {
  jrn_where w;
  moved(0, undo_step(0, &w), w);
}

void cmd_redo() {
  jrn_where w;
  moved(1, undo_step(1, &w), w);
}

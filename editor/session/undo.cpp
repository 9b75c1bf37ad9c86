// Alt-U (or Alt-Backspace) and Alt-R: undo and redo of the buffer's changes,
// one step at a time, with the cursor put on the change.
#include <string>

#include "editor/buffer/journal.h"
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
  // A load's step keeps the name of the file the other side had.
  if (w.note) {
    const std::string now = ed.filename;
    ed.filename = w.note;
    jrn_renote(now.c_str());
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

void cmd_undo() {
  jrn_where w;
  moved(0, jrn_undo(&w), w);
}

void cmd_redo() {
  jrn_where w;
  moved(1, jrn_redo(&w), w);
}

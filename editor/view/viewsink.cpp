// The engine's sink in the editor: the message line, the console for the
// reader's reports, the keyboard to stop a load, the status line redraw.
#include <cstdio>

#include "editor/view/console.h"
#include "editor/view/report.h"
#include "winkit/winkit.h"

namespace {

enum { VS_TONE_HZ = 222, VS_TONE_TICKS = 2 };

int keywaiting() {
  int a = 0, s = 0;
  return kbd_ready(&a, &s);
}

void badline(const char* what, const char* line, long) {
  con_puts(what);
  con_puts("\n");
  con_puts(line);
  con_puts("\n");
  snd_tone(VS_TONE_HZ, VS_TONE_TICKS);
}

int readend(int errors) {
  int code = 0;
  if (errors) {
    con_puts("Errors occurred while loading, press any key to continue");
    if (keywaiting()) kbd_read(&code);
    kbd_read(&code);
    scr_clear();
  }
  if (!keywaiting()) return 0;
  msgline(MSG_ERROR, "Load aborted!");
  kbd_read(&code);
  return 1;
}

void modified() { ed.status_redraw = 1; }

}  // namespace

void view_sink() {
  snk = sink{};
  snk.message = msgline;
  snk.badline = badline;
  snk.stop = keywaiting;
  snk.readend = readend;
  snk.modified = modified;
}

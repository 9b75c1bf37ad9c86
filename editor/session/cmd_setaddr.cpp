// F3: set the address at the top left of the page.
#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/session/cmd_common.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"

void cmd_setaddr() {
  num_values v;
  v.address = ed.top_addr;
  v.count = 1;
  v.byte_val = 0xFF;
  char cap[48], text[CMD_FIELD];
  wrlong(text, sizeof text, ed.decimal, v.address);
  form.num = &v;
  makemenu(radixcap(cap, sizeof cap, "Set address (in %s):  ", radixname()), text,
           "Address at which data starts displaying; it's the upper leftmost address on the "
           "normal edit screen.",
           ITEM_TEXT, chkaddr, sizeof text);
  if (dspmenu(1, 38, 0) == FORM_ACCEPT) {
    ed.cursor_addr = v.address;
    ed.top_addr = v.address > SCR_TOP_MAX ? SCR_TOP_MAX : v.address;
    ed.status_redraw = 1;
  }
}

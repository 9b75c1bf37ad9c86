// State and helpers of the editing commands.
#include "editor/session/cmd_common.h"

#include <cstdarg>
#include <cstdio>

#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"

// Holds the state the editing commands share, words their prompts by the radix in ed.decimal and
// redraws what an edit touched. changedat hands the rest of the page to drawspan, which clips it
// and draws.
cmdstate cmd;

void cmd_reset() { cmd = cmdstate{}; }

const char* radixname() { return ed.decimal ? "decimal" : "hex"; }

void radixmsg() {
  message(MSG_INFO, ed.decimal ? "Current display/input radix is 10, please input numbers in Decimal"
                               : "Current display/input radix is 16, please input numbers in Hex");
}

const char* radixcap(char* buf, int size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, (size_t)size, fmt, ap);
  va_end(ap);
  return buf;
}

void drawspan(int64_t lo, int64_t hi) {
  int64_t top = ed.top_addr, end = top + SCR_PAGE_BYTES;
  if (lo < top) lo = top;
  if (hi > end) hi = end;
  // A span wholly off the page ends up empty after the clipping.
  if (lo >= hi) return;
  cursor(0);
  if (lo == top && hi == end)
    drawpage();
  else
    draw((int32_t)lo, (int16_t)(hi - lo));
  cursor(1);
}

void changedat(int32_t addr) {
  setmod();
  ed.status_redraw = 1;
  if (addr > ed.top_addr + SCR_PAGE_BYTES) return;
  // A change above the page shifts what the page shows, so the redraw then starts at its top.
  drawspan(addr > ed.top_addr ? addr : ed.top_addr, (int64_t)ed.top_addr + SCR_PAGE_BYTES);
}

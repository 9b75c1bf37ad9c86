// F4: search the buffer for a string of bytes, from an address on.
#include <cstdio>
#include <cstring>

#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/session/cmd_common.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"

namespace {

enum { SEARCH_WINDOW = 4096 };

// The first place of the search bytes in the window, or -1.
int findin(const uint8_t* win, int got, const uint8_t* pat, int n) {
  if (got < n) return -1;
  const void* at = memmem(win, (size_t)got, pat, (size_t)n);
  return at ? (int)((const uint8_t*)at - win) : -1;
}

}  // namespace

// Windows of 4096 bytes overlap by the string's length so that a match
// across a window's end is found; the walk ends where the buffer does.
int32_t bufsearch(int32_t a, const uint8_t* pat, int n) {
  static uint8_t win[SEARCH_WINDOW];
  int64_t at = a, limit = (int64_t)buf_size() - n + 1;
  while (at <= limit) {
    int16_t got = fillbuf((int32_t)at, win, SEARCH_WINDOW);
    if (got <= 0) break;
    int i = findin(win, got, pat, n);
    if (i >= 0) return (int32_t)(at + i);
    if (got > n && at + got < limit)
      at += got - n;
    else
      at += got;
  }
  return -1;
}

void cmd_search() {
  num_values v;
  v.count = 1;
  v.byte_val = 0xFF;
  int32_t from = ed.cursor_addr;
  if (from == cmd.last_found && cmd.search_text[0] && from < FV_TOP) from++;
  v.address = from;
  search_values s;
  form.num = &v;
  form.search = &s;
  char cap[48], text[CMD_FIELD];
  wrlong(text, sizeof text, ed.decimal, from);
  makemenu(radixcap(cap, sizeof cap, "Start search at (%s) address:  ", radixname()), text,
           "Address at which search will start (inclusive)", ITEM_TEXT, chkaddr, sizeof text);
  makemenu("String to search for:  ", cmd.search_text,
           "This can be a Hex or ASCII string; prefix an ASCII string with a ' (single character "
           "quote).   Examples:\r\nString to search for:  4B656C70\r\nString to search for:  'Kelp",
           ITEM_TEXT, chkstring, sizeof cmd.search_text);
  int16_t r = dspmenu(2, 46, 1);
  const int n = s.count;
  if (r != FORM_ACCEPT || n < 1) return;
  clear_msgs();
  char line[CMD_FIELD + 32];
  std::snprintf(line, sizeof line, "Searching for '%s'...", cmd.search_text);
  prompt(line);
  int32_t hit = bufsearch(v.address, s.search_bytes, n);
  if (hit < 0) {
    prompt("String not found (stopped at EOF)");
    return;
  }
  clear_msgs();
  ed.cursor_addr = cmd.last_found = hit;
  if (hit < ed.top_addr || hit > ed.top_addr + SCR_PAGE_BYTES) {
    int32_t top = hit - 16 < 0 ? 0 : hit - 16;
    ed.top_addr = top > SCR_TOP_MAX ? SCR_TOP_MAX : top;
  }
}

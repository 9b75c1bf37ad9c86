// F6, F7, F8: fill, insert and delete runs of bytes.
#include "editor/buffer/reclog.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/session/cmd_common.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"

namespace {

const char* const COUNT_HELP_HEX = "Valid input range for this number is (1 - 0xFFFF)";
const char* const COUNT_HELP_DEC = "Valid input range for this number is (1 - 65535)";
const char* const BYTE_HELP_HEX = "Valid input range for this byte is (0 - 0xFF)";
const char* const BYTE_HELP_DEC = "Valid input range for this byte is (0 - 255)";

// The command owns these buffers, so the pointers given to makemenu stay good while dspmenu runs
// the form.
struct fields {
  char addr_cap[48], count_cap[48], byte_cap[48];
  char addr[CMD_FIELD], count[CMD_FIELD], byte[CMD_FIELD];
};

// Presets the values v, shows the radix hint and builds the address and
// count items (and the byte item when byte_fmt is given); runs the form.
int16_t runform(fields& f, num_values& v, int16_t span, int16_t width, const char* addr_fmt,
                const char* addr_help, const char* count_fmt, const char* byte_fmt) {
  v.address = ed.cursor_addr;
  v.count = 1;
  v.byte_val = 0xFF;
  v.span = span;
  radixmsg();
  wrlong(f.addr, sizeof f.addr, ed.decimal, v.address);
  wrword(f.count, sizeof f.count, ed.decimal, v.count);
  wrword(f.byte, sizeof f.byte, ed.decimal, v.byte_val);
  form.num = &v;
  makemenu(radixcap(f.addr_cap, sizeof f.addr_cap, addr_fmt, radixname()), f.addr, addr_help,
           ITEM_TEXT, chkaddr, sizeof f.addr);
  makemenu(radixcap(f.count_cap, sizeof f.count_cap, count_fmt, radixname()), f.count,
           ed.decimal ? COUNT_HELP_DEC : COUNT_HELP_HEX, ITEM_TEXT, chkcount, sizeof f.count);
  if (byte_fmt)
    makemenu(radixcap(f.byte_cap, sizeof f.byte_cap, byte_fmt, radixname()), f.byte,
             ed.decimal ? BYTE_HELP_DEC : BYTE_HELP_HEX, ITEM_TEXT, chkbyte, sizeof f.byte);
  return dspmenu(byte_fmt ? 3 : 2, width, 1);
}

void toolong() {
  message(MSG_ERROR, ed.decimal ? "Failed to recognize input as a valid number (1 - 65535)"
                                : "Failed to recognize input as a valid number (1 - 0xFFFF)");
}

}  // namespace

void cmd_fill() {
  fields f;
  num_values v;
  int16_t r = runform(f, v, FV_SPAN_FILL, 45, "Fill at (%s) address:  ",
                      "Address at which filling will start (inclusive)",
                      "Number (in %s) of bytes to fill:  ", "Byte (in %s) to fill with:  ");
  const uint16_t n = v.count;
  if (r != FORM_ACCEPT || n < 1) return;
  int32_t a = v.address;
  prompt("filling area...");
  const int done = buf_fill(a, n, v.byte_val);
  if (done == -1) toolong();
  if (done != STORE_REFUSED) rec_cmd(REC_FILL, a, n, v.byte_val);
  ed.status_redraw = 1;
  // A refusal (no memory even after a spill) keeps its message on the line.
  if (done != STORE_REFUSED) clear_msgs();
  else prompt("");
  drawspan(a, (int64_t)a + n);
}

void cmd_insert() {
  fields f;
  num_values v;
  int16_t r = runform(f, v, FV_SPAN_INSERT, 47, "Insert at (%s) address:  ",
                      "Address at which inserting will start (inclusive)",
                      "Number (in %s) of bytes to insert:  ", "Byte (in %s) to insert with:  ");
  const uint16_t n = v.count;
  if (r != FORM_ACCEPT || n < 1) return;
  const int done = buf_insert(v.address, n, v.byte_val);
  if (done != 0) {
    // A refusal has said so already.
    if (done == -1) toolong();
    return;
  }
  rec_cmd(REC_INSERT, v.address, n, v.byte_val);
  changedat(v.address);
}

void cmd_delete() {
  fields f;
  num_values v;
  int16_t r = runform(f, v, FV_SPAN_NONE, 47, "Delete at (%s) address:  ",
                      "Address at which deletion will start (inclusive)",
                      "Number (in %s) of bytes to delete:  ", nullptr);
  const uint16_t n = v.count;
  if (r != FORM_ACCEPT || n < 1) return;
  const int done = buf_delete(v.address, n);
  if (done == -1) prompt("Past end-of-file; nothing to delete.");
  if (done != 0) return;
  rec_cmd(REC_DELETE, v.address, n, 0);
  changedat(v.address);
}

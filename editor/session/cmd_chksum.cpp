// F9: the 8-bit checksum of a range, shown, stored beside the range or
// forced by changing one byte inside it. Always in hexadecimal.
#include <cstdio>

#include "editor/buffer/reclog.h"
#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/forms/values.h"
#include "editor/session/cmd_common.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"

namespace {

// The form's captions 6 to 10 point at its label texts: the record outlives
// the form.
sum_values sm;

// Stores the checksum, or the byte that forces it, at v.address.
void storesum(const num_values& v) {
  const int32_t a = v.address;
  if (!sum_store(a, sm.range_lo, sm.range_hi, (uint8_t)v.byte_val, &cmd.sum)) return;
  posdat(a);
  rec_cmd(REC_SUM, a, 0, getdat());
  // A byte stored below the data moves Begin, which putdat does not report
  // on a buffer that is modified already.
  ed.status_redraw = 1;
  drawspan(a, (int64_t)a + 1);
}

}  // namespace

void cmd_chksum() {
  int16_t dec = ed.decimal;
  ed.decimal = 0;
  num_values v;
  v.address = ed.cursor_addr;
  v.count = 1;
  v.byte_val = 0xFF;
  sm = sum_values{};
  sm.range_lo = 0;
  int32_t end = buf_size();
  sm.range_hi = end > 0 ? end - 1 : 0;
  cmd.sum = 0;
  message(MSG_INFO, "For checksum, radix is always 16; please input numbers in Hex");

  char range[CMD_FIELD], force[CMD_FIELD], at[CMD_FIELD], rangelabel[48];
  wrrange(range, sizeof range, 0, sm.range_lo, sm.range_hi);
  wrword(force, sizeof force, 0, v.byte_val);
  std::snprintf(at, sizeof at, "none");
  std::snprintf(rangelabel, sizeof rangelabel, "Current range:     %lX,%lX",
                (unsigned long)(uint32_t)sm.range_lo, (unsigned long)(uint32_t)sm.range_hi);
  form.num = &v;
  form.sum = &sm;
  makemenu("Checksum range - give as NUM,NUM:  ", range,
           "Range is used to determine which of the buffer data to include in the checksum",
           ITEM_TEXT, chkrange, sizeof range);
  sm.force_item = makemenu("If stored within buffer, force checksum to:  ", force,
                           "Valid input range for this byte is (0 - 0xFF)", ITEM_TEXT, chkbyte,
                           sizeof force);
  sm.sumaddr_item = makemenu("Buffer address to store checksum at (not required):  ", at,
                             "This is the location at which the checksum result will be stored; "
                             "if this location is within the checksum range, the checksum will "
                             "be adjusted accordingly",
                             ITEM_TEXT, chksumaddr, sizeof at);
  makemenu("Show me checksum before changing buffer (Yes, No)", nullptr,
           "This is field allows you to see the result of the latest checksum, before it "
           "actually changes the buffer",
           ITEM_BUTTONS | 0x21, showsum);
  makemenu("---------------------------------------------------------------", nullptr, nullptr,
           ITEM_LABEL, nullptr);
  makemenu("Current checksum:  none", nullptr, nullptr, ITEM_LABEL, nullptr);
  makemenu(rangelabel, nullptr, nullptr, ITEM_LABEL, nullptr);
  makemenu("Force sum to:      FF", nullptr, nullptr, ITEM_LABEL, nullptr);
  makemenu("Sum location:      none", nullptr, nullptr, ITEM_LABEL, nullptr);
  makemenu(" ", nullptr, nullptr, ITEM_LABEL, nullptr);

  if (dspmenu(10, 64, 1) == FORM_ACCEPT && at[0] != 'n' && at[0] != 'N' && v.address >= 0)
    storesum(v);
  ed.decimal = dec;
}

// The save command: the save form, then save_file.
#include "editor/session/cmd_save.h"

#include <cstdio>
#include <cstring>

#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/forms/formvals.h"
#include "editor/session/cmd_common.h"
#include "editor/forms/values.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/view/status.h"
#include "editor/transfer/save.h"
#include "editor/transfer/writer.h"
#include "winkit/winkit.h"

namespace {

enum { SV_NAMEBUF = 4096, SV_NUMBUF = 64 };

const char SV_NAME[] = "Output file name:  ";
const char SV_NAME_HELP[] =
    "This will be the name of the output file; output type RAM does not take a file name.";
const char SV_TYPE[] = "Output type (RAM, binary, Intel, Motorola, Tek, Straight)";
const char SV_TYPE_HELP[] =
    "RAM - write buffer to PC's memory.  All other choices write the buffer data to a file "
    "with the appropriate format.";
const char SV_OFFSET[] = "Offset to subtract from buffer address:  ";
const char SV_OFFSET_HELP[] =
    "Buffer address - Offset = Output address.  Example:\r\n(buffer addr: 0xFE) - (offset: "
    "0xFE) = (output addr: 0x0)";
const char SV_RANGE[] = "Output range - give as NUM,NUM:  ";
const char SV_RANGE_HELP[] =
    "Range:  range of the buffer (data) addresses to use for output.  Example:\r\nIf range "
    "is (0x00,0xFF), then a data byte from buffer address 0x100 would not be used";
const char SV_POS[] = "Write from buffer positions (All, 1/2, 2/2, 1/4, 2/4, 3/4, 4/4)";
const char SV_POS_HELP[] =
    "'All' writes data from consecutive buffer addresses; the other selections are for "
    "manipulating data split between multiple PROMs.  For example, 3/4 means write the data "
    "from the 3rd of every 4 buffer addresses, while 1/2 means write the data from the 1st "
    "of every 2 (ie. the EVEN) buffer addresses.  Remember, addresses start at 0.";
const char SV_FF[] = "Write non-significant FF data to file (Yes, No)";
const char SV_FF_HELP[] =
    "This determines whether or not gaps in the data range get written to the output file.  "
    "Gaps are blank portions of the buffer filled with FF (and not put in by you).";

struct savebufs {
  char name[SV_NAMEBUF];
  char offset[SV_NUMBUF];
  char range[SV_NUMBUF];
};
savebufs sb;

// The save form over o, preset as the form starts.
int16_t runform(xfer_opts& o) {
  memset(&sb, 0, sizeof sb);
  snprintf(sb.name, sizeof sb.name, "%s", ed.filename.c_str());
  o.io_type = ed.filename.empty() ? static_cast<int16_t>(FV_IO_RAM) : fcarry.io_type;
  o.offset = 0;
  val_saverange(o.io_type, &o.range_lo, &o.range_hi);
  o.positions = POS_ALL;
  o.write_ff = 0;
  wrlong(sb.offset, sizeof sb.offset, ed.decimal, o.offset);
  wrrange(sb.range, sizeof sb.range, ed.decimal, o.range_lo, o.range_hi);
  form.xfer = &o;
  makemenu(SV_NAME, sb.name, SV_NAME_HELP, ITEM_TEXT, outfile, sizeof sb.name);
  makemenu(SV_TYPE, nullptr, SV_TYPE_HELP, static_cast<uint16_t>(ITEM_BUTTONS | 0x60 | o.io_type),
           outtype);
  makemenu(SV_OFFSET, sb.offset, SV_OFFSET_HELP, ITEM_TEXT, outoffset, sizeof sb.offset);
  makemenu(SV_RANGE, sb.range, SV_RANGE_HELP, ITEM_TEXT, outrange, sizeof sb.range);
  makemenu(SV_POS, nullptr, SV_POS_HELP, ITEM_BUTTONS | 0x70, setpos);
  if (hextype(o.io_type))
    form.ff_item = makemenu(SV_FF, nullptr, SV_FF_HELP, ITEM_BUTTONS | 0x21, setff);
  else
    form.ff_item = makemenu(" ", nullptr, SV_FF_HELP, ITEM_LABEL, nullptr);
  radixmsg();
  // A long file name runs on into more rows: the window grows to show them all.
  int16_t r = dspmenu(fitrows(6, 64, 1, SV_NAME, sb.name), 64, 1);
  fcarry.io_type = o.io_type;   // the next save starts with it, quit or not
  return r;
}

}  // namespace

namespace {

// "saving file..." on the prompt line while the writer works.
void savingtext(int on) {
  static statustext st;
  if (on)
    st = status_show("saving file...");
  else
    status_done(st);
}

}  // namespace

int save_cmd() {
  xfer_opts o;
  if (runform(o) == FORM_QUIT) return -1;
  if (o.io_type != FV_IO_RAM && ed.filename.empty()) return -1;
  ed.status_redraw = 1;
  statusline();
  return save_file(o, ed.filename, savingtext);
}

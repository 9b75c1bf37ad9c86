// The load command: the discard question, the load form, then the reader.
#include "editor/session/cmd_load.h"

#include <cstdio>
#include <cstring>

#include "editor/buffer/journal.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/forms/formvals.h"
#include "editor/session/cmd_common.h"
#include "editor/transfer/instream.h"
#include "editor/transfer/ramimage.h"
#include "editor/transfer/reader.h"
#include "editor/transfer/xfer.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/view/status.h"

namespace {

enum { LD_NAMEBUF = 512, LD_NUMBUF = 64 };
enum { LD_ABORT = 0, LD_YES = 1, LD_NO = 2 };

const char LD_DISCARD[] = "Discard current buffer before loading?  (Abort, Yes, No)";
const char LD_DISCARD_HELP[] =
    "Abort - will just return you to editing\r\nYes - causes the buffer to be flushed\r\n"
    "No - causes the buffer to be overlaid";
const char LD_NAME[] = "Input file name:  ";
const char LD_NAME_HELP[] =
    "This is the name of the input file, which should already exist.  Input type RAM does "
    "not take a file name.";
const char LD_TYPE[] = "Input type (RAM, binary, Intel, Motorola, Tek, Straight)";
const char LD_TYPE_HELP[] =
    "RAM - fill buffer with data from PC's memory\r\nBinary - load an arbitrary file\r\n"
    "Intel, Motorola, Tek, and Straight are the supported hex file formats";
const char LD_OFFSET[] = "Offset into buffer:  ";
const char LD_OFFSET_HELP[] =
    "Offset + Incoming address = Buffer address.  Example:\r\n(offset: -F0000) + (addr: "
    "F0000) = (buffer addr: 0)\r\nWith input type RAM, offset -F0000, range F0000,FFFFF, and "
    "loadtype All, the PC's BIOS will be read into the buffer at address 0";
const char LD_RANGE[] = "Input range - give as NUM,NUM:  ";
const char LD_RANGE_HELP[] =
    "Range:  range of the incoming (data) addresses to accept into the buffer.  Example:\r\n"
    "If range is (0x00,0xFF), then an incoming (data) address of 0x100 would not be accepted";
const char LD_POS[] = "Load into buffer positions (All, 1/2, 2/2, 1/4, 2/4, 3/4, 4/4)";
const char LD_POS_HELP[] =
    "'All' loads data into consecutive buffer addresses; the other selections are for "
    "manipulating data split between multiple PROMs.  For example, 3/4 means load the data "
    "into the 3rd of every 4 buffer addresses, while 1/2 means load the data into the 1st of "
    "every 2 (ie. the EVEN) buffer addresses.  Remember, addresses start at 0.";

struct loadbufs {
  char name[LD_NAMEBUF];
  char offset[LD_NUMBUF];
  char range[LD_NUMBUF];
};
loadbufs lb;

// The discard question: -1 to stop, else LD_YES or LD_NO.
int discard() {
  makemenu(LD_DISCARD, nullptr, LD_DISCARD_HELP, ITEM_BUTTONS | 0x32, nullptr);
  int16_t i = static_cast<int16_t>(form.nmenu - 1);
  if (dspmenu(1, 60, 0) == FORM_QUIT) return -1;
  int sel = item_sel(i);
  return sel == LD_ABORT ? -1 : sel;
}

// The load form over o, preset as the form starts.
int16_t runform(xfer_opts& o) {
  memset(&lb, 0, sizeof lb);
  snprintf(lb.name, sizeof lb.name, "%s", ed.filename.c_str());
  o.io_type = guesstype();
  o.offset = fcarry.last_offset;
  o.range_lo = 0;
  o.range_hi = o.io_type == FV_IO_RAM ? FV_RAMTOP : FV_TOP;
  o.positions = POS_ALL;
  wrlong(lb.offset, sizeof lb.offset, ed.decimal, o.offset);
  wrrange(lb.range, sizeof lb.range, ed.decimal, o.range_lo, o.range_hi);
  form.xfer = &o;
  makemenu(LD_NAME, lb.name, LD_NAME_HELP, ITEM_TEXT, chkfile, sizeof lb.name);
  makemenu(LD_TYPE, nullptr, LD_TYPE_HELP, static_cast<uint16_t>(ITEM_BUTTONS | 0x60 | o.io_type),
           intype);
  makemenu(LD_OFFSET, lb.offset, LD_OFFSET_HELP, ITEM_TEXT, inoffset, sizeof lb.offset);
  makemenu(LD_RANGE, lb.range, LD_RANGE_HELP, ITEM_TEXT, inrange, sizeof lb.range);
  makemenu(LD_POS, nullptr, LD_POS_HELP, ITEM_BUTTONS | 0x70, setpos);
  radixmsg();
  // A long file name runs on into more rows: the window grows to show them all.
  return dspmenu(fitrows(5, 63, 1, LD_NAME, lb.name), 63, 1);
}

// Opens the input and reads it; 0, or -1 when the file cannot be opened.
int readinput(const xfer_opts& o) {
  if (o.io_type != FV_IO_RAM) {
    closein();
    if (in_open(ed.filename.c_str(), o.io_type != FV_IO_BINARY) != 0) {
      char text[LD_NAMEBUF + 32];
      snprintf(text, sizeof text, "Unable to open '%s'", ed.filename.c_str());
      message(MSG_ERROR, text);
      return -1;
    }
  }
  char text[80];
  snprintf(text, sizeof text, "%s (press ESC to abort)",
           o.io_type == FV_IO_RAM ? "Loading data from memory..." : "Loading file...");
  statustext st = status_show(text);
  store.loading = 1;
  rec_runlimit(-1);
  tran2bin(o);
  store.loading = 0;
  // The recovery record: the load's settings and the file it read.
  rec_event e;
  e.merge = ed.editing;
  e.io_type = o.io_type;
  e.positions = o.positions;
  e.offset = o.offset;
  e.range_lo = o.range_lo;
  e.range_hi = o.range_hi;
  e.name = ed.filename;
  if (o.io_type == FV_IO_RAM) rec_load(e, ram_path(), -1);
  else rec_load(e, ed.filename.c_str(), in.f ? fileno(in.f) : -1);
  status_done(st);
  clear_msgs();
  return 0;
}

}  // namespace

int tran2bin(const xfer_opts& o) {
  xfer_opts m = o;
  m.merge = static_cast<int16_t>(ed.editing);
  return rd_read(m);
}

void discardbuf() {
  rec_discard();
  closein();
  if (jrn_cut(0, buf_size()) == 0) {
    jrn_done();
  } else {
    delckp();
    freedat();
    initdat();
  }
  ed.filename.clear();
}

int load_cmd() {
  int result = -1;
  xfer_opts o;   // the form's values; their defaults when it does not run
  int answer = LD_YES;
  if (ed.editing) answer = discard();
  if (answer > 0) {
    if (ed.editing) {
      closein();
      if (answer == LD_YES) {
        discardbuf();
        ed.editing = 0;
      }
      ed.cursor_addr = ed.top_addr = 0;
      ed.status_redraw = 1;
      drawpage();
      statusline();
    }
    if (runform(o) != FORM_QUIT) result = readinput(o);
  }
  if (!ed.editing && o.offset == 0 && o.range_lo == 0 && o.range_hi == FV_TOP &&
      o.positions == POS_ALL)
    store.modified = 0;
  if (result < 0) {
    // Nothing loaded: the type stays the last load's or save's.
    fcarry.last_offset = 0;
  } else {
    fcarry.io_type = o.io_type;
    ed.top_addr = ed.cursor_addr = buf_begin();
  }
  return result;
}

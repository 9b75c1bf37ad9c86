// The save command: the save form, the backup, and tran2hex, the walk over
// the segment list that hands the buffer piece by piece to the writer.
#include "editor/transfer/save.h"

#include <cstdio>
#include <cstring>

#include "editor/buffer/store.h"
#include "editor/forms/checks.h"
#include "editor/forms/form.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "editor/transfer/backup.h"
#include "editor/transfer/status.h"
#include "editor/transfer/writer.h"
#include "winkit/winkit.h"

namespace {

// Asks for the save settings in a form, then writes the buffer out. The form leaves its answers in
// fv and ed.filename; save_cmd turns fv into the options for save_file, which brackets the walk
// with a backup and with opening and closing the writer. The walk and the writer share wr: a
// piece's bytes go in wr.work, its length in wr.out_count, and hexflush writes it at wr.out_addr.
// The writer must therefore be open before tran2hex runs.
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

// Text behind the form's input fields; the form gets pointers into it, and runform clears and
// refills it each time.
struct savebufs {
  char name[SV_NAMEBUF];
  char offset[SV_NUMBUF];
  char range[SV_NUMBUF];
};
savebufs sb;

// Straight hex is not counted: its digits carry no addresses, so leaving out a gap would shift the
// bytes after it.
bool hextype(int t) { return t == FV_IO_INTEL || t == FV_IO_MOTOROLA || t == FV_IO_TEK; }

int16_t runform() {
  memset(&sb, 0, sizeof sb);
  snprintf(sb.name, sizeof sb.name, "%s", ed.filename.c_str());
  // Without a file name only RAM output can be carried out, so the form starts on it.
  if (ed.filename.empty()) fv.io_type = FV_IO_RAM;
  fv.offset = 0;
  fv.range_lo = buf_begin();
  int32_t hi = buf_size() - 1;
  // A buffer of 0 or 1 bytes gives hi below 1, and the range then runs up to FV_TOP.
  fv.range_hi = hi < 1 ? FV_TOP : hi;
  if (fv.io_type == FV_IO_RAM && fv.range_hi > FV_RAMTOP) fv.range_hi = FV_RAMTOP;
  // The RAM limit can pull the end below the buffer's first address; starting at 0 keeps the range
  // from being reversed.
  if (fv.range_lo > fv.range_hi) fv.range_lo = 0;
  fv.positions = 1;
  fv.write_ff = 0;
  wrlong(sb.offset, sizeof sb.offset, ed.decimal, fv.offset);
  wrrange(sb.range, sizeof sb.range, ed.decimal, fv.range_lo, fv.range_hi);
  makemenu(SV_NAME, sb.name, SV_NAME_HELP, ITEM_TEXT, outfile, sizeof sb.name);
  makemenu(SV_TYPE, nullptr, SV_TYPE_HELP, static_cast<uint16_t>(ITEM_BUTTONS | 0x60 | fv.io_type),
           outtype);
  makemenu(SV_OFFSET, sb.offset, SV_OFFSET_HELP, ITEM_TEXT, outoffset, sizeof sb.offset);
  makemenu(SV_RANGE, sb.range, SV_RANGE_HELP, ITEM_TEXT, outrange, sizeof sb.range);
  makemenu(SV_POS, nullptr, SV_POS_HELP, ITEM_BUTTONS | 0x70, setpos);
  // Both branches add one item, so fv.ff_item is set for every type and the form keeps its number
  // of items.
  if (hextype(fv.io_type))
    fv.ff_item = makemenu(SV_FF, nullptr, SV_FF_HELP, ITEM_BUTTONS | 0x21, setff);
  else
    fv.ff_item = makemenu(" ", nullptr, SV_FF_HELP, ITEM_LABEL, nullptr);
  radix_note();
  // A long file name runs on into more rows: the window grows to show them all.
  return dspmenu(fitrows(6, 64, 1, SV_NAME, sb.name), 64, 1);
}

int piecesize(int type) {
  switch (type) {
    case FV_IO_INTEL:
    case FV_IO_TEK: return 16;
    case FV_IO_MOTOROLA: return 14;
    case FV_IO_STRAIGHT: return 1024;
    default: return 4096;
  }
}

}  // namespace

int tran2hex() {
  const int piece = piecesize(wr.o.io_type);
  const bool skipgaps = !wr.o.write_ff && hextype(wr.o.io_type);
  const int64_t hi = wr_bufhi(wr.o);
  posdat(0);
  // The current segment may be anywhere in the list, so the walk first goes back to its head.
  segment* s = store.cur;
  while (s && s->prev) s = s->prev;
  for (; s; s = s->next) {
    // Past the range nothing more is written.
    if (wr.out_addr > hi) break;
    // Hex records carry addresses, so a gap needs only the address moved on: 0x100 unset bytes at
    // 0x200 make the next record start at 0x300.
    if (s->kind == SEG_UNSET && skipgaps) {
      wr.out_addr += s->length;
      continue;
    }
    for (int32_t off = 0; off < s->length; off += piece) {
      // Reports about once per 64 KiB of a segment, even where the piece size does not divide it:
      // with 14-byte pieces, offset 65548 leaves 12, which is below 14.
      if ((off & 0xFFFF) < piece) report_progress(wr.out_addr - wr.o.range_lo, hi - wr.o.range_lo + 1);
      // Pieces do not cross segments: 40 bytes in pieces of 16 go out as 16, 16 and 8.
      int32_t k = s->length - off < piece ? s->length - off : piece;
      if (s->kind == SEG_MEM) {
        mem_farcopy(mem_segptr(s->block) + off, wr.work, static_cast<size_t>(k));
      } else if (s->kind == SEG_FILE) {
        int64_t pos = static_cast<int64_t>(s->filepos) + off;
        if (fil_seek(s->file, 0, &pos) != 0) message(MSG_ERROR, "tran2hex:  seek error");
        uint32_t done = 0;
        if (fil_read(s->file, wr.work, static_cast<uint32_t>(k), &done) != 0 ||
            done != static_cast<uint32_t>(k)) {
          // The piece is not written, but the bytes after it keep their addresses.
          message(MSG_ERROR, "tran2hex:  read error");
          wr.out_addr += k;
          continue;
        }
      } else {
        // Unset bytes get here when gaps are to be written or the type is not a hex record format.
        memset(wr.work, store.fill_byte, static_cast<size_t>(k));
      }
      // The address is not moved here, unlike on the two skipping paths; that is left to hexflush.
      wr.out_count = static_cast<uint16_t>(k);
      if (hexflush() < 0) return -1;
    }
  }
  return 0;
}

int save_file(const xfer_opts& o, const std::string& name, void (*writing)(int on)) {
  const bool file = o.io_type != FV_IO_RAM;
  bakstate bk;
  // The backup comes before the output is opened under the same name.
  if (file) bk = backup(name, buf_size());
  if (!hexopen_with(o, name.c_str())) {
    if (file) backup_end(bk, name, 0, 0);
    return -1;
  }
  if (writing) writing(1);
  int result = tran2hex();
  // Closing is done even after a failed walk, and a failed close fails the save.
  if (hexclose() < 0) result = -1;
  if (writing) writing(0);
  if (file) backup_end(bk, name, result == 0, 1);
  return result;
}

namespace {

// "saving file..." on the prompt line while the writer works.
void savingtext(int on) {
  // Static, because the call that ends the message needs the state kept by the call that began it.
  static statustext st;
  if (on)
    st = status_show("saving file...");
  else
    status_done(st);
}

}  // namespace

int save_cmd() {
  if (runform() == FORM_QUIT) return -1;
  // A file type without a name ends here, before any backup or output is begun.
  if (fv.io_type != FV_IO_RAM && ed.filename.empty()) return -1;
  ed.status_redraw = 1;
  statusline();
  return save_file(xfer_fromform(), ed.filename, savingtext);
}

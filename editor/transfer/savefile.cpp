// save_file and tran2hex, the walk over the segment list that hands the
// buffer piece by piece to the writer: the save without its form, for the
// save command and for batch mode.
#include <cstring>

#include "editor/buffer/sink.h"
#include "editor/buffer/store.h"
#include "editor/transfer/backup.h"
#include "editor/transfer/save.h"
#include "editor/transfer/writer.h"
#include "winkit/winkit.h"

namespace {

bool hextype(int t) { return t == FV_IO_INTEL || t == FV_IO_MOTOROLA || t == FV_IO_TEK; }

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
  segment* s = store.cur;
  while (s && s->prev) s = s->prev;
  for (; s; s = s->next) {
    // Past the range nothing more is written.
    if (wr.out_addr > hi) break;
    if (s->kind == SEG_UNSET && skipgaps) {
      wr.out_addr += s->length;
      continue;
    }
    for (int32_t off = 0; off < s->length; off += piece) {
      if ((off & 0xFFFF) < piece) report_progress(wr.out_addr - wr.o.range_lo, hi - wr.o.range_lo + 1);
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
        memset(wr.work, store.fill_byte, static_cast<size_t>(k));
      }
      wr.out_count = static_cast<uint16_t>(k);
      if (hexflush() < 0) return -1;
    }
  }
  return 0;
}

int save_file(const xfer_opts& o, const std::string& name, void (*writing)(int on)) {
  const bool file = o.io_type != FV_IO_RAM;
  bakstate bk;
  if (file) bk = backup(name, buf_size());
  if (!hexopen_with(o, name.c_str())) {
    if (file) backup_end(bk, name, 0, 0);
    return -1;
  }
  if (writing) writing(1);
  int result = tran2hex();
  if (hexclose() < 0) result = -1;
  if (writing) writing(0);
  if (file) backup_end(bk, name, result == 0, 1);
  return result;
}


// save_file and tran2hex, the walk over the segment list that hands the
// buffer piece by piece to the writer: the save without its form, for the
// save command and for batch mode.
#include <cstring>

#include "editor/buffer/runs.h"
#include "editor/buffer/sink.h"
#include "editor/buffer/store.h"
#include "editor/transfer/backup.h"
#include "editor/transfer/save.h"
#include "editor/transfer/writer.h"
#include "winkit/winkit.h"

namespace {

enum { SV_CHUNK = 1 << 16 };   // checkpoint bytes read at once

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
  static uint8_t big[SV_CHUNK];
  const int32_t chunk = SV_CHUNK - SV_CHUNK % piece;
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
    // Checkpoint file runs are read a chunk of whole pieces at a time; after
    // a chunk that cannot be read, the rest of the run piece by piece.
    int32_t have = 0, from = 0;
    bool chunked = true;
    for (int32_t off = 0; off < s->length; off += piece) {
      if ((off & 0xFFFF) < piece) report_progress(wr.out_addr - wr.o.range_lo, hi - wr.o.range_lo + 1);
      int32_t k = s->length - off < piece ? s->length - off : piece;
      if (s->kind == SEG_FILE) {
        if (chunked && off >= from + have) {
          from = off;
          have = s->length - off < chunk ? s->length - off : chunk;
          if (seg_copy(s, off, big, have) != 0) {
            have = 0;
            chunked = false;
          }
        }
        if (have > 0) {
          memcpy(wr.work, big + (off - from), static_cast<size_t>(k));
        } else {
          // A piece that cannot be read back fails the save: left out, it
          // would shift the bytes after it in a binary file and leave a
          // hole in a hex one.
          const int e = seg_copy(s, off, wr.work, k);
          if (e != 0) {
            message(MSG_ERROR, e == SEGCOPY_SEEK ? "tran2hex:  seek error" : "tran2hex:  read error");
            return -1;
          }
        }
      } else {
        seg_copy(s, off, wr.work, k);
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
  if (file) {
    bk = backup(name, buf_size());
    backup_guard(bk, name, 0);
  }
  if (!hexopen_with(o, name.c_str())) {
    backup_unguard();
    if (file) backup_end(bk, name, 0, 0);
    return -1;
  }
  if (file) backup_guard(bk, name, 1);
  if (writing) writing(1);
  int result = tran2hex();
  if (hexclose() < 0) result = -1;
  if (writing) writing(0);
  backup_unguard();
  if (file) backup_end(bk, name, result == 0, 1);
  return result;
}


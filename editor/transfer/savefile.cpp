// save_file and tran2hex, the walk over the segment list that hands the
// buffer run by run to the writer: the save without its form, for the save
// command and for batch mode.
#include <cstring>
#include <string>

#include "editor/buffer/runs.h"
#include "editor/buffer/sink.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/transfer/outfile.h"
#include "editor/transfer/save.h"
#include "editor/transfer/writer.h"
#include "winkit/winkit.h"

namespace {

enum { SV_CHUNK = 1 << 16 };   // bytes of a run taken at once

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
  static uint8_t big[SV_CHUNK];     // checkpoint bytes read at once
  static uint8_t fill[SV_CHUNK];    // unset bytes
  static int filled = -1;           // the byte fill holds
  const int32_t chunk = SV_CHUNK - SV_CHUNK % piece;
  const bool skipgaps = !wr.o.write_ff && hextype(wr.o.io_type);
  const int64_t hi = wr_bufhi(wr.o);
  runwalk rw = run_from(0);
  // Past the range nothing more is written.
  while (wr.out_addr <= hi) {
    const int kind = run_peek(&rw);
    if (kind == 0) break;
    // Each run is taken whole, a chunk of whole pieces at a time: from the
    // segment's block, from the checkpoint file, or as fill bytes. A gap
    // that is not written, or a chunk wholly below the range, only moves
    // the address on.
    const bool gap = kind == SEG_UNSET && skipgaps;
    run_next(&rw, gap ? INT32_MAX : chunk);
    if (gap || static_cast<int64_t>(wr.out_addr) + rw.len <= wr.o.range_lo) {
      wr.out_addr += rw.len;
      continue;
    }
    report_progress(wr.out_addr - wr.o.range_lo, hi - wr.o.range_lo + 1);
    const uint8_t* d = run_bytes(&rw);
    if (kind == SEG_UNSET) {
      if (filled != (store.fill_byte & 0xFF)) {
        filled = store.fill_byte & 0xFF;
        memset(fill, filled, sizeof fill);
      }
      d = fill;
    } else if (!d && run_read(&rw, big) == 0) {
      d = big;
    } else if (!d) {
      // After a chunk that cannot be read, its pieces one by one. A piece
      // that cannot be read back fails the save: left out, it would shift
      // the bytes after it in a binary file and leave a hole in a hex one.
      for (int32_t o = 0; o < rw.len; o += piece) {
        const int32_t k = rw.len - o < piece ? rw.len - o : piece;
        const int e = seg_copy(rw.seg, rw.off + o, wr.work, k);
        if (e != 0) {
          message(MSG_ERROR, e == SEGCOPY_SEEK ? "tran2hex:  seek error" : "tran2hex:  read error");
          return -1;
        }
        if (hexrun(wr.work, k, piece) < 0) return -1;
      }
      continue;
    }
    if (hexrun(d, rw.len, piece) < 0) return -1;
  }
  return 0;
}

int save_file(const xfer_opts& o, const std::string& name, void (*writing)(int on), int rule) {
  outfile f;
  if (o.io_type != FV_IO_RAM) {
    // The spill and checkpoint files are the program's: a save under their
    // name would be replaced by the next spill or deleted at the exit.
    if (spillname(name.c_str())) {
      const std::string t = "'" + name + "' is ROMPAD's own spill or checkpoint file; save under another name";
      message(MSG_ERROR, t.c_str());
      return -1;
    }
    if (out_open(&f, name, rule, buf_size()) != 0) return -1;
  }
  if (f.h >= 0) {
    hexopen_handle(o, f.h);
  } else if (!hexopen_with(o, name.c_str())) {
    return -1;
  }
  if (writing) writing(1);
  int result = tran2hex();
  if (hexclose() < 0) result = -1;
  if (writing) writing(0);
  if (out_done(&f, result == 0) != 0) result = -1;
  return result;
}

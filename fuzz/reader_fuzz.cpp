// Arbitrary bytes through the reader, in every format and position. The
// first four bytes choose the settings, the rest is the input file. Stops
// (abort) when a byte lands outside the range the settings allow. The input
// file is a memory file (memfd), so nothing is left on disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/transfer/instream.h"
#include "editor/transfer/reader.h"
#include "winkit/headless.h"

namespace {

struct setting {
  int32_t offset, lo, hi;
};
const setting SETTINGS[] = {
    {0, 0, 0x1FFFFFFF},
    {0x100, 0x100, 0xFFFF},
    {-0x10, 0x10, 0x1FFFFFFF},
    {0x1FFFFF00, 0, 0xFFFF},
    {0, 0x10000000, 0x1FFFFFFF},
    {-0x40000, 0x40000, 0x7FFFF},
};

int inputfd = -1;

// The memory file's name under /proc; -1 when it cannot be made.
const std::string& inputpath() {
  static std::string p;
  if (inputfd < 0) {
    inputfd = memfd_create("reader_fuzz", 0);
    if (inputfd < 0) {
      perror("memfd_create");
      abort();
    }
    p = "/proc/self/fd/" + std::to_string(inputfd);
  }
  return p;
}

void putinput(const uint8_t* data, size_t n) {
  inputpath();
  if (ftruncate(inputfd, 0) != 0 || pwrite(inputfd, data, n, 0) != static_cast<ssize_t>(n)) {
    perror("reader_fuzz input");
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  putinput(data + 4, size - 4);

  hl_begin();
  edstate_reset();
  fcarry_reset();
  store_reset();
  initdat();
  rd_reset();

  xfer_opts o;
  o.io_type = static_cast<int16_t>(FV_IO_BINARY + data[0] % 5);
  o.positions = static_cast<int16_t>(1 + data[1] % 7);
  const setting& s = SETTINGS[data[2] % (sizeof SETTINGS / sizeof SETTINGS[0])];
  o.offset = s.offset;
  o.range_lo = s.lo;
  o.range_hi = s.hi;
  o.merge = static_cast<int16_t>(data[3] & 1);   // into a buffer being edited
  if (in_open(inputpath().c_str(), o.io_type != FV_IO_BINARY) != 0) return 0;
  store.loading = 1;
  try {
    rd_read(o);
  } catch (const hl_keys_exhausted&) {
    // The prompt after errors waits for a key the script does not have.
  }
  store.loading = 0;

  // Every byte that holds data lies where the range and offset allow (a
  // split group may reach step - 1 bytes past the last data byte).
  const int step = o.positions == 1 ? 1 : o.positions <= 3 ? 2 : 4;
  const int64_t lo = static_cast<int64_t>(o.range_lo) + o.offset;
  const int64_t hi = static_cast<int64_t>(o.range_hi) + o.offset + step - 1;
  if (buf_size() > STORE_END) abort();
  posdat(0);
  segment* g = store.cur;
  while (g && g->prev) g = g->prev;
  int64_t at = 0;
  for (; g; g = g->next) {
    if (g->kind != SEG_UNSET && g->length > 0) {
      if (at < lo || at + g->length - 1 > hi || at + g->length > STORE_END) {
        fprintf(stderr, "data at %llx..%llx outside %llx..%llx\n", (long long)at,
                (long long)(at + g->length - 1), (long long)lo, (long long)hi);
        abort();
      }
    }
    at += g->length;
  }
  closein();
  return 0;
}

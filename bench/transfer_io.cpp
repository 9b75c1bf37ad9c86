// Times one load into an empty buffer, or one save of a buffer loaded from a
// binary file, in-process under the headless presenter.
//   bench_transfer load FILE TYPE              -> seconds, bytes of buffer memory in use
//   bench_transfer save IN.bin TYPE OUT [POS]  -> seconds
// TYPE is the io_type number (1 binary, 2 Intel, 3 Motorola, 4 Tek, 5 Straight).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/transfer/instream.h"
#include "editor/transfer/reader.h"
#include "editor/transfer/save.h"
#include "editor/transfer/writer.h"
#include "winkit/headless.h"

namespace {

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int load(const char* file, int type) {
  xfer_opts o;
  o.io_type = static_cast<int16_t>(type);
  if (in_open(file, type != FV_IO_BINARY) != 0) {
    std::fprintf(stderr, "cannot open %s\n", file);
    return -1;
  }
  store.loading = 1;
  rd_read(o);
  store.loading = 0;
  closein();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_transfer load FILE TYPE | save IN.bin TYPE OUT [POS]\n");
    return 2;
  }
  hl_begin();
  edstate_reset();
  fcarry_reset();
  store_reset();
  initdat();
  const int type = std::atoi(argv[3]);
  if (std::strcmp(argv[1], "load") == 0) {
    auto t0 = std::chrono::steady_clock::now();
    if (load(argv[2], type) != 0) return 1;
    double s = since(t0);
    std::printf("%.6f %lld %d\n", s, static_cast<long long>(mem_inuse()), buf_size());
  } else {
    if (argc < 5 || load(argv[2], FV_IO_BINARY) != 0) return 1;
    xfer_opts o;
    o.io_type = static_cast<int16_t>(type);
    o.positions = static_cast<int16_t>(argc > 5 ? std::atoi(argv[5]) : 1);
    o.range_lo = 0;
    o.range_hi = buf_size() - 1;
    auto t0 = std::chrono::steady_clock::now();
    if (!hexopen_with(o, argv[4])) return 1;
    int r = tran2hex();
    hexclose();
    double s = since(t0);
    if (r != 0) return 1;
    std::printf("%.6f\n", s);
  }
  delckp();
  freedat();
  return 0;
}

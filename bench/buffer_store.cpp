// Load placement: 16 MiB stored as 16-byte records in address order (what
// the hex reader hands storedat), into an empty buffer.
#include <benchmark/benchmark.h>

#include "buffer_make.h"
#include "editor/buffer/place.h"

static void store_records(benchmark::State& st) {
  const int32_t total = 16 << 20;
  uint8_t rec[16];
  for (int i = 0; i < 16; ++i) rec[i] = static_cast<uint8_t>(i * 11);
  int64_t peak = 0;
  for (auto _ : st) {
    st.PauseTiming();
    makebuffer(0, [](int32_t) { return uint8_t{0}; });
    st.ResumeTiming();
    for (int32_t a = 0; a < total; a += 16) {
      posdat(a);
      storedat(16, rec);
    }
    peak = mem_inuse();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * total);
  st.counters["memory_per_data_byte"] = static_cast<double>(peak) / total;
}
BENCHMARK(store_records)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

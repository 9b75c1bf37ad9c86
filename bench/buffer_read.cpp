// Reads through the edit buffer: sequential fillbuf over a buffer of
// 4096-byte memory segments, and getdat after posdat to the neighbouring
// address for buffers of very different segment counts.
#include <benchmark/benchmark.h>

#include <vector>

#include "buffer_make.h"

enum { SEGBYTES = 4096 };

static void build(int32_t segs) {
  static int32_t built = -1;
  if (built == segs) return;
  makebuffer(segs, [](int32_t i) { return static_cast<uint8_t>(i); });
  built = segs;
}

static void fill_sequential(benchmark::State& st) {
  const int32_t segs = 16384;  // 64 MiB
  build(segs);
  const int32_t size = buf_size();
  const int piece = static_cast<int>(st.range(0));
  std::vector<uint8_t> buf(static_cast<size_t>(piece));
  uint64_t sum = 0;
  for (auto _ : st) {
    for (int32_t a = 0; a < size; a += piece) sum += fillbuf(a, buf.data(), static_cast<int16_t>(piece));
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * size);
}
BENCHMARK(fill_sequential)->Arg(4096)->Arg(32767)->Unit(benchmark::kMillisecond);

// One posdat to the next address and one getdat, walking the whole buffer;
// the time per byte must not grow with the number of segments.
static void neighbour(benchmark::State& st) {
  const auto segs = static_cast<int32_t>(st.range(0));
  build(segs);
  const int32_t size = segs * SEGBYTES;
  int32_t a = 0;
  uint32_t sum = 0;
  posdat(0);
  for (auto _ : st) {
    posdat(a);
    sum += getdat();
    if (++a == size) a = 0;
  }
  benchmark::DoNotOptimize(sum);
  st.counters["segments"] = segs;
}
BENCHMARK(neighbour)->Arg(16)->Arg(1024)->Arg(16384);

BENCHMARK_MAIN();

// Undo and the recovery record, headless:
//  1. undo and redo of a 512 MiB fill over a 512 MiB image, one step;
//  2. undo and redo of an insert at 0 that takes the buffer to its limit
//     (512 MiB), one step;
//  3. the hash the record keeps of every file the editor loads, a second
//     read of it from the page cache;
//  4. the recovery record's processor time per typed key (the key loop's
//     dispatch with and without it, at ten keys a second, its writes to disk
//     included), and its size after a 4 MiB fill and 10,000 typed bytes.
//   build-bench/bench_undo
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/buffer/journal.h"
#include "editor/buffer/reclog.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/store.h"
#include "editor/session/session.h"
#include "editor/view/report.h"
#include "editor/view/screen.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

namespace {

constexpr int32_t MIB = 1 << 20;
constexpr int32_t CHUNK = 0xFFFF;  // the commands' largest count

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long maxrss_mib() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// A fresh store holding n bytes of data in 4096-byte segments.
void image(int32_t n) {
  hl_begin();
  edstate_reset();
  store_reset();
  mem_setbudget(int64_t{6} << 30);
  initdat();
  for (int32_t a = 0; a < n; a += 4096) {
    posdat(a);
    store.fill_byte = static_cast<uint16_t>(a >> 12 & 0xFF);
    insdat(store.cur, store.cur_off, 4096, 1);
  }
  store.fill_byte = 0xFF;
  store.modified = 0;
  jrn_enable(1);
}

// One command's step made of as many of the commands' largest runs as n
// takes: fill (insert = 0) or insert at 0.
void bigstep(int32_t n, int insert) {
  jrn_begin(JRN_CMD);
  for (int32_t done = 0; done < n; done += CHUNK) {
    const auto k = static_cast<uint16_t>(n - done < CHUNK ? n - done : CHUNK);
    if (insert) buf_insert(0, k, 0x55);
    else buf_fill(done, k, 0xAA);
  }
  setmod();
  jrn_end();
  jrn_sync();
}

void undo_redo(const char* what, int32_t base, int32_t n, int insert) {
  image(base);
  const int64_t before = mem_inuse();
  double t0 = now_ms();
  bigstep(n, insert);
  const double make = now_ms() - t0;
  const int64_t made = mem_inuse();
  posdat(0);
  const uint16_t first = getdat();
  jrn_where w;
  t0 = now_ms();
  const int r1 = jrn_undo(&w);
  const double undo = now_ms() - t0;
  const int64_t undone = mem_inuse();
  const int clean = !store.modified;
  posdat(insert ? 0 : n - 1);
  const uint16_t back = getdat();
  const int32_t size_back = buf_size();
  t0 = now_ms();
  const int r2 = jrn_redo(&w);
  const double redo = now_ms() - t0;
  const int64_t redone = mem_inuse();
  std::printf("%s (%d MiB image, %.2f MiB):\n", what, base / MIB, n / double(MIB));
  // The command's memory: the new bytes' blocks and records; the bytes it
  // replaced stay where they were, in the journal.
  std::printf("  the command itself  %8.1f ms, memory %+lld bytes for %d new bytes\n", make,
              static_cast<long long>(made - before), n);
  std::printf("  undo                %8.3f ms, memory %+lld bytes (result %d, unmodified %s, size %X, byte %02X)\n",
              undo, static_cast<long long>(undone - made), r1, clean ? "yes" : "no",
              static_cast<unsigned>(size_back), back);
  std::printf("  redo                %8.3f ms, memory %+lld bytes (result %d, byte at 0 %02X, was %02X)\n",
              redo, static_cast<long long>(redone - undone), r2, [] {
                posdat(0);
                return getdat();
              }(), first);
  std::printf("  process peak        %8ld MiB\n", maxrss_mib());
  store_reset();
}

// The editor started headless on file, its load form accepted.
void session(const char* file) {
  hl_begin();
  session_reset();
  hl_keys({KEY_F9});
  try {
    static char name[] = "rompad";
    static std::string arg;
    arg = file;
    static char* argv[] = {name, arg.data(), nullptr};
    rompad_main(2, argv);
  } catch (const hl_keys_exhausted&) {
  }
}

// Keys typed at ten a second, without a pause: the key loop's wait before
// each finds the key there, except once a second, when the record's second
// is up before it comes (the record is written then).
int typed_keys = 0;
void key(int k) {
  kit_sleep_ms(100);
  if (++typed_keys % 10 != 0) hl_keys({k});
  rec_idle();
  if (typed_keys % 10 == 0) hl_keys({k});
  const int c = kbd_getkey();
  clear_msgs();
  dispatch(c);
}

double typing(int keys, bool record) {
  if (!record) rec_enable(0);
  const double t0 = cpu_ms();
  for (int i = 0; i < keys; ++i) key("0123456789ABCDEF"[i & 15]);
  rec_flush();
  return (cpu_ms() - t0) * 1000.0 / keys;
}

int64_t recsize() {
  rec_flush();
  struct stat st;
  return stat(rec_path().c_str(), &st) == 0 ? st.st_size : -1;
}

// What the fill command does, 4 MiB of it in its largest runs.
void fill4m() {
  for (int32_t a = 0; a < 4 * MIB; a += CHUNK) {
    const auto n = static_cast<uint16_t>(4 * MIB - a < CHUNK ? 4 * MIB - a : CHUNK);
    jrn_begin(JRN_CMD);
    buf_fill(a, n, 0xAA);
    rec_cmd(REC_FILL, a, n, 0xAA);
    jrn_end();
    jrn_sync();
    rec_endkey(0, store.modified);
  }
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/bench_undo-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return 1;
  setenv("TMPDIR", tmpl, 1);
  undo_redo("fill of 512 MiB over a 512 MiB image", 512 * MIB, 512 * MIB, 0);
  undo_redo("insert at 0 up to the buffer's limit", 64 * 1024, 512 * MIB - 64 * 1024, 1);

  // The hash of a 64 MiB file, read once before so it comes from the cache.
  {
    std::FILE* h = std::fopen("HASH.BIN", "wb");
    std::vector<char> buf(MIB, 'h');
    for (int i = 0; i < 64; ++i) std::fwrite(buf.data(), 1, buf.size(), h);
    std::fclose(h);
    const int fd = open("HASH.BIN", O_RDONLY);
    int64_t size = 0;
    rec_hash(fd, &size);
    const double t0 = now_ms();
    for (int i = 0; i < 4; ++i) rec_hash(fd, &size);
    std::printf("hash of a 64 MiB file (the record's, for each file the editor loads): %.1f ms\n",
                (now_ms() - t0) / 4);
    close(fd);
    unlink("HASH.BIN");
  }

  // A 4 MiB image to type into.
  std::FILE* f = std::fopen("IMG.BIN", "wb");
  std::vector<char> img(4 * MIB);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<char>(i * 31 >> 3);
  std::fwrite(img.data(), 1, img.size(), f);
  std::fclose(f);
  session("IMG.BIN");
  const double off = typing(20000, false);
  session("IMG.BIN");
  const double on = typing(20000, true);
  std::printf("typing 20,000 hex digits at ten keys a second (processor time a key, the\n"
              "key loop's dispatch and the record's wait, no screen):\n");
  std::printf("  without the record  %6.2f us\n  with it             %6.2f us (its writes, once a second, included)\n",
              off, on);

  session("IMG.BIN");
  fill4m();
  const int64_t afterfill = recsize();
  for (int i = 0; i < 20000; ++i) key("0123456789ABCDEF"[i & 15]);
  const int64_t hex = recsize();
  session("IMG.BIN");
  fill4m();
  dispatch(9);  // the ASCII side
  for (int i = 0; i < 10000; ++i) key('a' + i % 26);
  const int64_t ascii = recsize();
  std::printf("record size: after the load and a 4 MiB fill %lld bytes; then 10,000 bytes typed\n"
              "  as hex digits (20,000 keys) %lld bytes, on the ASCII side %lld bytes\n",
              static_cast<long long>(afterfill), static_cast<long long>(hex),
              static_cast<long long>(ascii));
  session_reset();
  std::string cmd = std::string("rm -rf '") + tmpl + "'";
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}

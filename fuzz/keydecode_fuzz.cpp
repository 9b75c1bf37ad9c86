// Arbitrary terminal input through the key decoder. The first byte chooses
// UTF-8 or plain bytes and how the rest is cut into reads; the reads come
// in at times that now and then pass the ESC wait. Stops (abort) on a code
// that is no PC key code, when more bytes wait than a key can have, or when
// F10 typed after the input (at once, or after a pause) is not F10.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "winkit/keydecode.h"
#include "winkit/winkit.h"

namespace {

// Sequences a terminfo entry might give, prefixes of one another included.
const std::vector<keyseq> TERMINAL = {
    {"\x1bOP", KEY_F1}, {"\x1b[11~", KEY_F1}, {"\x1b[1~", KEY_HOME}, {"\x1b[4~", KEY_END},
    {"\x1bOw", KEY_END}, {"\x1b[[A", KEY_F1}, {"\x1b[1;5H", KEY_CTRL_HOME},
};

const char F10[] = "\x1b[21~";

void fail(const char* what, const std::vector<int>& out) {
  fprintf(stderr, "%s gave", what);
  for (int c : out) fprintf(stderr, " %d", c);
  fprintf(stderr, "\n");
  abort();
}

void check(const keydecoder& d, const std::vector<int>& out) {
  for (int c : out) {
    if (c < 1 || c > 511) {
      fprintf(stderr, "key code %d\n", c);
      abort();
    }
  }
  if (d.pending.size() > 64) {
    fprintf(stderr, "%zu bytes waiting\n", d.pending.size());
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int utf8 = data[0] & 1;
  const size_t chunk = 1 + (data[0] >> 1 & 7);
  keydecoder d;
  kd_init(&d, (data[0] & 0x10) ? TERMINAL : std::vector<keyseq>{}, utf8);
  std::vector<int> out;
  int64_t now = 0;
  for (size_t i = 1; i < size; i += chunk) {
    size_t n = size - i < chunk ? size - i : chunk;
    kd_feed(&d, reinterpret_cast<const char*>(data + i), n, now, &out);
    check(d, out);
    // The low bits of the read's first byte decide the gap to the next read.
    now += (data[i] & 3) == 3 ? KD_ESC_MS : data[i] & 3;
    int64_t left = kd_deadline(&d, now);
    if (left < -1 || left > KD_ESC_MS) abort();
  }
  // Whatever came before, the next key decodes: F10 at once (its ESC ends
  // anything unfinished) ...
  keydecoder e = d;
  out.clear();
  kd_feed(&e, F10, sizeof F10 - 1, now, &out);
  check(e, out);
  if (out.empty() || out.back() != KEY_F10) fail("F10 right after the input", out);
  kd_idle(&d, now + KD_ESC_MS, &out);
  check(d, out);
  // ... and once the wait is over nothing is left pending, and F10 and
  // Ctrl-C give themselves alone.
  if (!d.pending.empty() || d.dropping || kd_deadline(&d, now + KD_ESC_MS) != -1) abort();
  out.clear();
  kd_feed(&d, F10, sizeof F10 - 1, now + KD_ESC_MS, &out);
  kd_feed(&d, "\x03", 1, now + KD_ESC_MS, &out);
  if (out != std::vector<int>{KEY_F10, 3}) fail("F10 and Ctrl-C after a pause", out);
  return 0;
}

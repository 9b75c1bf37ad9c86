// Number readers and writers with the DOS compiler's scanf and printf
// behaviour: 32-bit accumulation that wraps, a sign in either radix, no
// "0x" prefix, and reading that stops at the first non-digit.
#include <cctype>
#include <cstdio>

#include "editor/forms/checks.h"

namespace {

int digit(char c, int dec) {
  if (c >= '0' && c <= '9') return c - '0';
  if (dec) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One number from *s; moves *s behind it. 1 when a number was read. *v
// wraps in 32 bits, as the DOS compiler's scanf gathers it; *wide (if
// given) is the number as written, its magnitude held at RD_WIDEMAX.
constexpr int64_t RD_WIDEMAX = INT64_C(1) << 40;

int scan(const char** s, int dec, uint32_t* v, int64_t* wide = nullptr) {
  const char* p = *s;
  while (std::isspace((unsigned char)*p)) p++;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  int d = digit(*p, dec);
  if (d < 0) return 0;
  uint32_t n = 0;
  int64_t w = 0;
  for (; (d = digit(*p, dec)) >= 0; p++) {
    n = n * (dec ? 10u : 16u) + (uint32_t)d;
    w = w * (dec ? 10 : 16) + d;
    if (w > RD_WIDEMAX) w = RD_WIDEMAX;
  }
  *v = neg ? 0u - n : n;
  if (wide) *wide = neg ? -w : w;
  *s = p;
  return 1;
}

}  // namespace

int rdlong(const char* s, int dec, int32_t* v) {
  uint32_t n = 0;
  if (!scan(&s, dec, &n)) return 0;
  *v = (int32_t)n;
  return 1;
}

int rdrange(const char* s, int dec, int32_t* lo, int32_t* hi) {
  uint32_t a = 0, b = 0;
  if (!scan(&s, dec, &a)) return 0;
  *lo = (int32_t)a;
  if (*s != ',') return 1;
  s++;
  if (!scan(&s, dec, &b)) return 1;
  *hi = (int32_t)b;
  return 2;
}

int rdword(const char* s, int dec, uint16_t* v) {
  uint32_t n = 0;
  if (!scan(&s, dec, &n)) return 0;
  *v = (uint16_t)n;
  return 1;
}

int rdwide(const char* s, int dec, int64_t* v) {
  uint32_t n = 0;
  return scan(&s, dec, &n, v);
}

int rdwiderange(const char* s, int dec, int64_t* lo, int64_t* hi) {
  uint32_t n = 0;
  if (!scan(&s, dec, &n, lo)) return 0;
  if (*s != ',') return 1;
  s++;
  return scan(&s, dec, &n, hi) ? 2 : 1;
}

namespace {
int clip(int n, int size) { return n < 0 ? 0 : (n >= size ? size - 1 : n); }
}  // namespace

int wrlong(char* buf, int size, int dec, int32_t v) {
  int n = dec ? std::snprintf(buf, (size_t)size, "%ld", (long)v)
              : std::snprintf(buf, (size_t)size, "%lX", (unsigned long)(uint32_t)v);
  return clip(n, size);
}

int wrrange(char* buf, int size, int dec, int32_t lo, int32_t hi) {
  int n = dec ? std::snprintf(buf, (size_t)size, "%ld,%ld", (long)lo, (long)hi)
              : std::snprintf(buf, (size_t)size, "%lX,%lX", (unsigned long)(uint32_t)lo,
                              (unsigned long)(uint32_t)hi);
  return clip(n, size);
}

int wrword(char* buf, int size, int dec, uint16_t v) {
  int n = dec ? std::snprintf(buf, (size_t)size, "%u", (unsigned)v)
              : std::snprintf(buf, (size_t)size, "%X", (unsigned)v);
  return clip(n, size);
}

// Hex encoding of a file sent in binary, and decoding of digit pairs
// received in binary.
#include "terminal1x/kq1x.h"

namespace {
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
}

// Only 0-9 and upper-case A-F are digits; anything else is skipped between pairs but drops a
// waiting high digit. Returns -1 only when the write fails.
int hexpair(int ch) {
  int d = -1;
  if (ch >= '0' && ch <= '9') d = ch - '0';
  if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
  if (d < 0) {
    if (kqx.hex_pending) {
      conputs("Hex transfer error\n");
      kqx.hex_pending = 0;
    }
    return 0;
  }
  if (!kqx.hex_pending) {
    kqx.hex_pending = 1;
    kqx.hex_high = uint16_t(d);
    return 0;
  }
  kqx.hex_pending = 0;
  return std::fputc(kqx.hex_high * 16 + d, kqx.outfile) == EOF ? -1 : 0;
}

// Byte 0x4A gives '4', then 'A' on the next call; 16 bytes are followed by a CR.
int hexnext() {
  if (kqx.hex_count == 16) {
    kqx.hex_count = 0;
    return '\r';
  }
  if (kqx.hex_due) {
    kqx.hex_due = 0;
    kqx.hex_count++;
    return kqx.hex_last == -1 ? -1 : HEX_DIGITS[kqx.hex_last & 15];
  }
  int c = std::getc(kqx.srcfile);
  // At end of file this call gives a CR and the next one -1.
  kqx.hex_last = int16_t(c == EOF ? -1 : c);
  kqx.hex_due = 1;
  return c == EOF ? '\r' : HEX_DIGITS[c >> 4];
}

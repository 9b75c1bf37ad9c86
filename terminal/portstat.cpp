// Shift-F10: the port status line, at the cursor, without a line end.
#include "terminal/portstat.h"

#include "terminal/asy.h"
#include "terminal/kq.h"

void portstat() {
  if (kq.handle < 0) return;
  const asyport& p = asyports[kq.handle];
  termprintf("flags=%4x MSR=%2x ", p.flags.load(), p.msr.load());
  termprintf("LSR=%2x put=%4x get=%4x", p.lsr.load(), p.txput.load(), p.txget.load());
}

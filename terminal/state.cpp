// The one instance of KQ's program-wide values and its reset.
#include <cstring>

#include "terminal/kq.h"

kq_state kq;
bool kq_nokeys;
bool kq_noscreen;

void kq_reset() {
  memset(&kq, 0, sizeof kq);
  kq_stop = 0;
  kq.port = -1;
  kq.line = -1;
  kq.baud = 0;
  kq.handshake = 12;
  kq.rxsize = 256;
  kq.txsize = 256;
  kq.screen_on = true;
  kq.handle = -1;
  kq.early = true;
  kq.last_overrun = -1;
  kq.last_lineerr = -1;
  kq.dsr_left = -1;
  strcpy(kq.xfertype, "H");
}

bool error_seen() { return kq.bell_count > 1 || kq.error_count != 0; }

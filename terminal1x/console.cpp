// The console through DOS direct console I/O, and the keyboard poll with
// its exit key.
#include "terminal1x/kq1x.h"

void con_out(uint8_t c) {
#ifdef KQ_TEST_SEAMS
  if (kqx.con_put) return kqx.con_put(c);
#endif
  dos_conout(c);
}

int con_in() {
#ifdef KQ_TEST_SEAMS
  if (kqx.con_get) return kqx.con_get();
#endif
  return dos_conin();
}

// 1 once the console's input has ended for good (standard input at its end).
int con_ended() {
#ifdef KQ_TEST_SEAMS
  if (kqx.con_get) return kqx.con_eof ? kqx.con_eof() : 0;
#endif
  return dos_coneof();
}

void conputn(const char* s, int n) {
  for (int i = 0; i < n && s[i]; i++) {
    if (s[i] == '\n') con_out('\r');
    con_out(uint8_t(s[i]));
  }
}

void conputs(const char* s) {
  for (; *s; s++) {
    if (*s == '\n') con_out('\r');
    con_out(uint8_t(*s));
  }
}

int kbdpoll() {
  stop_check();
  int c = con_in();
  if (c < 0) return 0;
  kqx.idle_rounds = 0;
  int r = 0x600 + (c & 0xFF);
  int k = r & 0x7F;
  if (k == KQ1X_XON || k == KQ1X_XOFF) port_put_empty(uint8_t(k));
  if (k == 56 && kqx.prev_nul) finish();
  kqx.prev_nul = k == 0;
  return r;
}

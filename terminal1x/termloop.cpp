// The terminal loop: the source's characters go to the KQ-9, the KQ-9's
// characters to the console, and both sides' lines to the recogniser.
#include "terminal1x/kq1x.h"

int nextsrc() {
  if (KQ1X_V105 && kqx.hexmode && kqx.srcfile) return hexnext();
  if (kqx.srcfile) {
    int c = std::getc(kqx.srcfile);
    if (c == EOF || c == 0x1A) return -1;
    return c;  // a NUL gives 0, which the loop skips
  }
  int r = kbdpoll();
  if (r == 0 && con_ended()) {
    // No key will ever come (standard input has ended): the keyboard
    // source ends as with Ctrl-D, and a question gives up as with Ctrl-C.
    kqx.kbd_ended = true;
    return -1;
  }
  int k = r & 0x7F;
  return k == 4 ? -1 : k;
}

void termloop() {
  int g = 0, a = 0, st = 0, stop = 0;
  do {
    bool busy = false, tx = false;
    kqx.checked = false;  // this round's reads count for its wait (idle_wait)
    if (kqx.srcfile || a == -1) {
      if ((kbdpoll() & 0x7F) == 3) stop += 3;
    }
    g = port_get();
    if (g > 0) {
      busy = true;
      con_out(uint8_t(g & 0x7F));
      cmdmatch(g, 1);
    }
    if (stop == 0 && !(KQ1X_V105 && kqx.cmd_pending)) {
      st = linecheck();
      if (st == 0 && kqx.cmd_pending == 0 && a != -1) {
        a = nextsrc();
        if (a > 0) {
          busy = true;
          port_put(uint8_t(a));
          cmdmatch(a, 0);
        } else if (a == 0 && kqx.srcfile) {
          busy = true;  // a skipped NUL byte
        }
      }
      // A file's next byte waits for the transmitter alone.
      tx = st == 1 && kqx.srcfile && kqx.cmd_pending == 0 && a != -1;
    }
    if (stop == 3) {
      st = linecheck();
      if (!(st & 1)) {
        port_put(3);
        stop = 4;
      }
    }
    if (kqx.overflow_flag || (KQ1X_V105 && g > 0 && (g & 0x7F) == KQ1X_XOFF)) {
      conputs("\aBuffer overflow:  handshaking error\n");
      kqx.overflow_flag = 0;
    }
    if (kqx.argfile && stop > 3) finish();
    if (!busy) idle_wait(g, tx);
  } while (stop <= 4 && (g != -1 || (a != -1 && stop != 4 && !(KQ1X_V105 && st == -1))));
}

// rcvtoken: the reader through which all received text passes. It refills
// rcvbuf from the driver and, at each refill, checks the line.
#include "terminal/asy.h"
#include "terminal/kq.h"

namespace {

// The overrun warning by stage; nothing advances the stage past 0.
void overrun_warning() {
  if (kq.warn_stage == 0) {
    if (kq.baud > 2400)
      termprintf("\r***WARNING:  You are losing characters...you should use a lower baud rate***\r\a");
    else
      termprintf("\r***WARNING:  You are losing characters...refer to the manual Appendix J and K.\r");
  } else if (kq.warn_stage == 1) {
    termprintf("\r***Warning:  lost more characters***\r\a");
  } else {
    termprintf("***lost chrs***");
  }
}

// True when more than limit hundredths have passed since then; never-seen
// times (-1) count as long past.
bool past(int32_t then, int32_t limit) { return then < 0 || tod_since(then) > limit; }

[[noreturn]] void gone() {
  termprintf("KQ-9 not present.\r");
  // The screen goes when KQ gives the terminal back: the reason KQ ended
  // goes to the shell as well.
  if (kq.screen_on) tostderr("KQ-9 not present.\n");
  terminate(1);
}

// The line as the refill that read got bytes leaves it. With DSR off the
// bytes that came before the KQ-9 went are delivered first (a download's
// tail reaches its file): KQ ends at the first refill that finds none, or
// once as many more as the ring held when DSR was seen off have come.
void checkline(int handle, int got) {
  asyparm p{};
  asyctl(handle, ASY_GET, &p);
  if (p.msr & 32) {
    kq.dsr_left = -1;
  } else {
    asyparm c{};
    if (kq.dsr_left < 0 && got > 0) kq.dsr_left = asyctl(handle, ASY_RXCOUNT, &c) + got;
    if (got == 0 || kq.dsr_left <= 0) gone();
    kq.dsr_left -= got;
  }
  if (p.lsr & 2) {
    if (past(kq.last_overrun, 100)) overrun_warning();
    kq.last_overrun = timeofday();
    kq.error_count++;
  }
  if (p.lsr & (4 | 8 | 16)) {
    if ((p.lsr & 4) && past(kq.last_lineerr, 300))
      termprintf("\r***Communications error--Parity error detected***\r\a");
    if (p.lsr & 8) termprintf("\r***Communications error--Framing error detected***\r\a");
    if (p.lsr & 16) termprintf("\r***Communications error--Break detected***\r\a");
    kq.last_lineerr = timeofday();
    kq.error_count++;
  }
}

}  // namespace

// DSR as the handler last saw it, without taking the gathered line errors,
// which the next refill reports.
bool kq9_present(int handle) { return asyports[handle].msr.load() & 32; }

// For the loops that wait to send (a full ring stays full when CTS went with
// the device).
void chkpresent(int handle) {
  if (!kq9_present(handle)) gone();
}

int rcvtoken(int handle, int max, int delimiter, uint8_t** start, int* length) {
  *length = 0;
  *start = kq.rcvbuf + kq.rcvnext;
  if (max < 0) {
    kq.rcvfill = kq.rcvnext = 0;
    *start = kq.rcvbuf;
    return 0;
  }
  if (kq.rcvnext >= kq.rcvfill) {
    int got = asyread(handle, kq.rcvbuf, KQ_RCVBUF);
    kq.rcvfill = got > 0 ? (uint16_t)got : 0;
    kq.rcvnext = 0;
    checkline(handle, kq.rcvfill);
  }
  *start = kq.rcvbuf + kq.rcvnext;
  if (kq.rcvnext >= kq.rcvfill) {
    if (!kq.idle) {
      kq.idle = true;
      kq.idle_since = timeofday();
      return 0;
    }
    return tod_since(kq.idle_since) > 200 ? -2 : 0;
  }
  kq.idle = false;
  while (kq.rcvnext < kq.rcvfill) {
    if (kq.rcvbuf[kq.rcvnext] == delimiter) {
      if (*length == 0) {
        kq.rcvnext++;
        *length = 1;
        return -3;
      }
      return 0;
    }
    kq.rcvnext++;
    if (++*length >= max) return 0;
  }
  return 0;
}

// Time of day, waits and the speed measurement, all on the DOS clock.
#include "pc/pc.h"
#include "terminal/kq.h"
#include "winkit/winkit.h"

namespace {
volatile int fib_sink;   // keeps the measured work from being optimised away
}

int32_t timeofday() { return pc_timeofday(); }

// Hundredths of a second from then to now; the clock wraps at midnight, so a
// "now" below "then" means the day has turned.
int32_t tod_since(int32_t then) {
  int32_t d = timeofday() - then;
  if (d < 0) d += KQ_DAY;
  return d;
}

void delay_ms(int n) {
  int32_t t0 = timeofday();
  while (tod_since(t0) <= n / 10) pc_sleep_ms(5);
}

// Plain recursion on purpose: the calls are the unit of work of autobaud.
__attribute__((noinline)) int fib(int n) {
  if (n < 3) return 1;
  return fib(n - 2) + fib(n - 1);
}

// Counts fib(10) computations in half a second from a clock tick and picks
// the fastest baud rate the machine can keep up with.
int32_t autobaud() {
  int32_t t0 = timeofday();
  int32_t t1;
  while ((t1 = timeofday()) == t0) {
  }
  int32_t count = 0;
  do {
    fib_sink = fib(10);
    count++;
  } while (tod_since(t1) < 50);
  if (kq.speed_display) {
    printf("speed=%d\n", (int)count);
    fflush(stdout);
  }
  if (count > 300) return 38400;
  if (count > 120) return 19200;
  return 9600;
}

#ifdef KQ_TEST_SEAMS
// Tests put their own idle wait in (one that lets the devices settle first).
void (*kq_idle)() = nullptr;
#endif

// The end of one round of a polling loop. A round that did nothing gives the
// core away until a key comes, the driver's interrupt handler has run (bytes
// came or went, a line changed: the machine tells) or 20 ms pass. Without
// that news (no machine to tell) it looks again after 2 ms at first and
// after 20 ms once the line has been quiet for a while, which keeps a long
// idle session nearly free while a 256-byte ring still takes 50 ms of 38400
// baud before its XOFF level. With the news the wait only has to see the
// clock move: once a PC timer tick (55 ms), the unit KQ counts its waits in.
enum { KQ_IDLE_SHORT = 2, KQ_IDLE_LONG = 20, KQ_IDLE_ROUNDS = 50, KQ_IDLE_NEWS = 55 };

void poll_done(int busy) {
  if (busy) {
    kq.idle_rounds = 0;
    return;
  }
#ifdef KQ_TEST_SEAMS
  if (kq_idle) return kq_idle();
#endif
  int ms = kq.idle_rounds < KQ_IDLE_ROUNDS ? KQ_IDLE_SHORT : KQ_IDLE_LONG;
  if (kq.idle_rounds < KQ_IDLE_ROUNDS) kq.idle_rounds++;
  int news = pc_news_fd();
  if (news >= 0) ms = KQ_IDLE_NEWS;
  if (kq_nokeys) {
    pc_wait_news(ms);
  } else if (news < 0) {
    kit_wait_key(ms);
  } else if (!pc_news_arm()) {
    kit_wait_key_or(ms, news);
    pc_news_seen();
  }
}

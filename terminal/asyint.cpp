// The driver's interrupt handler: one entry per slot, then the shared part
// that serves every pending cause of the UART before it returns.
#include "terminal/asy.h"

std::atomic<int> isr_seen{0};

namespace {

constexpr uint8_t ASY_XON = 0x11, ASY_XOFF = 0x13;

// Every byte it sends marks the transmitter busy: the interrupt also comes
// unasked (enabling it with the holding register empty raises it), and the
// program, finding it idle, would write over the byte in the register.
void transmit(asyport& a) {
  if (!(inb(uint16_t(a.port + 5)) & 0x20)) return;
  uint16_t f = a.flags;
  bool want = f & ASY_XOFFWANT, sent = f & ASY_XOFFSENT;
  if (want && !sent) {
    a.flags = f | ASY_XOFFSENT | ASY_TXBUSY;
    outb(a.port, ASY_XOFF);
  } else if (sent && !want) {
    a.flags = (f & ~ASY_XOFFSENT) | ASY_TXBUSY;
    outb(a.port, ASY_XON);
  } else {
    uint16_t get = a.txget;
    if ((f & (ASY_XOFFRCVD | ASY_CTSHOLD)) || get == a.txput) {
      a.flags = f & ~ASY_TXBUSY;
      return;
    }
    a.flags = f | ASY_TXBUSY;
    outb(a.port, a.txring[get]);
    if (++get == a.txsize) get = 0;
    a.txget = get;
    uint16_t n = asycount(get, a.txput, a.txsize);
    if (n == a.txnews || n == 0) pc_news();  // room for the program to fill
  }
}

void start(asyport& a) {
  if (a.flags & ASY_TXBUSY) return;
  a.flags |= ASY_TXBUSY;
  transmit(a);
}

void store(asyport& a, uint8_t b) {
  uint16_t f = a.flags;
  if (f & ASY_XONXOFF) {
    if (b == ASY_XOFF) {
      a.flags = f | ASY_XOFFRCVD;
      return;
    }
    if (b == ASY_XON) {
      a.flags = f & ~ASY_XOFFRCVD;
      start(a);
      return;
    }
  }
  uint16_t put = a.rxput, get = a.rxget;
  uint16_t next = put + 1 == a.rxsize ? 0 : put + 1;
  if (next == get) {
    // Full: the peer ignored XOFF and RTS. The new byte is lost and counts
    // as an overrun, so the session reports it; the ring is left as it is.
    a.lsr |= 0x02;
    pc_news();
    return;
  }
  a.rxring[put] = b;
  a.rxput = next;
  uint16_t n = asycount(get, next, a.rxsize);
  if (n == a.rxnews) pc_news();
  if (n == a.rtsofflevel && (f & ASY_HWFLOW) && !(f & ASY_RTSOFF)) {
    outb(uint16_t(a.port + 4), inb(uint16_t(a.port + 4)) & ~0x02);
    a.flags = f | ASY_RTSOFF;
  } else if (n == a.xofflevel && (f & ASY_XONXOFF) && !(f & ASY_XOFFWANT)) {
    a.flags = f | ASY_XOFFWANT;
    start(a);
  }
}

void receive(asyport& a) {
  store(a, inb(a.port));
  asywatch(a);
}

void asyint(asyport& a) {
  outb(0x20, 0x20);
  if (a.line >= 8) outb(0xA0, 0x20);
  isr_seen = 1;
  for (;;) {
    switch (inb(uint16_t(a.port + 2))) {
      case 0: {
        uint8_t msr = inb(uint16_t(a.port + 6));
        a.msr = msr;
        pc_news();
        if ((msr & 0x30) == 0x30 || !(a.flags & ASY_HWFLOW)) {
          a.flags &= ~ASY_CTSHOLD;
          start(a);
        } else {
          a.flags |= ASY_CTSHOLD;
        }
        break;
      }
      case 2:
        transmit(a);
        break;
      case 4:
        receive(a);
        break;
      case 6:
        a.lsr |= inb(uint16_t(a.port + 5));
        pc_news();
        break;
      default:
        return;
    }
  }
}

}  // namespace

void asywatch(asyport& a) {
  uint16_t f = a.flags, n = asycount(a.rxget, a.rxput, a.rxsize);
  int d = 0;
  if ((f & ASY_HWFLOW) && !(f & ASY_RTSOFF) && n < a.rtsofflevel) d = a.rtsofflevel - n;
  if ((f & ASY_XONXOFF) && !(f & ASY_XOFFWANT) && n < a.xofflevel && (d == 0 || a.xofflevel - n < d))
    d = a.xofflevel - n;
  pc_rx_watch(a.port, d);
}

void asyint0() { asyint(asyports[0]); }
void asyint1() { asyint(asyports[1]); }

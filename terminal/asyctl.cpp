// The driver's control operations: settings, ring counts and flushes, and
// the attention pulse.
#include "terminal/asy.h"

namespace {

// Reads the divisor latch; the line control register is put back as found.
uint16_t read_divisor(uint16_t base, uint8_t* lcr) {
  *lcr = inb(uint16_t(base + 3));
  // With bit 7 set, base and base + 1 are the divisor bytes instead of data and interrupt enable.
  // Callers keep interrupts off so that the handler cannot touch the latch by mistake.
  outb(uint16_t(base + 3), *lcr | 0x80);
  uint16_t d = uint16_t(inb(base) | inb(uint16_t(base + 1)) << 8);
  outb(uint16_t(base + 3), *lcr);
  return d;
}

void get(asyport& a, asyparm* p) {
  uint16_t base = a.port;
  p->mode = a.flags & ASY_MODE;
  int was = int_off();
  uint8_t lcr;
  uint16_t d = read_divisor(base, &lcr);
  // Clears bit 7 even if it was found set; otherwise the ier read below would return the divisor's
  // high byte.
  outb(uint16_t(base + 3), lcr & 0x7F);
  if (was) int_on();
  // A latch holding 0 reads as baud 0 (and ASY_SET writes 0 back for it).
  p->baud = d ? uint16_t(115200u / d) : 0;
  p->mcr = inb(uint16_t(base + 4));
  p->lcr = inb(uint16_t(base + 3));
  p->ier = inb(uint16_t(base + 1));
  // On an open port the handler has already collected the status, so its copy is used. Taking the
  // error bits clears them: each is reported once.
  if (a.flags & ASY_OPEN) {
    was = int_off();
    p->msr = a.msr;
    p->lsr = a.lsr & 0x1E;
    a.lsr = 0;
    if (was) int_on();
  } else {
    p->msr = inb(uint16_t(base + 6));
    p->lsr = inb(uint16_t(base + 5));
  }
}

// With interrupts disabled throughout: the handler writes the whole flags
// word back and changes RTS in the modem control register, so a change made
// while it runs would be lost (the mode's flow control with it).
void set(asyport& a, const asyparm* p) {
  uint16_t base = a.port;
  uint16_t d = p->baud ? uint16_t(115200u / p->baud) : 0;
  int was = int_off();
  a.flags = uint16_t((a.flags & ~ASY_MODE) | (p->mode & ASY_MODE));
  outb(uint16_t(base + 3), uint8_t(p->lcr | 0x80));
  outb(base, uint8_t(d));
  outb(uint16_t(base + 1), uint8_t(d >> 8));
  outb(uint16_t(base + 3), uint8_t(p->lcr & 0x7F));
  outb(uint16_t(base + 1), uint8_t(p->ier));
  outb(uint16_t(base + 4), uint8_t(p->mcr | 0x08));
  asywatch(a);
  if (was) int_on();
}

void wait_empty(uint16_t base) {
  while ((inb(uint16_t(base + 5)) & 0x60) != 0x60) pc_sleep_ms(1);
}

int attention(asyport& a) {
  uint16_t base = a.port;
  int was = int_off();
  uint8_t lcr;
  uint16_t d = read_divisor(base, &lcr);
  a.txput = a.txget.load();
  if (was) int_on();
  if (d == 0) return ASY_BADSIZE;
  while (a.flags & ASY_TXBUSY) pc_sleep_ms(1);
  wait_empty(base);
  was = int_off();
  outb(uint16_t(base + 3), 0x83);
  outb(base, 0x80);
  outb(uint16_t(base + 1), 0x04);  // divisor 1152: 100 baud
  outb(uint16_t(base + 3), 0x03);
  if (was) int_on();
  // At 100 baud the start bit and eight zero bits hold the line low for 90 ms. The byte bypasses
  // the ring.
  outb(base, 0x00);
  wait_empty(base);
  was = int_off();
  outb(uint16_t(base + 3), 0x83);
  outb(base, uint8_t(d));
  outb(uint16_t(base + 1), uint8_t(d >> 8));
  outb(uint16_t(base + 3), lcr);
  if (was) int_on();
  return 0;
}

}  // namespace

int asyctl(int h, int op, asyparm* p) {
  // Tests the port rather than ASY_OPEN, because asyopen and asyclose call in while that flag is
  // clear.
  if (h < 0 || h >= ASY_SLOTS || asyports[h].port == 0) return ASY_BADHANDLE;
  asyport& a = asyports[h];
  int r = 0;
  switch (op) {
    case ASY_GET:
      get(a, p);
      return 0;
    case ASY_SET:
      set(a, p);
      return 0;
    case ASY_ATTN:
      return attention(a);
    default:
      break;
  }
  int was = int_off();
  switch (op) {
    case ASY_TXFREE:
      // One place stays unused: size 256 with 10 bytes waiting leaves 245.
      r = a.txsize - asycount(a.txget, a.txput, a.txsize) - 1;
      break;
    case ASY_RXCOUNT:
      r = asycount(a.rxget, a.rxput, a.rxsize);
      break;
    case ASY_TXFLUSH:
      a.txput = a.txget.load();
      break;
    case ASY_RXFLUSH:
      // Sends no XON and does not raise RTS; the next asyread does, even if it finds no bytes.
      a.rxget = a.rxput.load();
      break;
    case ASY_TXCOUNT:
      r = asycount(a.txget, a.txput, a.txsize);
      break;
    default:
      break;
  }
  if (was) int_on();
  return r;
}

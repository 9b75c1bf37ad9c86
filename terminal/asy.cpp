// The driver's open, close, read and write.
#include <new>

#include "terminal/asy.h"

// Runs two serial port slots between a foreground program and the interrupt handler. Opening
// claims a free slot, probes the UART, saves its settings, then builds the rings and hooks the
// interrupt; closing undoes this and writes the settings back. Writes fill the transmit ring and
// start an idle transmitter, after which the handler keeps it going; reads drain the receive ring
// and lift flow control. Both sides share the flags word, so on an open slot it is changed here
// only with interrupts off.
asyport asyports[ASY_SLOTS];

namespace {

constexpr uint8_t ASY_XON = 0x11;
const pc_isr ASY_ENTRY[ASY_SLOTS] = {asyint0, asyint1};

bool valid(int h) { return h >= 0 && h < ASY_SLOTS; }

void free_rings(asyport& a) {
  delete[] a.rxring;
  delete[] a.txring;
  a.rxring = nullptr;
  a.txring = nullptr;
}

// Clears (on) or sets (off) the line's bit in its controller's mask register.
void unmask(const asyport& a, bool on) {
  uint16_t reg = a.line < 8 ? 0x21 : 0xA1;
  uint8_t bit = a.line < 8 ? uint8_t(a.mask) : uint8_t(a.mask >> 8);
  uint8_t m = inb(reg);
  outb(reg, on ? uint8_t(m & ~bit) : uint8_t(m | bit));
}

// With bit 7 of the line control register set, the base address is the divisor's low byte, which
// must hold all 256 values; the old one is put back.
bool divisor_latch_works(uint16_t base) {
  uint8_t lcr = inb(uint16_t(base + 3));
  outb(uint16_t(base + 3), lcr | 0x80);
  uint8_t keep = inb(base);
  bool ok = true;
  for (int v = 0; v < 256; v++) {
    outb(base, uint8_t(v));
    if (inb(base) != v) ok = false;
  }
  outb(base, keep);
  outb(uint16_t(base + 3), lcr & 0x7F);
  return ok;
}

}  // namespace

int asyopen(int port, int line, int rxsize, int txsize) {
  int h = 0;
  while (h < ASY_SLOTS && (asyports[h].flags & ASY_OPEN)) h++;
  if (h == ASY_SLOTS) return ASY_NOROOM;
  if (rxsize < ASY_MINRING || rxsize > ASY_MAXRING || txsize < ASY_MINRING || txsize > ASY_MAXRING)
    return ASY_BADSIZE;
  asyport& a = asyports[h];
  uint16_t base = uint16_t(port);
  // Ports 1 to 4 index the BIOS table of UART addresses, so port 2 reads the word at 0040:0002;
  // other values are the base address itself.
  if (port >= 1 && port <= 4) base = pc_peekw(0x40, uint16_t(2 * (port - 1)));
  a.port = base;
  a.flags = 0;
  if (line < 0 || line >= 16 || base == 0 || (inb(uint16_t(base + 2)) & 0xF8) ||
      !divisor_latch_works(base)) {
    a.port = 0;
    return ASY_NOPORT;
  }
  // Needs a.port set, and must precede the register writes below, which would overwrite the
  // settings being saved.
  asyctl(h, ASY_GET, &a.saved);
  a.line = uint16_t(line);
  a.mask = uint16_t(1u << line);
  a.vector = uint16_t(line < 8 ? 0x08 + line : 0x70 + line - 8);
  a.msr = a.saved.msr;
  a.lsr = a.saved.lsr;
  a.oldvect = pc_getvect(a.vector);
  free_rings(a);
  a.rxring = new (std::nothrow) uint8_t[rxsize];
  if (!a.rxring) return ASY_NOROOM;
  a.rxsize = uint16_t(rxsize);
  a.rxget = 0;
  a.rxput = 0;
  // With 256 bytes: XOFF at 191, XON at 64, RTS off at 223, RTS on at 32. The gaps stop flow
  // control from flapping.
  a.xofflevel = uint16_t(6 * rxsize / 8 - 1);
  a.xonlevel = uint16_t(2 * rxsize / 8);
  a.rtsofflevel = uint16_t(7 * rxsize / 8 - 1);
  a.rtsonlevel = uint16_t(rxsize / 8);
  a.txring = new (std::nothrow) uint8_t[txsize];
  if (!a.txring) {
    free_rings(a);
    return ASY_NOROOM;
  }
  a.txsize = uint16_t(txsize);
  a.txnews = uint16_t(txsize / 2);
  a.rxnews = 1;
  a.txget = 0;
  a.txput = 0;
  outb(uint16_t(base + 1), 0);
  outb(uint16_t(base + 3), 0x03);
  outb(uint16_t(base + 4), 0x08);
  while (inb(uint16_t(base + 5)) & 0x01) inb(base);
  // Reading these registers clears stale modem and line status causes before interrupts are
  // enabled.
  inb(uint16_t(base + 6));
  inb(uint16_t(base + 5));
  int_off();
  pc_setvect(a.vector, ASY_ENTRY[h]);
  unmask(a, true);
  a.flags |= ASY_OPEN;  // before the handler can run: it writes the whole word back
  asywatch(a);
  int_on();
  outb(uint16_t(base + 1), 0x0F);
  return h;
}

int asyclose(int h, int nowait) {
  if (!valid(h)) return ASY_BADHANDLE;
  asyport& a = asyports[h];
  if (!(a.flags & ASY_OPEN)) return ASY_NOTOPEN;
  // The handler empties the ring; a peer holding XOFF prolongs this wait unless nowait is set.
  if (!nowait)
    while (a.txget != a.txput) pc_sleep_ms(1);
  int_off();
  a.flags &= ~ASY_OPEN;
  unmask(a, false);
  outb(uint16_t(a.port + 1), 0);
  outb(uint16_t(a.port + 4), 0);
  pc_setvect(a.vector, a.oldvect);
  pc_rx_watch(a.port, 0);
  int_on();
  asyctl(h, ASY_SET, &a.saved);
  free_rings(a);
  return 0;
}

int asywrite(int h, const uint8_t* buf, int n) {
  if (!valid(h)) return ASY_BADHANDLE;
  asyport& a = asyports[h];
  if (!(a.flags & ASY_OPEN)) return ASY_NOTOPEN;
  int done = 0;
  uint16_t put = a.txput;
  while (done < n) {
    uint16_t next = put + 1 == a.txsize ? 0 : put + 1;
    if (next == a.txget) break;  // full at size - 1
    a.txring[put] = buf[done++];
    put = next;
    a.txput = put;
  }
  int was = int_off();
  uint16_t f = a.flags, get = a.txget;
  // An idle transmitter raises no interrupt, so the first byte is sent from here.
  if (done > 0 && !(f & ASY_TXBUSY) && get != a.txput && !(f & (ASY_XOFFRCVD | ASY_CTSHOLD))) {
    outb(a.port, a.txring[get]);
    a.txget = get + 1 == a.txsize ? 0 : get + 1;
    a.flags = f | ASY_TXBUSY;
  }
  if (was) int_on();
  return done;
}

int asyread(int h, uint8_t* buf, int max) {
  if (!valid(h)) return ASY_BADHANDLE;
  asyport& a = asyports[h];
  if (!(a.flags & ASY_OPEN)) return ASY_NOTOPEN;
  int done = 0;
  uint16_t get = a.rxget;
  bool strip = a.flags & ASY_STRIP;
  while (done < max && get != a.rxput) {
    uint8_t b = a.rxring[get];
    buf[done++] = strip ? uint8_t(b & 0x7F) : b;
    get = get + 1 == a.rxsize ? 0 : get + 1;
    a.rxget = get;
  }
  int was = int_off();
  uint16_t f = a.flags, before = f;
  uint16_t n = asycount(a.rxget, a.rxput, a.rxsize);
  if ((f & ASY_HWFLOW) && (f & ASY_RTSOFF) && n <= a.rtsonlevel) {
    outb(uint16_t(a.port + 4), inb(uint16_t(a.port + 4)) | 0x02);
    f &= ~ASY_RTSOFF;
  }
  if ((f & ASY_XONXOFF) && (f & ASY_XOFFSENT) && n <= a.xonlevel) {
    f &= ~ASY_XOFFWANT;
    // When busy, clearing ASY_XOFFWANT is enough: the next transmit interrupt sends the XON.
    if (!(f & ASY_TXBUSY)) {
      outb(a.port, ASY_XON);
      f = (f & ~ASY_XOFFSENT) | ASY_TXBUSY;
    }
  }
  a.flags = f;
  if (f != before) asywatch(a);  // the next XOFF or RTS mark counts again
  if (was) int_on();
  return done;
}

void asyreset() {
  for (auto& a : asyports) {
    free_rings(a);
    a.flags = 0;
    a.port = 0;
    a.txget = a.txput = a.rxget = a.rxput = 0;
    a.msr = a.lsr = 0;
    a.oldvect = nullptr;
    a.saved = asyparm{};
  }
  isr_seen = 0;
}

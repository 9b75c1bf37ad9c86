// Serial port access: the UART of COM1 or COM2, its receive interrupt
// handler and the 128-byte receive ring with RTS flow control.
#include "terminal1x/kq1x.h"

namespace {

constexpr uint16_t PORT_PIC = 0x20;  // 8259 command port (end of interrupt)
constexpr uint16_t PORT_IMR = 0x21;  // 8259 mask register
constexpr int UART_DATA = 0, UART_IER = 1, UART_LCR = 3, UART_MCR = 4, UART_LSR = 5,
              UART_MSR = 6;
constexpr uint8_t MCR_RTS = 0x02;

struct port_desc {
  uint16_t base;  // V1.05's fixed address
  uint16_t bios;  // offset of the base word in the BIOS data area (V1.19)
  int vector;
  uint8_t enable;   // AND into the mask register
  uint8_t disable;  // OR into the mask register
  uint8_t eoi;
};

constexpr port_desc PORT_DESC[2] = {
    {0x3F8, 0x0000, 0x0C, 0xEF, 0x10, 0x64},
    {0x2F8, 0x0002, 0x0B, 0xF7, 0x08, 0x63},
};

// Tells the machine which received byte the handler acts on next: the one
// that leaves 97 waiting and drops RTS, so it comes in on time however the
// device thread batches the bytes before it.
void watch(uint8_t put, uint8_t take) {
  int w = (put - take) & (KQ1X_RING - 1);
  pc_rx_watch(kqx.base, w <= KQ1X_RTS_OFF ? KQ1X_RTS_OFF + 1 - w : 0);
}

// Empties the ring and raises RTS; interrupts must be off.
void ring_clear() {
  kqx.put = 0;
  kqx.take = 0;
  outb(kqx.base + UART_MCR, inb(kqx.base + UART_MCR) | MCR_RTS);
  watch(0, 0);
}

// Receive interrupt: one byte into the ring, RTS off when 97 wait. A
// program waiting for the line hears of it (pc_news).
void rx_isr() {
  uint16_t base = kqx.base;
  uint8_t b = inb(base + UART_DATA);
  bool store = true;
  if constexpr (KQ1X_V119) {
    b &= 0x7F;
    if (b == KQ1X_XON || b == KQ1X_XOFF) {
      kqx.flow_state = b;
      store = false;
    }
  }
  if (store) {
    uint8_t put = kqx.put, take = kqx.take;
    int w = (put - take) & (KQ1X_RING - 1);
    if (w == KQ1X_RING - 1) {
      kqx.overflow_flag = 1;
      pc_news();
    } else {
      kqx.rxring[put] = b;
      kqx.put = (put + 1) & (KQ1X_RING - 1);
      if (w == KQ1X_RTS_OFF) outb(base + UART_MCR, inb(base + UART_MCR) & ~MCR_RTS);
      if (w + 1 == kqx.rx_news || w == KQ1X_RTS_OFF) pc_news();
    }
  } else {
    pc_news();  // XON or XOFF
  }
  watch(kqx.put, kqx.take);
  // The model gives the interrupt lock back when the handler returns.
  outb(PORT_PIC, kqx.eoi);
}

}  // namespace

int port_open(int n) {
  if (kqx.base != 0 || (n != 0 && n != 1)) return 1;
  const port_desc& d = PORT_DESC[n];
  uint16_t base = KQ1X_V105 ? d.base : pc_peekw(0x40, d.bios);
  if (base == 0) return 1;  // no such port in the BIOS data area
  int_off();
  kqx.base = base;
  kqx.vector = d.vector;
  kqx.irq_bit = d.disable;
  kqx.eoi = d.eoi;
  kqx.overflow_flag = 0;
  kqx.oldvec = pc_getvect(d.vector);
  pc_setvect(d.vector, rx_isr);
  ring_clear();
  outb(PORT_IMR, inb(PORT_IMR) & d.enable);
  outb(base + UART_LCR, 0x03);
  outb(base + UART_IER, 0x01);
  outb(base + UART_MCR, 0x0B);
  inb(base + UART_DATA);
  kqx.flow_state = KQ1X_XON;
  kqx.last_time = timeofday();
  kqx.last_ms = pc_now_ms();
  int_on();
  return 0;
}

int port_close() {
  if (kqx.base == 0) return 1;
  int_off();
  outb(kqx.base + UART_MCR, 0);
  outb(PORT_IMR, inb(PORT_IMR) | kqx.irq_bit);
  pc_setvect(kqx.vector, kqx.oldvec);
  kqx.base = 0;
  int_on();
  return 0;
}

void rx_reset() {
  int_off();
  ring_clear();
  int_on();
}

void set_divisor(uint16_t d) {
  // With the divisor latch selected the handler would read the latch
  // instead of the data, so no interrupt may come in between.
  int_off();
  uint8_t lcr = inb(kqx.base + UART_LCR);
  outb(kqx.base + UART_LCR, lcr | 0x80);
  outb(kqx.base + 0, uint8_t(d & 0xFF));
  outb(kqx.base + 1, uint8_t(d >> 8));
  outb(kqx.base + UART_LCR, lcr & 0x7F);
  int_on();
}

void set_break(int on) {
  uint8_t lcr = inb(kqx.base + UART_LCR);
  outb(kqx.base + UART_LCR, on ? (lcr | 0x40) : (lcr & ~0x40));
}

int rx_waiting() { return (kqx.put.load() - kqx.take.load()) & (KQ1X_RING - 1); }

int rx_take() {
  int_off();
  uint8_t put = kqx.put, take = kqx.take;
  int w = (put - take) & (KQ1X_RING - 1);
  if (w == 0) {
    int_on();
    return 0;
  }
  uint8_t b = kqx.rxring[take];
  kqx.take = (take + 1) & (KQ1X_RING - 1);
  if (w == KQ1X_RTS_ON) {
    outb(kqx.base + UART_MCR, inb(kqx.base + UART_MCR) | MCR_RTS);
    watch(put, kqx.take);
  }
  int_on();
  return 256 + b;
}

int port_status() {
  uint8_t lsr = inb(kqx.base + UART_LSR);
  uint8_t msr = inb(kqx.base + UART_MSR);
  int s = 0;
  if (!(lsr & 0x20)) s |= 1;
  if (!(msr & 0x10)) s |= 2;
  if (KQ1X_V119 && kqx.flow_state == KQ1X_XOFF) s |= 2;
  if (!(msr & 0x20)) s |= 4;
  return s;
}

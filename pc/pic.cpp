// The 8259 pair: master at 0x20/0x21 (lines 0-7), slave at 0xA0/0xA1
// (lines 8-15, cascaded on master line 2). Edge-triggered requests, fully
// nested priority, non-specific and specific end of interrupt.
#include "pc/machine.h"

namespace {

// Lowest set bit (highest priority), or -1.
int first(uint8_t bits) {
  for (int i = 0; i < 8; i++)
    if (bits & (1 << i)) return i;
  return -1;
}

// The request a controller would pass on now, or -1.
int pending(const pc_pic& p, uint8_t extra) {
  int n = first(uint8_t((p.irr | extra) & ~p.imr));
  if (n < 0) return -1;
  // A line in service at equal or higher priority holds it back.
  if (p.isr & uint8_t((2 << n) - 1)) return -1;
  return n;
}

}  // namespace

void pic_raise(int irq) {
  if (irq < 0 || irq > 15) return;
  pcm.pic[irq >> 3].irr |= uint8_t(1 << (irq & 7));
  pc_kick_irq(pc_host_ns());  // raised by a register access: the device thread delivers it
}

int pic_next() {
  int s = pending(pcm.pic[1], 0);
  int m = pending(pcm.pic[0], s >= 0 ? 0x04 : 0);
  if (m < 0) return -1;
  if (m == 2 && s >= 0) return 8 + s;
  return m;
}

void pic_ack(int irq) {
  uint8_t bit = uint8_t(1 << (irq & 7));
  if (irq < 8) {
    pcm.pic[0].irr &= uint8_t(~bit);
    pcm.pic[0].isr |= bit;
  } else {
    pcm.pic[1].irr &= uint8_t(~bit);
    pcm.pic[1].isr |= bit;
    pcm.pic[0].isr |= 0x04;
  }
}

uint8_t pic_read(int which, int reg) {
  const pc_pic& p = pcm.pic[which];
  if (reg == 1) return p.imr;
  return p.read_isr ? p.isr : p.irr;
}

void pic_write(int which, int reg, uint8_t v) {
  pc_pic& p = pcm.pic[which];
  if (reg == 1) {
    if (p.icw_step > 0) {
      // ICW2 (vector base, kept fixed by the model), ICW3, ICW4.
      p.icw_step = p.icw_step >= 3 ? 0 : p.icw_step + 1;
      return;
    }
    p.imr = v;
    pc_kick();
    return;
  }
  if (v & 0x10) {  // ICW1: start of initialisation
    p.imr = 0;
    p.isr = 0;
    p.irr = 0;
    p.read_isr = false;
    p.icw_step = 1;
    return;
  }
  if ((v & 0x18) == 0x08) {  // OCW3
    if ((v & 0x03) == 0x02) p.read_isr = false;
    if ((v & 0x03) == 0x03) p.read_isr = true;
    return;
  }
  // OCW2: end of interrupt.
  switch (v & 0xE0) {
    case 0x20: {  // non-specific: the highest-priority line in service
      int n = first(p.isr);
      if (n >= 0) p.isr &= uint8_t(~(1 << n));
      break;
    }
    case 0x60:  // specific
      p.isr &= uint8_t(~(1 << (v & 7)));
      break;
    default:
      break;
  }
  pc_kick();
}

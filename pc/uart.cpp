// The 8250/16450 UART: registers, interrupt identification by priority,
// output and input paced at the programmed rate (ten bit times a character).
#include "pc/machine.h"

namespace {

constexpr uint8_t LSR_DR = 0x01, LSR_ERRS = 0x1E, LSR_THRE = 0x20, LSR_TEMT = 0x40;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT1 = 0x04, MCR_OUT2 = 0x08,
                  MCR_LOOP = 0x10;
// A NUL sent at this divisor or slower (110 baud and below) is the attention pulse.
constexpr uint32_t UART_ATTN_DIVISOR = 1047;

uint32_t divisor(const pc_uart& u) {
  uint32_t d = uint32_t(u.dll) | uint32_t(u.dlm) << 8;
  return d ? d : 65536;  // the 8250's counter wraps: 0 counts as 65536
}

void start_tx(pc_uart& u, int64_t at) {
  u.tsr = u.thr;
  u.thr_full = false;
  u.tsr_busy = true;
  u.lsr = uint8_t((u.lsr | LSR_THRE) & ~LSR_TEMT);
  u.thre_int = true;
  u.tx_done = at + uart_chartime(u);
  u.attn = false;
  u.nosend = false;
  if (u.tsr == 0 && divisor(u) >= UART_ATTN_DIVISOR && u.line.kind == PC_LINE_HOST &&
      !(u.mcr & MCR_LOOP)) {
    // Hold the line in the space state for the start bit and eight zero
    // bits where the host can; elsewhere the NUL itself goes out.
    u.attn = host_break(u.line, true);
    u.nosend = u.attn;
  }
}

void modem_lines(const pc_uart& u, bool* cts, bool* dsr, bool* ri, bool* dcd) {
  if (u.mcr & MCR_LOOP) {
    *cts = u.mcr & MCR_RTS;
    *dsr = u.mcr & MCR_DTR;
    *ri = u.mcr & MCR_OUT1;
    *dcd = u.mcr & MCR_OUT2;
  } else {
    *cts = u.line.cts;
    *dsr = u.line.dsr;
    *ri = u.line.ri;
    *dcd = u.line.dcd;
  }
}

uint8_t msr_value(const pc_uart& u) {
  bool cts, dsr, ri, dcd;
  modem_lines(u, &cts, &dsr, &ri, &dcd);
  return uint8_t(u.msr_delta | (cts ? 0x10 : 0) | (dsr ? 0x20 : 0) | (ri ? 0x40 : 0) |
                 (dcd ? 0x80 : 0));
}

// Modem inputs as they were before a change of MCR (loopback follows MCR).
void modem_change(pc_uart& u, uint8_t old_msr) {
  uint8_t now = msr_value(u) & 0xF0;
  uint8_t was = old_msr & 0xF0;
  if ((now ^ was) & 0x10) u.msr_delta |= 0x01;
  if ((now ^ was) & 0x20) u.msr_delta |= 0x02;
  if ((was & 0x40) && !(now & 0x40)) u.msr_delta |= 0x04;
  if ((now ^ was) & 0x80) u.msr_delta |= 0x08;
}

// A host line without modem lines (a pseudo-terminal) has no RTS wire: the
// peer is held as an RTS/CTS cable would hold it. While RTS is off no new
// byte starts into the receiver; the ones read ahead wait, and the rest stay
// in the host's buffer, which stops the writer when it fills.
bool rts_held(const pc_uart& u) {
  return u.line.kind == PC_LINE_HOST && !u.line.has_modem && !(u.mcr & MCR_RTS) &&
         !(u.mcr & MCR_LOOP);
}

}  // namespace

int64_t uart_chartime(const pc_uart& u) {
  if (!pcm.paced) return 0;
  // 115200 / divisor baud; ten bit times a character.
  return int64_t(divisor(u)) * 10 * 1000000000LL / 115200;
}

void uart_reset(pc_uart& u, uint16_t base, int irq) {
  pc_line keep = std::move(u.line);
  u = pc_uart{};
  u.base = base;
  u.irq = irq;
  u.line = std::move(keep);
}

void uart_update(pc_uart& u) {
  bool cause = ((u.ier & 0x04) && (u.lsr & LSR_ERRS)) || ((u.ier & 0x01) && (u.lsr & LSR_DR)) ||
               ((u.ier & 0x02) && u.thre_int) || ((u.ier & 0x08) && u.msr_delta);
  bool level = cause && (u.mcr & MCR_OUT2);
  if (level && !u.intr) pic_raise(u.irq);
  u.intr = level;
}

void uart_modem_in(pc_uart& u, bool cts, bool dsr, bool ri, bool dcd) {
  uint8_t old = msr_value(u);
  u.line.cts = cts;
  u.line.dsr = dsr;
  u.line.ri = ri;
  u.line.dcd = dcd;
  if (!(u.mcr & MCR_LOOP)) modem_change(u, old);
  uart_update(u);
}

uint8_t uart_read(pc_uart& u, int reg) {
  bool dlab = u.lcr & 0x80;
  uint8_t v = 0;
  switch (reg) {
    case 0:
      if (dlab) return u.fault & PC_FAULT_LATCH ? uint8_t(u.dll & 0xFE) : u.dll;
      v = u.rbr;
      if ((u.lsr & LSR_DR) && u.rx_busy) pc_kick();  // the next byte may come in now
      u.lsr &= uint8_t(~LSR_DR);
      break;
    case 1:
      return dlab ? u.dlm : u.ier;
    case 2:
      if ((u.ier & 0x04) && (u.lsr & LSR_ERRS)) v = 0x06;
      else if ((u.ier & 0x01) && (u.lsr & LSR_DR)) v = 0x04;
      else if ((u.ier & 0x02) && u.thre_int) {
        v = 0x02;
        u.thre_int = false;  // reading the identification clears this cause
      } else if ((u.ier & 0x08) && u.msr_delta) v = 0x00;
      else v = 0x01;
      if (u.fault & PC_FAULT_IIR) v |= 0xC0;
      break;
    case 3:
      return u.lcr;
    case 4:
      return u.mcr;
    case 5:
      v = u.lsr;
      u.lsr &= uint8_t(~LSR_ERRS);
      break;
    case 6:
      v = msr_value(u);
      u.msr_delta = 0;
      break;
    default:
      return u.scr;
  }
  uart_update(u);
  return v;
}

void uart_write(pc_uart& u, int reg, uint8_t v) {
  bool dlab = u.lcr & 0x80;
  switch (reg) {
    case 0:
      if (dlab) {
        u.dll = v;
        line_format(u);
        break;
      }
      u.thr = v;  // a byte still waiting in the register is overwritten
      u.thr_full = true;
      u.thre_int = false;
      u.lsr &= uint8_t(~(LSR_THRE | LSR_TEMT));
      if (!u.tsr_busy) start_tx(u, pc_host_ns());
      pc_kick();
      break;
    case 1:
      if (dlab) {
        u.dlm = v;
        line_format(u);
        break;
      }
      u.ier = v & 0x0F;
      if ((u.ier & 0x02) && !u.thr_full) u.thre_int = true;
      break;
    case 2:
      break;  // no FIFO on the 16450
    case 3: {
      bool brk = v & 0x40;
      u.lcr = v;
      line_format(u);
      if (brk != u.brk) {
        u.brk = brk;
        if (brk) u.line.breaks++;
        if (u.line.kind == PC_LINE_HOST && !(u.mcr & MCR_LOOP)) host_break(u.line, brk);
      }
      break;
    }
    case 4: {
      uint8_t old = msr_value(u);
      bool held = rts_held(u);
      u.mcr = v & 0x1F;
      if (held && !rts_held(u)) pc_kick();  // held bytes may come in now
      if (u.mcr & MCR_LOOP || old != msr_value(u)) modem_change(u, old);
      if (u.line.kind == PC_LINE_HOST) host_apply(u);
      break;
    }
    case 5:
    case 6:
      break;  // factory test registers
    default:
      u.scr = v;
      break;
  }
  uart_update(u);
}

int64_t uart_step(pc_uart& u, int64_t now) {
  int64_t next = 0;
  auto due = [&](int64_t t) {
    if (t > 0 && (next == 0 || t < next)) next = t;
  };
  // Transmitter.
  if (u.tsr_busy) {
    int64_t bit = uart_chartime(u) / 10;
    if (u.attn && now >= u.tx_done - bit) {
      host_break(u.line, false);  // the stop bit
      u.attn = false;
    }
    bool waiting = false;
    if (!u.attn && now >= u.tx_done) {
      if (u.nosend || line_send(u, u.tsr)) {
        u.tsr_busy = false;
        u.nosend = false;
        if (u.thr_full) start_tx(u, u.tx_done >= now - uart_chartime(u) ? u.tx_done : now);
        else u.lsr |= LSR_TEMT;
      } else {
        waiting = true;  // the host has no room; its poll for output wakes us
      }
    }
    if (u.tsr_busy && !waiting) due(u.attn ? u.tx_done - bit : u.tx_done);
  }
  // Receiver: one character time per byte; a byte waits while the last
  // one has not been read (the host side holds it), so nothing is lost here.
  bool held = rts_held(u);
  if (!u.rx_busy && !u.line.rxq.empty() && !held) {
    u.rx_next = u.line.rxq.front();
    u.line.rxq.pop_front();
    u.rx_busy = true;
    int64_t start = u.rx_done > now ? u.rx_done : now;
    u.rx_done = start + uart_chartime(u);
  }
  if (u.rx_busy) {
    if (now >= u.rx_done && !(u.lsr & LSR_DR)) {
      u.rbr = u.rx_next.byte;
      u.lsr |= uint8_t(LSR_DR | (u.rx_next.lsr & LSR_ERRS));
      u.rx_busy = false;
      if (!u.line.rxq.empty() && !held) {
        u.rx_next = u.line.rxq.front();
        u.line.rxq.pop_front();
        u.rx_busy = true;
        u.rx_done = (u.rx_done > now - uart_chartime(u) ? u.rx_done : now) + uart_chartime(u);
      }
    }
    if (u.rx_busy && !(u.lsr & LSR_DR)) due(u.rx_done);
  }
  uart_update(u);
  return next;
}

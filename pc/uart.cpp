// The 8250/16450 UART: registers, interrupt identification by priority,
// output and input paced at the programmed rate (ten bit times a character).
#include "pc/machine.h"

namespace {

// A NUL sent at this divisor or slower (110 baud and below) is the attention pulse.
constexpr uint32_t UART_ATTN_DIVISOR = 1047;

uint32_t divisor(const pc_uart& u) {
  uint32_t d = uint32_t(u.dll) | uint32_t(u.dlm) << 8;
  return d ? d : 65536;  // the 8250's counter wraps: 0 counts as 65536
}

bool loop(const pc_uart& u) { return u.mcr & UART_MCR_LOOP; }

void start_tx(pc_uart& u, int64_t at) {
  u.tsr = u.thr;
  u.thr_full = false;
  u.tsr_busy = true;
  u.lsr = uint8_t((u.lsr | UART_LSR_THRE) & ~UART_LSR_TEMT);
  u.thre_int = true;
  u.tx_done = at + uart_chartime(u);
  u.attn = false;
  u.nosend = false;
  if (u.tsr == 0 && divisor(u) >= UART_ATTN_DIVISOR && (u.line.caps & PC_LINE_BREAK) && !loop(u)) {
    // Hold the line in the space state for the start bit and eight zero
    // bits where the line can; elsewhere the NUL itself goes out.
    u.attn = line_break(u, true) == 1;
    u.nosend = u.attn;
  }
}

// The modem inputs: in loopback the UART's own outputs.
uint8_t modem_lines(const pc_uart& u) {
  if (!loop(u)) return u.modem;
  return uint8_t((u.mcr & UART_MCR_RTS ? UART_MSR_CTS : 0) | (u.mcr & UART_MCR_DTR ? UART_MSR_DSR : 0) |
                 (u.mcr & UART_MCR_OUT1 ? UART_MSR_RI : 0) | (u.mcr & UART_MCR_OUT2 ? UART_MSR_DCD : 0));
}

uint8_t msr_value(const pc_uart& u) { return uint8_t(u.msr_delta | modem_lines(u)); }

// Modem inputs as they were before a change (of the line, or of MCR in loopback).
void modem_change(pc_uart& u, uint8_t old_msr) {
  uint8_t now = msr_value(u) & 0xF0;
  uint8_t was = old_msr & 0xF0;
  if ((now ^ was) & UART_MSR_CTS) u.msr_delta |= UART_MSR_DCTS;
  if ((now ^ was) & UART_MSR_DSR) u.msr_delta |= UART_MSR_DDSR;
  if ((was & UART_MSR_RI) && !(now & UART_MSR_RI)) u.msr_delta |= UART_MSR_TERI;
  if ((now ^ was) & UART_MSR_DCD) u.msr_delta |= UART_MSR_DDCD;
}

// A line without an RTS wire (a pseudo-terminal) holds the peer as an
// RTS/CTS cable would: while RTS is off no new byte starts into the
// receiver; the ones read ahead wait, and the rest stay with the host,
// which stops the writer when its buffer fills.
bool rts_held(const pc_uart& u) {
  return (u.line.caps & PC_LINE_RTSHOLD) && !(u.mcr & UART_MCR_RTS) && !loop(u);
}

// How far back a byte may follow on from the one before it in the
// transmitter: a character time (the device thread woke a little late), or,
// for a polling program waiting on the transmitter, two quanta.
int64_t follow_window(const pc_uart& u) { return u.tx_follow ? 2 * pcm.quantum : uart_chartime(u); }

// When a byte given to an idle transmitter starts: now, or for a polling
// program that waited on the transmitter (pc_tx_wait), when the last byte
// ended, as if it had polled all along; not after a longer pause of its
// own, nor across a change of speed or format.
int64_t tx_start(pc_uart& u, int64_t now) {
  if (!u.tx_follow) return now;
  if (u.tx_idle_at && u.tx_idle_at < now && now - u.tx_idle_at <= follow_window(u)) return u.tx_idle_at;
  if (!u.tx_idle_at || u.tx_idle_at < now) u.tx_follow = false;
  return now;
}

// Takes the next byte off the line into the receiver's shift register.
void rx_start(pc_uart& u, int64_t start) {
  u.rx_next = u.line.rxq.front();
  u.line.rxq.pop_front();
  u.rx_busy = true;
  u.rx_done = start + uart_chartime(u);
}

}  // namespace

int64_t uart_chartime(const pc_uart& u) {
  if (!pcm.paced) return 0;
  // 115200 / divisor baud; ten bit times a character.
  return int64_t(divisor(u)) * 10 * 1000000000LL / UART_CLOCK;
}

int64_t uart_watch_at(const pc_uart& u, int64_t now) {
  if (u.rx_watch <= 0) return 0;
  // Each byte takes a character time in the receiver after the one before.
  int64_t c = uart_chartime(u);
  if (u.rx_busy) return u.rx_done + (u.rx_watch - 1) * c;
  return now + u.rx_watch * c;
}

pc_lineformat uart_format(const pc_uart& u) {
  pc_lineformat f;
  uint32_t d = divisor(u);
  f.baud = d < UART_ATTN_DIVISOR ? UART_CLOCK / d : 0;
  f.bits = uint8_t(5 + (u.lcr & UART_LCR_SIZE));
  f.stop = u.lcr & UART_LCR_STOP2 ? 2 : 1;
  if (!(u.lcr & UART_LCR_PARITY)) f.parity = 'N';
  else if (u.lcr & UART_LCR_STICK) f.parity = u.lcr & UART_LCR_EVEN ? 'S' : 'M';
  else f.parity = u.lcr & UART_LCR_EVEN ? 'E' : 'O';
  return f;
}

void uart_reset(pc_uart& u, uint16_t base, int irq) {
  pc_hostline keep = std::move(u.line);
  bool opened = u.opened;
  u = pc_uart{};
  u.base = base;
  u.irq = irq;
  u.line = std::move(keep);
  u.opened = opened;
}

void uart_update(pc_uart& u) {
  bool cause = ((u.ier & UART_IER_RLS) && (u.lsr & UART_LSR_ERRS)) ||
               ((u.ier & UART_IER_RDA) && (u.lsr & UART_LSR_DR)) ||
               ((u.ier & UART_IER_THRE) && u.thre_int) || ((u.ier & UART_IER_MS) && u.msr_delta);
  bool level = cause && (u.mcr & UART_MCR_OUT2);
  if (level && !u.intr) pic_raise(u.irq);
  u.intr = level;
}

void uart_modem_in(pc_uart& u, uint8_t modem) {
  uint8_t old = msr_value(u);
  u.modem = modem & PC_MODEM_ALL;
  if (!loop(u)) modem_change(u, old);
  uart_update(u);
}

uint8_t uart_read(pc_uart& u, int reg) {
  bool dlab = u.lcr & UART_LCR_DLAB;
  uint8_t v = 0;
  switch (reg) {
    case UART_RBR:
#ifdef KQ_TEST_SEAMS
      if (dlab) return u.fault & PC_FAULT_LATCH ? uint8_t(u.dll & 0xFE) : u.dll;
#else
      if (dlab) return u.dll;
#endif
      v = u.rbr;
      if (u.lsr & UART_LSR_DR) {
        u.rx_read = pc_access_ns();
        if (u.rx_busy) pc_kick_by(u.rx_done);  // the next byte may come in now
      }
      u.lsr &= uint8_t(~UART_LSR_DR);
      break;
    case UART_IER:
      return dlab ? u.dlm : u.ier;
    case UART_IIR:
      if ((u.ier & UART_IER_RLS) && (u.lsr & UART_LSR_ERRS)) v = UART_IIR_RLS;
      else if ((u.ier & UART_IER_RDA) && (u.lsr & UART_LSR_DR)) v = UART_IIR_RDA;
      else if ((u.ier & UART_IER_THRE) && u.thre_int) {
        v = UART_IIR_THRE;
        u.thre_int = false;  // reading the identification clears this cause
      } else if ((u.ier & UART_IER_MS) && u.msr_delta) v = UART_IIR_MS;
      else v = UART_IIR_NONE;
#ifdef KQ_TEST_SEAMS
      if (u.fault & PC_FAULT_IIR) v |= 0xC0;
#endif
      break;
    case UART_LCR:
      return u.lcr;
    case UART_MCR:
      return u.mcr;
    case UART_LSR:
      v = u.lsr;
      u.lsr &= uint8_t(~UART_LSR_ERRS);
      break;
    case UART_MSR:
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
  bool dlab = u.lcr & UART_LCR_DLAB;
  switch (reg) {
    case UART_THR: {
      if (dlab) {
        u.dll = v;
        u.tx_idle_at = 0;
        line_settings(u);
        break;
      }
      u.thr = v;  // a byte still waiting in the register is overwritten
      u.thr_full = true;
      u.thre_int = false;
      u.lsr &= uint8_t(~(UART_LSR_THRE | UART_LSR_TEMT));
      int64_t at = pc_access_ns();
      if (!u.tsr_busy) start_tx(u, tx_start(u, at));
      pc_kick_by(u.tx_done > at ? u.tx_done : at);
      break;
    }
    case UART_IER:
      if (dlab) {
        u.dlm = v;
        u.tx_idle_at = 0;
        line_settings(u);
        break;
      }
      u.ier = v & 0x0F;
      if ((u.ier & UART_IER_THRE) && !u.thr_full) u.thre_int = true;
      break;
    case UART_IIR:
      break;  // no FIFO on the 16450
    case UART_LCR: {
      bool brk = v & UART_LCR_BREAK;
      if ((v ^ u.lcr) & ~UART_LCR_DLAB) u.tx_idle_at = 0;
      u.lcr = v;
      line_settings(u);
      if (brk != u.brk) {
        u.brk = brk;
        if (!loop(u)) line_break(u, brk);
      }
      break;
    }
    case UART_MCR: {
      uint8_t old = msr_value(u);
      bool held = rts_held(u);
      u.mcr = v & 0x1F;
      if (held && !rts_held(u)) pc_kick();  // held bytes may come in now
      if (loop(u) || old != msr_value(u)) modem_change(u, old);
      line_settings(u);
      break;
    }
    case UART_LSR:
    case UART_MSR:
      break;  // factory test registers
    default:
      u.scr = v;
      break;
  }
  uart_update(u);
}

// A polling program sees the UART as of now, whenever the device thread last
// woke. A line with deferred work (a test's peer) is stepped by the device
// thread only, so that work runs between one character and the next.
void uart_catchup(pc_uart& u) {
  if (std::this_thread::get_id() == pcm.dev_id || !pcm.running) return;
  if (u.line.ops && u.line.ops->deferred) return;
  int64_t now = pc_host_ns();
  int64_t next = uart_step(u, now);
  // A polling program sending a batch hands it on when it waits
  // (pc_tx_wait), not a write for each byte.
  if (!u.tx_follow) line_flush(u);
  // The device thread delivers what is due now and waits for the rest.
  if (u.line.want_out || (pic_next() >= 0 && now < u.on_time_until)) pc_kick();
  else if (pic_next() >= 0) pc_kick_irq(now);
  else if (next) pc_kick_by(next);
}

int64_t uart_step(pc_uart& u, int64_t now) {
  int64_t next = 0;
  auto due = [&](int64_t t) {
    if (t > 0 && (next == 0 || t < next)) next = t;
  };
  // Without pacing a character takes no time: it is done at this step
  // whatever time the step stands for. (The device thread's rounds may stand
  // for a time behind the program's accesses; with no time between the
  // received bytes that time would never move on, and a byte the program
  // gave the transmitter would wait behind every byte received.)
  bool at_once = !pcm.paced;
  // Transmitter.
  if (u.tsr_busy) {
    int64_t bit = uart_chartime(u) / 10;
    if (u.attn && (at_once || now >= u.tx_done - bit)) {
      line_break(u, false);  // the stop bit
      u.attn = false;
    }
    bool waiting = false;
    if (!u.attn && (at_once || now >= u.tx_done)) {
      if (u.nosend || line_send(u, u.tsr)) {
        u.tsr_busy = false;
        u.nosend = false;
        if (u.thr_full) {
          start_tx(u, u.tx_done >= now - follow_window(u) ? u.tx_done : now);
        } else {
          u.lsr |= UART_LSR_TEMT;
          u.tx_idle_at = u.tx_done;
        }
      } else {
        waiting = true;  // the line has no room; its wait for output wakes us
      }
    }
    // (A polling program waiting on the transmitter takes its bytes on
    // itself; the look-in below is the thread's part.)
    if (u.tsr_busy && !waiting && (!u.tx_follow || u.attn)) due(u.attn ? u.tx_done - bit : u.tx_done);
  }
  // A polling program waiting on the transmitter finishes its own bytes
  // (its accesses, pc_tx_wait); the device thread looks in once a quantum
  // for what it leaves, until the transmitter has been idle for longer than
  // a byte may follow on.
  if (u.tx_follow) {
    if (!u.tsr_busy && now - u.tx_idle_at > follow_window(u)) u.tx_follow = false;
    else due(now + pcm.quantum);
  }
  // Receiver: one character time per byte; a byte waits while the last
  // one has not been read (the line side holds it), so nothing is lost here.
  bool held = rts_held(u);
  if (!u.rx_busy && !u.line.rxq.empty() && !held) rx_start(u, u.rx_done > now ? u.rx_done : now);
  // The byte in the shift register moves on once it is whole and the last
  // one has been taken (`in`, on the model's time, however late this step
  // runs); the next one follows on from it unless this one was held back
  // for more than a character time, when the sender counts as held too.
  if (u.rx_busy && !(u.lsr & UART_LSR_DR)) {
    int64_t in = u.rx_done > u.rx_read ? u.rx_done : u.rx_read;
    if (at_once || now >= in) {
      u.rbr = u.rx_next.byte;
      u.lsr |= uint8_t(UART_LSR_DR | (u.rx_next.lsr & UART_LSR_ERRS));
      u.rx_busy = false;
      if (u.rx_before_fall && --u.rx_before_fall == 0) line_sync(u);   // the held fall now
      // The program's watched byte: its handler runs now, and what it sends
      // (an XOFF behind at most two bytes already in the transmitter) goes
      // out on the line's time.
      if (u.rx_watch > 0 && --u.rx_watch == 0) u.on_time_until = in + 4 * uart_chartime(u);
      if (!u.line.rxq.empty() && !held) rx_start(u, in - u.rx_done < uart_chartime(u) ? u.rx_done : in);
    }
    if (u.rx_busy && !(u.lsr & UART_LSR_DR)) due(u.rx_done > u.rx_read ? u.rx_done : u.rx_read);
  }
  uart_update(u);
  return next;
}

// Sending and receiving single bytes, the handshake tests and the line's
// delays and time-outs: V1.05 counts passes and polls scaled by the speed
// factor, V1.19 measures the time of day.
#include <algorithm>
#include <climits>

#include "terminal1x/kq1x.h"

namespace {

void activity() {
  kqx.idle_rounds = 0;
  kqx.last_ms = pc_now_ms();
  if constexpr (KQ1X_V105)
    kqx.idle_polls = 0;
  else
    kqx.last_time = timeofday();
}

// One round of a wait for the transmitter or the handshake lines. V1.05's
// reads with DSR or CTS off already stand for their time (linecheck). A
// full transmitter is waited for until it has room for a batch; an XOFF
// (V1.19) until the receive handler has news (the XON); CTS, which raises
// no interrupt here, is looked at every millisecond.
void wait_tick(int s) {
  stop_check();  // a signal ends the program, also while a byte is held
  if (KQ1X_V105 && s != -1 && (s & 6)) return;
  if (s == 1) {
    pc_tx_wait(kqx.base, KQ1X_QUIET_MS);
  } else if (KQ1X_V119 && s != -1 && !(s & 4) && kqx.flow_state == KQ1X_XOFF) {
    news_wait(KQ1X_NEWS_MS);
  } else {
    pc_sleep_ms(KQ1X_IDLE_MS);
  }
}

}  // namespace

void news_wait(int32_t ms) {
  int fd = pc_news_fd();
  if (fd < 0 || con_standin()) {
    pc_sleep_ms(ms);  // no machine to tell, or a test's console and clock
    return;
  }
  if (pc_news_arm()) return;
  dos_conwait_or(ms, fd);
  pc_news_seen();
}

void pace_us(int32_t us) {
  kqx.pace_debt_us += us;
  if (kqx.pace_debt_us >= 1000) {
    pc_sleep_ms(kqx.pace_debt_us / 1000);
    kqx.pace_debt_us %= 1000;
  }
}

void idle_wait(int g, bool tx) {
  // While V1.05 counts reads towards a DSR or CTS time-out, a round stands
  // for what it counted: the read (linecheck has waited its time) and an
  // empty poll. So the time-outs have their calibrated length in every
  // loop. A round that counted nothing (a typed command waiting for its
  // echo reads no status) waits a millisecond rather than spin.
  bool counting = KQ1X_V105 && ((kqx.dsr_count && !kqx.dsr_out) || (kqx.cts_count && !kqx.cts_out));
  bool checked = kqx.checked;
  kqx.checked = false;
  if (counting) {
    if (g == 0) return pace_us(KQ1X_POLL_US);
    if (!checked) pc_sleep_ms(KQ1X_IDLE_MS);
    return;
  }
  int64_t t0 = pc_now_ms();
  if (tx) {
    // A file waits for the transmitter: until it has room for a batch.
    pc_tx_wait(kqx.base, KQ1X_QUIET_MS);
  } else if (pc_news_fd() >= 0) {
    // The receive handler tells when bytes come, the console when a key
    // does: nothing is missed by waiting longer.
    news_wait(KQ1X_NEWS_MS);
  } else if (kqx.idle_rounds < KQ1X_IDLE_ROUNDS) {
    // Once nothing has happened for a while the waits grow longer.
    kqx.idle_rounds++;
    pc_sleep_ms(KQ1X_IDLE_MS);
  } else {
    pc_sleep_ms(KQ1X_QUIET_MS);
  }
  // V1.05: an empty poll stands for KQ1X_POLL_US; a longer wait after it
  // for as many polls as fit in it, so the silence count keeps its time.
  if (KQ1X_V105 && g == 0) {
    int64_t polls = (pc_now_ms() - t0) * 1000 / KQ1X_POLL_US - 1;
    if (polls > 0) kqx.idle_polls = int16_t(std::min<int64_t>(kqx.idle_polls + polls, INT16_MAX));
  }
}

int32_t timeofday() { return pc_timeofday(); }

// Hundredths from one time of day to a later one, across midnight.
int32_t tod_since(int32_t from, int32_t now) {
  int32_t d = now - from;
  if (d < 0) d += KQ1X_DAY;
  return d;
}

void delay_units(int16_t n) {
  int16_t passes = int16_t(kqx.speed_factor * 50);
  for (int16_t i = 0; i < n; i++)
    if (passes > 0) pace_us(int32_t(passes) * KQ1X_PASS_US);
}

void delay_ms(int32_t ms) {
  int32_t start = timeofday();
  int32_t n = ms / 10;
  while (tod_since(start, timeofday()) <= n) pc_sleep_ms(10);
}

void port_put(uint8_t b) {
  outb(kqx.base, b);
  activity();
}

int port_put_empty(uint8_t b) {
  int s;
  while ((s = linecheck()) & 1) {
    if (KQ1X_V105 && s == -1) return -1;
    wait_tick(s);
  }
  port_put(b);
  return 0;
}

int port_put_ready(uint8_t b) {
  int64_t held = -1;  // V1.19: when CTS or XOFF began to hold this byte
  int s;
  while ((s = linecheck()) != 0) {
    if (KQ1X_V105 && s == -1) return -1;
    if (KQ1X_V119 && (s & 2)) {
      int64_t now = pc_now_ms();
      if (held < 0) held = now;
      if (now - held >= KQ1X_HOLD_MS) {
        // The XON is taken as lost; the byte goes out once the
        // transmitter is free.
        kqx.flow_state = KQ1X_XON;
        if (!(s & 1)) break;
      }
    }
    wait_tick(s);
  }
  port_put(b);
  return 0;
}

int port_get() {
  stop_check();
  int r = rx_take();
  if (r != 0) {
    activity();
    kqx.got_count++;
    kqx.got_ms = kqx.last_ms;
    return r;
  }
  // A typed transfer command that a silent or switched-off programmer never
  // echoes would hold the source (and with it the keyboard) for good.
  if (kqx.cmd_pending && pc_now_ms() - kqx.last_ms >= KQ1X_ECHO_MS) kqx.cmd_pending = 0;
  if constexpr (KQ1X_V105) {
    int16_t limit = int16_t(kqx.speed_factor * 300);
    if (kqx.idle_polls >= limit) return -1;
    kqx.idle_polls++;  // its time is the round's wait (idle_wait)
    return 0;
  } else {
    if (tod_since(kqx.last_time, timeofday()) > 30) {
      if (kqx.linebuf[1].count != 0) kqx.cmd_pending = 0;
      return -1;
    }
    return 0;
  }
}

int linecheck() {
  int s = port_status();
  if constexpr (KQ1X_V105) {
    uint16_t dsr_limit = uint16_t(kqx.speed_factor * 2000);
    uint16_t cts_limit = uint16_t(kqx.speed_factor * 10000);
    if (s & 6) {
      pace_us(KQ1X_CHECK_US);
      kqx.checked = true;
    }
    // Each counter wraps like a 16-bit int and stops once it has met its
    // limit, so the message comes once per outage.
    if (s & 4) {
      if (!kqx.dsr_out && ++kqx.dsr_count == dsr_limit) {
        kqx.dsr_out = true;
        kqx.exit_code = 3;
        conputs("\nTimeout:  DSR is inactive\n");
      }
      if (kqx.dsr_out) return -1;
    } else {
      kqx.dsr_count = 0;
      kqx.dsr_out = false;
    }
    if (!(s & 2)) {
      kqx.cts_count = 0;
      kqx.cts_out = false;
      return s;
    }
    if (!kqx.cts_out && ++kqx.cts_count == cts_limit) {
      kqx.cts_out = true;
      kqx.exit_code = 3;
      conputs("\nTimeout:  CTS is inactive\n");
    }
    if (kqx.cts_out) return -1;
    return s;
  } else {
    if (!(s & 4)) {
      kqx.dsr_gone = false;
    } else {
      // The bytes that came before DSR went are taken first (shown, and a
      // transfer they start done): the line is not ready meanwhile.
      int64_t now = pc_now_ms();
      if (!kqx.dsr_gone) {
        kqx.dsr_gone = true;
        kqx.gone_ms = now;
        kqx.gone_until = kqx.got_count + uint32_t(rx_waiting()) + KQ1X_RING;
      }
      int64_t quiet = KQ1X_GONE_QUIET_MS + (kqx.baud > 0 ? 30000 / kqx.baud : 0);
      int64_t last = std::max(kqx.gone_ms, kqx.got_ms);
      if (now - last < quiet && int32_t(kqx.gone_until - kqx.got_count) > 0) return s;
      kqx.exit_code = 1;
      con_out(7);
      conputs("Communication error:  DSR is inactive\n");
      finish();
    }
    return s;
  }
}

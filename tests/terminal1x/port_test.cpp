// Serial port access: the ring and its RTS levels, XON/XOFF, the
// handshake rules, the delays and time-outs.
#include "rig.h"

namespace {

constexpr int LINE_RTS = 2;

class kq1x_port : public kq1x_test {
 protected:
  void SetUp() override {
    kq1x_test::SetUp();
    ASSERT_EQ(port_open(0), 0);
    set_divisor(12);
  }
  // Bytes from the KQ-9, all in the ring when this returns.
  void arrive(const std::string& b) {
    pc_double_send(1, b);
    pc_settle();
  }
  int waiting() { return (kqx.put - kqx.take) & 127; }
};

std::string count_bytes(int n, int from = 0) {
  std::string s;
  for (int i = 0; i < n; i++) s.push_back(char('A' + (from + i) % 26));
  return s;
}

TEST_F(kq1x_port, open_refuses_second_port_and_bad_number) {
  EXPECT_NE(port_open(1), 0);
  EXPECT_EQ(port_close(), 0);
  EXPECT_EQ(port_close(), 1);
  EXPECT_NE(port_open(2), 0);
  EXPECT_NE(port_open(-1), 0);
  EXPECT_EQ(port_open(0), 0);
}

TEST_F(kq1x_port, rts_drops_at_97_waiting_and_rises_at_32) {
  EXPECT_TRUE(pc_double_lines(1) & LINE_RTS);
  arrive(count_bytes(96));
  EXPECT_TRUE(pc_double_lines(1) & LINE_RTS);
  arrive("x");
  EXPECT_EQ(waiting(), 97);
  EXPECT_FALSE(pc_double_lines(1) & LINE_RTS);
  // Down to 32 waiting RTS stays off; the take that finds 32 raises it.
  for (int i = 0; i < 97 - 32; i++) ASSERT_GT(rx_take(), 0);
  EXPECT_FALSE(pc_double_lines(1) & LINE_RTS);
  EXPECT_EQ(rx_take(), 256 + count_bytes(66)[65]);
  EXPECT_TRUE(pc_double_lines(1) & LINE_RTS);
  // rx_reset empties the ring and raises RTS too.
  arrive(count_bytes(70));
  EXPECT_FALSE(pc_double_lines(1) & LINE_RTS);
  rx_reset();
  EXPECT_EQ(rx_take(), 0);
  EXPECT_TRUE(pc_double_lines(1) & LINE_RTS);
}

TEST_F(kq1x_port, full_ring_loses_the_new_byte) {
  std::string in = count_bytes(127);
  arrive(in);
  EXPECT_EQ(kqx.overflow_flag, 0);
  arrive("!");
  EXPECT_EQ(kqx.overflow_flag, 1);
  std::string got;
  for (int r; (r = rx_take()) != 0;) got.push_back(char(r - 256));
  EXPECT_EQ(got, in);
}

TEST_F(kq1x_port, bit7_and_flow_control_bytes) {
  arrive("\xC1\x13" "B");
  if (KQ1X_V105) {
    // Kept as they come; XOFF is an ordinary byte.
    EXPECT_EQ(rx_take(), 256 + 0xC1);
    EXPECT_EQ(rx_take(), 256 + 0x13);
    EXPECT_EQ(rx_take(), 256 + 'B');
    EXPECT_EQ(port_status() & 2, 0);
  } else {
    // Bit 7 cleared; XOFF held in flow_state and never delivered.
    EXPECT_EQ(rx_take(), 256 + 0x41);
    EXPECT_EQ(rx_take(), 256 + 'B');
    EXPECT_EQ(rx_take(), 0);
    EXPECT_EQ(port_status() & 2, 2);
    arrive("C");
    EXPECT_EQ(port_status() & 2, 2);
    arrive("\x91");  // XON with bit 7 set
    EXPECT_EQ(port_status() & 2, 0);
    EXPECT_EQ(rx_take(), 256 + 'C');
    EXPECT_EQ(rx_take(), 0);
  }
}

TEST_F(kq1x_port, status_mask_follows_modem_lines) {
  pc_settle();
  EXPECT_EQ(port_status(), 0);
  pc_double_modem(1, 0, 1, 1, 0);
  pc_settle();
  EXPECT_EQ(port_status(), 2);
  pc_double_modem(1, 1, 0, 1, 0);
  pc_settle();
  EXPECT_EQ(port_status(), 4);
}

TEST_F(kq1x_port, break_bit_leaves_line_control) {
  set_break(1);
  EXPECT_EQ(inb(0x3FB), 0x43);
  set_break(0);
  EXPECT_EQ(inb(0x3FB), 0x03);
  pc_settle();
  EXPECT_EQ(pc_double_breaks(1), 1);
}

TEST_F(kq1x_port, close_restores_vector_and_mask) {
  pc_isr mine = pc_getvect(0x0C);
  EXPECT_NE(mine, nullptr);
  EXPECT_EQ(inb(0x21) & 0x10, 0);
  port_close();
  EXPECT_NE(pc_getvect(0x0C), mine);
  EXPECT_EQ(inb(0x21) & 0x10, 0x10);
  EXPECT_EQ(inb(0x3FC), 0);
}

#if KQ1X_VERSION == 105

TEST_F(kq1x_port, dsr_timeout_once_at_limit) {
  kqx.speed_factor = 1;
  pc_double_modem(1, 1, 0, 1, 0);
  pc_settle();
  for (int i = 1; i < 2000; i++) ASSERT_EQ(linecheck(), 4) << i;
  EXPECT_EQ(rig.out, "");
  EXPECT_EQ(linecheck(), -1);
  EXPECT_EQ(rig.out, "\r\nTimeout:  DSR is inactive\r\n");
  EXPECT_EQ(kqx.exit_code, 3);
  for (int i = 0; i < 70000; i++) ASSERT_EQ(linecheck(), -1);
  EXPECT_EQ(rig.out, "\r\nTimeout:  DSR is inactive\r\n");
  EXPECT_EQ(port_put_ready('x'), -1);
  EXPECT_EQ(port_put_empty('x'), -1);
  pc_double_modem(1, 1, 1, 1, 0);
  pc_settle();
  EXPECT_EQ(linecheck(), 0);
  EXPECT_EQ(kqx.dsr_count, 0);
}

TEST_F(kq1x_port, cts_timeout_at_limit) {
  kqx.speed_factor = 1;
  pc_double_modem(1, 0, 1, 1, 0);
  pc_settle();
  int64_t t0 = rig.vt;
  for (int i = 1; i < 10000; i++) ASSERT_EQ(linecheck(), 2) << i;
  EXPECT_EQ(linecheck(), -1);
  EXPECT_EQ(rig.out, "\r\nTimeout:  CTS is inactive\r\n");
  EXPECT_EQ(kqx.exit_code, 3);
  // Each read with CTS off stands for its calibrated time.
  EXPECT_EQ(rig.vt - t0, 10000 * KQ1X_CHECK_US / 1000);
}

TEST_F(kq1x_port, delays_and_silence_are_calibrated) {
  int64_t t0 = rig.vt;
  delay_units(600);  // factor 2: 100 passes a unit
  EXPECT_EQ(rig.vt - t0, 600 * 100 * KQ1X_PASS_US / 1000);
  // An empty poll and the round's wait after it stand for the polls' time:
  // silence after 600 polls' worth however long each wait is.
  port_put('x');
  t0 = rig.vt;
  int rounds = 0;
  while (port_get() == 0) {
    idle_wait(0);
    rounds++;
  }
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(rig.vt - t0, 600 * KQ1X_POLL_US / 1000);
  // A received byte starts the count again.
  arrive("a");
  EXPECT_EQ(port_get(), 256 + 'a');
  EXPECT_EQ(port_get(), 0);
}

TEST_F(kq1x_port, zero_and_negative_factor_empty_delays_instant_silence) {
  for (int16_t f : {0, -1, -5}) {
    kqx.speed_factor = f;
    kqx.idle_polls = 0;
    int64_t t0 = rig.vt;
    delay_units(1000);
    EXPECT_EQ(rig.vt, t0) << f;
    EXPECT_EQ(port_get(), -1) << f;
  }
}

#else

TEST_F(kq1x_port, dsr_off_ends_program) {
  pc_double_modem(1, 1, 0, 1, 0);
  pc_settle();
  // What was on its way may still come: for a moment the line is only not
  // ready; with nothing coming the program then ends.
  EXPECT_EQ(linecheck() & 4, 4);
  EXPECT_EQ(rig.out, "");
  pc_sleep_ms(KQ1X_GONE_QUIET_MS);
  try {
    linecheck();
    FAIL() << "linecheck went on with DSR off";
  } catch (const kq1x_exit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(rig.out, "\aCommunication error:  DSR is inactive\r\n");
  EXPECT_EQ(kqx.base, 0);  // finish closed the port
}

// A line that goes on sending with DSR off: what waited in the ring when
// DSR went and a ring's worth more are taken, then the program ends.
TEST_F(kq1x_port, dsr_off_with_the_line_still_sending_ends) {
  pc_double_send(1, std::string(100, 'a'));
  pc_settle();
  pc_double_modem(1, 1, 0, 1, 0);
  pc_settle();
  int taken = 0;
  try {
    for (int i = 0; i < 100000; i++) {
      if (port_get() > 0) {
        taken++;
      } else {
        pc_double_send(1, std::string(50, 'a'));  // it keeps coming
        pc_settle();
      }
      linecheck();
    }
    FAIL() << "the program went on";
  } catch (const kq1x_exit& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(taken, 100 + KQ1X_RING);  // the 100 that waited, a ring more
}

TEST_F(kq1x_port, silence_after_three_tenths) {
  port_put('x');
  int64_t t0 = rig.vt;
  while (port_get() == 0) pc_sleep_ms(10);
  EXPECT_EQ(rig.vt - t0, 310);
}

TEST_F(kq1x_port, waits_across_midnight) {
  // Times of day run from 23:59:59.90 over midnight.
  rig.vt = int64_t(KQ1X_DAY) * 10 - 100;
  int64_t t0 = rig.vt;
  delay_ms(300);
  EXPECT_GE(rig.vt - t0, 300);
  EXPECT_LE(rig.vt - t0, 320);
  rig.vt = int64_t(KQ1X_DAY) * 10 - 100;
  port_put('x');
  t0 = rig.vt;
  while (port_get() == 0) pc_sleep_ms(10);
  EXPECT_EQ(rig.vt - t0, 310);
}

TEST_F(kq1x_port, tod_since_wraps_at_midnight) {
  struct {
    int32_t from, now, want;
  } cases[] = {{100, 130, 30}, {KQ1X_DAY - 10, 5, 15}, {0, KQ1X_DAY - 1, KQ1X_DAY - 1}, {7, 7, 0}};
  for (auto& c : cases) EXPECT_EQ(tod_since(c.from, c.now), c.want) << c.from << " " << c.now;
}

TEST_F(kq1x_port, xoff_holds_file_loop_until_xon) {
  // The console poll of the file loop stands in for time: at its 50th
  // call the KQ-9 sends XON.
  static int polls;
  static std::string at_xon;
  polls = 0;
  arrive("\x13");
  FILE* f = std::fopen(rig_file("ab.txt", "AB").c_str(), "rb");
  kqx.srcfile = kqx.argfile = f;
  kqx.con_get = [] {
    if (++polls == 50) {
      pc_settle();
      at_xon = pc_double_sent(1);
      pc_double_send(1, "\x11");
    }
    return -1;
  };
  termloop();
  kqx.srcfile = kqx.argfile = nullptr;
  std::fclose(f);
  EXPECT_EQ(at_xon, "");
  pc_settle();
  EXPECT_EQ(pc_double_sent(1), "AB");
  EXPECT_EQ(rig.out, "");
}

TEST_F(kq1x_port, put_ready_hold_is_bounded) {
  // XOFF: the byte goes out after the bound and XON is assumed.
  arrive("\x13");
  int64_t t0 = rig.vt;
  pc_double_take(1);
  EXPECT_EQ(port_put_ready('a'), 0);
  EXPECT_GE(rig.vt - t0, KQ1X_HOLD_MS);
  EXPECT_LE(rig.vt - t0, KQ1X_HOLD_MS + 10);
  EXPECT_EQ(kqx.flow_state, KQ1X_XON);
  // CTS off: the same bound.
  pc_double_modem(1, 0, 1, 1, 0);
  pc_settle();
  t0 = rig.vt;
  EXPECT_EQ(port_put_ready('b'), 0);
  EXPECT_GE(rig.vt - t0, KQ1X_HOLD_MS);
  pc_settle();
  EXPECT_EQ(pc_double_take(1), "ab");
  // An XON in time lets the byte go at once.
  pc_double_modem(1, 1, 1, 1, 0);
  arrive("\x13\x11");
  t0 = rig.vt;
  EXPECT_EQ(port_put_ready('c'), 0);
  EXPECT_LT(rig.vt - t0, 5);
}

#endif

// A signal while a byte waits for CTS (or, in V1.19, for the XON after an
// XOFF) ends the program at once, not when the hold's bound or the CTS
// time-out runs out.
TEST_F(kq1x_port, a_signal_ends_a_held_send) {
  pc_double_modem(1, 0, 1, 1, 0);   // CTS off
  pc_settle();
  kq1x_stop = SIGTERM;
  int64_t t0 = rig.vt;
  try {
    port_put_ready('a');
    FAIL() << "port_put_ready went on after the signal";
  } catch (const kq1x_exit& e) {
    EXPECT_EQ(e.code, 128 + SIGTERM);
  }
  EXPECT_LE(rig.vt - t0, 600);   // finish's pause before closing, no more
  EXPECT_EQ(kqx.base, 0);
  pc_settle();
  EXPECT_EQ(pc_double_take(1), "");
}

TEST_F(kq1x_port, overflow_and_xoff_reported_by_loop) {
  arrive(count_bytes(127) + "!");
  rig_keys_script({{"", "\x04"}});
  termloop();
  EXPECT_NE(rig.out.find("\aBuffer overflow:  handshaking error\r\n"), std::string::npos);
  rig.out.clear();
  arrive("\x13\x11");
  rig_keys_script({{"", "\x04"}});
  termloop();
  bool said = rig.out.find("Buffer overflow") != std::string::npos;
  EXPECT_EQ(said, KQ1X_V105);
}

}  // namespace

// The command line: usage, the options in their fixed order, the rates,
// the items and the exit codes.
#include "rig.h"

namespace {

const std::string WAKE = KQ1X_V105 ? "\r" : " ";

std::string usage() {
  std::string u = std::string("KQ-9 Communications Program  ") + (KQ1X_V105 ? "V1.05" : "V1.19") +
                  "\r\n\r\nUseage:  KQ n [file ...]\r\nwhere n is the COM port number, 1 or 2\r\n";
  if (KQ1X_V119) u += "See manual for other options.\r\n";
  return u;
}

uint16_t divisor() {
  outb(0x3FB, 0x83);
  uint16_t d = uint16_t(inb(0x3F8) | inb(0x3F9) << 8);
  outb(0x3FB, 0x03);
  return d;
}

// A KQ-9 that signs on (and takes SILENT when it comes).
void kq9_answers() {
  std::vector<pc_script_step> s = {{WAKE, RIG_SIGNON}};
  if (KQ1X_V105) s.push_back({"SILENT\r", "SILENT\r\n>"});
  pc_double_script(1, s);
}

class kq1x_cmdline : public kq1x_test {};

TEST_F(kq1x_cmdline, usage_for_bad_port_words) {
  for (auto words : std::vector<std::vector<std::string>>{{}, {"3"}, {"12"}, {"0"}, {"1x"}}) {
    rig_start();
    EXPECT_EQ(rig_run(words), 1);
    EXPECT_EQ(rig.out, usage());
    EXPECT_EQ(pc_double_sent(1), "");
  }
}

TEST_F(kq1x_cmdline, no_programmer_keyboard_loop_then_code_1) {
  rig_keys_script({{"Cannot access programmer\r\n", "\x04"}});
  EXPECT_EQ(rig_run({"1"}), 1);
  EXPECT_EQ(rig.out.find("Use ^D to exit to system.\r\n"), 0u);
  EXPECT_NE(rig.out.find("\aCannot access programmer\r\n"), std::string::npos);
  EXPECT_EQ(kqx.base, 0);
}

TEST_F(kq1x_cmdline, signs_on_and_ctrl_d_ends_with_0) {
  kq9_answers();
  rig_keys_script({{">", "\x04", RIG_AFTER}});
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_NE(rig.out.find("KQ-9 Programmer V3.1\r\n>"), std::string::npos);
  EXPECT_EQ(rig.out.find("Cannot access"), std::string::npos);
  EXPECT_EQ(pc_double_breaks(1), 1);
  EXPECT_EQ(pc_double_sent(1), KQ1X_V105 ? "\rSILENT\r" : " ");
  EXPECT_EQ(divisor(), KQ1X_V105 ? 12 : 6);
}

TEST_F(kq1x_cmdline, dsr_off_at_start) {
  pc_double_modem(1, 1, 0, 1, 0);
  EXPECT_EQ(rig_run({"1"}), 1);
  // V1.05: the wake-up times out and the sign-on fails (its code 1 comes
  // last); V1.19 stops at once.
  EXPECT_EQ(rig.out, KQ1X_V105 ? "Use ^D to exit to system.\r\n\r\nTimeout:  DSR is inactive\r\n"
                                 "\aCannot access programmer\r\n"
                               : "Use ^D to exit to system.\r\n\aCommunication error:  DSR is inactive\r\n");
  EXPECT_EQ(pc_double_sent(1), "");
}

#if KQ1X_VERSION == 105

TEST_F(kq1x_cmdline, f_before_b_makes_b_a_file_item) {
  // -b is looked for first and does not match -f4; -f4 is the factor and
  // -b1200 the first item.
  kq9_answers();
  EXPECT_EQ(rig_run({"1", "-f4", "-b1200"}), 1);
  EXPECT_EQ(kqx.speed_factor, 4);
  EXPECT_EQ(divisor(), 12);
  EXPECT_NE(rig.out.find("Cannot open -b1200 for input.\r\n"), std::string::npos);
}

TEST_F(kq1x_cmdline, rates) {
  struct {
    const char* word;
    uint16_t div;
    bool bad;
  } cases[] = {{"-b1200", 96, false}, {"-B150", 768, false}, {"-b9600", 12, false},
               {"-b19200", 12, true}, {"-b38400", 12, true},  {"-b110", 12, true},
               {"-bx", 12, false}};
  for (auto& c : cases) {
    rig_start();
    kq9_answers();
    rig_keys_script({{">", "\x04", RIG_AFTER}});
    std::vector<std::string> w = {"1", c.word};
    int code = rig_run(w);
    EXPECT_EQ(divisor(), c.div) << c.word;
    EXPECT_EQ(rig.out.find("Bad baud rate selected.\r\n") != std::string::npos, c.bad) << c.word;
    // "-bx" is no option: it is the item list, a file that is not there.
    if (std::string(c.word) == "-bx") {
      EXPECT_NE(rig.out.find("Cannot open -bx for input."), std::string::npos);
    }
    EXPECT_EQ(code, std::string(c.word) == "-bx" ? 1 : 0) << c.word;
  }
}

TEST_F(kq1x_cmdline, o_last_word_is_a_missing_file) {
  kq9_answers();
  EXPECT_EQ(rig_run({"1", "-o"}), 1);
  EXPECT_NE(rig.out.find("Cannot open  for input.\r\n"), std::string::npos);
  EXPECT_EQ(kqx.base, 0);
}

TEST_F(kq1x_cmdline, o_sends_file_hex_encoded) {
  std::string f = rig_file("o.bin", std::string("\x01\xAB\xFF", 3));
  kq9_answers();
  EXPECT_EQ(rig_run({"1", "-O", f}), 0);
  EXPECT_EQ(pc_double_sent(1), "\rSILENT\r01ABFF\r");
}

#else

TEST_F(kq1x_cmdline, n_then_s_makes_s_a_file_item) {
  // -s is looked for first and is not there; -n is; "-s" is then a file.
  rig_keys_script({{"Cannot access programmer", "\x04"}});
  EXPECT_EQ(rig_run({"1", "-n", "-s"}), 1);
  EXPECT_TRUE(kqx.nul);
  EXPECT_FALSE(kqx.silent);
  EXPECT_EQ(pc_double_sent(1), std::string(1, '\0'));
  EXPECT_NE(rig.out.find("Cannot open -s for input.\r\n"), std::string::npos);
}

TEST_F(kq1x_cmdline, silent_switch_sends_cr_and_silent) {
  pc_double_script(1, {{"\r", RIG_SIGNON}, {"SILENT\r", "SILENT\r\n>"}});
  rig_keys_script({{">", "\x04", RIG_AFTER}});
  int64_t t0 = rig.vt;
  EXPECT_EQ(rig_run({"1", "-S"}), 0);
  EXPECT_EQ(pc_double_sent(1), "\rSILENT\r");
  EXPECT_EQ(divisor(), 12);
  // Break 120 ms, pause 300 ms, then 800 ms before the CR.
  EXPECT_GE(rig.vt - t0, 1220);
}

TEST_F(kq1x_cmdline, rates) {
  struct {
    const char* word;
    uint16_t div;
    bool bad;
  } cases[] = {{"-b38400", 3, false}, {"-B115200", 1, false}, {"-b110", 6, true},
               {"-b0", 6, true},      {"-b-9600", 6, true},   {"-b1", 6, true},
               {"-b57600", 2, false}, {"-b4294967296", 6, true}};
  for (auto& c : cases) {
    rig_start();
    kq9_answers();
    rig_keys_script({{">", "\x04", RIG_AFTER}});
    testing::internal::CaptureStdout();
    int code = rig_run({"1", c.word});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << c.word;
    EXPECT_EQ(divisor(), c.div) << c.word;
    EXPECT_EQ(out, c.bad ? "Bad baud rate divisor; DEFAULT assumed.\n" : "") << c.word;
  }
}

TEST_F(kq1x_cmdline, port_missing_from_bios_gives_2) {
  pc_pokew(0x40, 2, 0);
  EXPECT_EQ(rig_run({"2"}), 2);
  EXPECT_EQ(rig.out, "Cannot open COM2\r\n");
}

TEST_F(kq1x_cmdline, port_that_cannot_be_opened_gives_2) {
  // COM2's device exists but is no serial line: the port is not there.
  std::string plain = rig_file("notatty", "");
  setenv("KQ_COM2", plain.c_str(), 1);
  rig_start();
  rig_keys_end();
  testing::internal::CaptureStderr();
  int code = rig_run({"2"});
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("KQ_COM2");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(rig.out, "Cannot open COM2\r\n");
  EXPECT_NE(err.find(plain), std::string::npos) << err;
}

#endif

TEST_F(kq1x_cmdline, items_in_order_then_missing_file_stops) {
  std::string a = rig_file("a.txt", "AB\r\n");
  kq9_answers();
  EXPECT_EQ(rig_run({"1", a, "nosuch.txt", a}), 1);
  std::string sent = pc_double_sent(1);
  EXPECT_EQ(sent.substr(sent.size() - 4), "AB\r\n");
  EXPECT_EQ(sent.find("AB\r\nAB"), std::string::npos);
  EXPECT_NE(rig.out.find("Cannot open nosuch.txt for input.\r\n"), std::string::npos);
}

TEST_F(kq1x_cmdline, con_item_and_file_ctrl_z) {
  std::string a = rig_file("z.txt", std::string("X\0Y\x1AZ", 5));
  kq9_answers();
  rig_keys_script({{">", "k\x04", RIG_AFTER}});
  EXPECT_EQ(rig_run({"1", "CON:", a}), 0);
  std::string sent = pc_double_sent(1);
  // Keyboard first, then the file up to its Ctrl-Z, the NUL skipped.
  EXPECT_EQ(sent.substr(sent.size() - 3), "kXY");
}

}  // namespace

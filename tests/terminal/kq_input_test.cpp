// Keys and prompts: keypoll's own keys, inputline and askfield, from the
// keyboard and from a command file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kq_rig.h"
#include "pc/pc.h"
#include "terminal/kq.h"
#include "winkit/headless.h"

namespace {

struct Input : ::testing::Test {
  void SetUp() override {
    hl_begin();
    kq_reset();
    kq.early = false;
    pc_set_clock(kit_now_ms, kit_sleep_ms);
  }
  std::string row(int r) {
    std::string t = hl_row(r);
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
};

TEST_F(Input, LineOfSizeTwelveTakesEleven) {
  hl_type("abcdefghijkl\r");
  char buf[12];
  EXPECT_EQ(inputline(buf, 12), 13);
  EXPECT_STREQ(buf, "abcdefghijk");
  EXPECT_EQ(row(0), "abcdefghijk");
}

TEST_F(Input, BackspaceDropsAndLfEnds) {
  hl_type("ab\bc\n");
  char buf[12];
  EXPECT_EQ(inputline(buf, 12), 13);
  EXPECT_STREQ(buf, "ac");
  EXPECT_EQ(row(0), "ac");
  hl_type("\b\bz\r");   // backspace on an empty line does nothing
  EXPECT_EQ(inputline(buf, 12), 13);
  EXPECT_STREQ(buf, "z");
}

TEST_F(Input, CancelErasesTypedCharacters) {
  for (int key : {27, 3}) {
    SetUp();
    hl_type("xyz");
    hl_keys({key});
    char buf[12] = "old";
    EXPECT_EQ(inputline(buf, 12), key);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(row(0), "");
    int r, c;
    bool hidden;
    hl_cursor(&r, &c, &hidden);
    EXPECT_EQ(c, 0);
  }
}

TEST_F(Input, AskfieldShowsDefaultAndKeepsItOnEnterOrEsc) {
  char value[12] = "H";
  hl_type("\r");
  EXPECT_EQ(askfield("Binary file or Hex file", value, 12), 13);
  EXPECT_STREQ(value, "H");
  EXPECT_EQ(row(0), "Binary file or Hex file [H]:");
  hl_type("bin");
  hl_keys({27});
  EXPECT_EQ(askfield("Binary file or Hex file", value, 12), 27);
  EXPECT_STREQ(value, "H");
  hl_type("b\r");
  EXPECT_EQ(askfield("Binary file or Hex file", value, 12), 13);
  EXPECT_STREQ(value, "b");
}

TEST_F(Input, AskfieldWithoutValue) {
  char value[60] = "";
  hl_type("out.bin\r");
  EXPECT_EQ(askfield("Hex file to write", value, 60), 13);
  EXPECT_STREQ(value, "out.bin");
  EXPECT_EQ(row(0), "Hex file to write:  out.bin");
}

// Answers come from the command file while one is being sent.
TEST_F(Input, AnswersFromCommandFile) {
  struct Case {
    const char* name;
    std::string file;
    int result;
    const char* line;
    int next;   // the byte the file gives next, or KQ_END
  } cases[] = {
      {"DOS line end", "abc\r\nX", 13, "abc", 'X'},
      {"Unix line end", "abc\nX", 13, "abc", 'X'},
      {"ends inside answer", "abc", 13, "abc", KQ_END},
      {"ends before answer", "", 27, "", KQ_END},
      {"Ctrl-Z ends", "ab\x1Axyz", 13, "ab", KQ_END},
  };
  for (const Case& k : cases) {
    SetUp();
    rig_dir();
    writefile("answers.txt", k.file);
    FILE* f = kit_fopen("answers.txt", "r");
    ASSERT_NE(f, nullptr);
    kq.cmdfile_in = f;
    char buf[60] = "old";
    EXPECT_EQ(inputline(buf, 60), k.result) << k.name;
    EXPECT_STREQ(buf, k.line) << k.name;
    EXPECT_EQ(cmd_getc(f), k.next) << k.name;
    EXPECT_EQ(hl_pending(), 0u);
    kq.cmdfile_in = nullptr;
    fclose(f);
  }
}

TEST_F(Input, PauseShowsAndBlanksTheWord) {
  hl_type("ab");
  hl_keys({19, 'x', 'y'});
  // keypoll passes ordinary keys on and leaves them waiting.
  EXPECT_EQ(keypoll(), 'a');
  EXPECT_EQ(getkey(), 'a');
  EXPECT_EQ(getkey(), 'b');
  EXPECT_EQ(keypoll(), 0);    // Ctrl-S, then x ends the pause
  EXPECT_EQ(row(0), "");
  int r, c;
  bool hidden;
  hl_cursor(&r, &c, &hidden);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(getkey(), 'y');
}

TEST_F(Input, PauseScreenWhileWaiting) {
  hl_keys({19});
  // The second key of the pause is missing: the kit says so, after *Pause*.
  EXPECT_THROW(keypoll(), hl_keys_exhausted);
  EXPECT_EQ(row(0), "*Pause*");
}

TEST_F(Input, CtrlBreakTerminatesWithOne) {
  hl_keys({KEY_CTRL_BREAK});
  try {
    keypoll();
    FAIL() << "no exit";
  } catch (const kit_exit_signal& e) {
    EXPECT_EQ(e.status, 1);
  }
}

TEST_F(Input, PrinterEchoNeedsAPrinterAddress) {
  pc_pokew(0x40, 0x08, 0);
  hl_keys({16});
  EXPECT_EQ(keypoll(), 0);
  EXPECT_FALSE(kq.printer_echo);
  pc_pokew(0x40, 0x08, 0x378);
  hl_keys({KEY_CTRL_PRTSC});
  EXPECT_EQ(keypoll(), 0);
  EXPECT_TRUE(kq.printer_echo);
  EXPECT_EQ(kq.printer_port, 0x378);
  hl_keys({16});
  EXPECT_EQ(keypoll(), 0);
  EXPECT_FALSE(kq.printer_echo);
}

}  // namespace

namespace {

TEST(Printer, EchoCopiesEveryByteWhileOn) {
  std::string path = rig_dir() + "/lpt.txt";
  rig_begin(false, path.c_str());
  kq.early = false;
  hl_keys({16});
  EXPECT_EQ(keypoll(), 0);
  ASSERT_TRUE(kq.printer_echo);
  termprintf("ab\r\a\b");
  hl_keys({KEY_CTRL_PRTSC});
  EXPECT_EQ(keypoll(), 0);
  termprintf("not printed");
  EXPECT_EQ(readfile(path), "ab\r\a\b");
  EXPECT_EQ(rig_row(0), "ab");
}

// Shift-F9 shows the code of the key after it. Standard output is the screen
// while KQ's screen holds the terminal: the text lands in the kit's screen at
// the cursor (so a redraw keeps it), past the printer echo and -s.
TEST(ShiftF9, ShowsTheNextKeyCode) {
  struct Case {
    const char* name;
    bool noscreen;
    bool silent;
    const char* row0;     // after "ab", the code, then "x" written
    const char* out;      // standard output
    const char* printed;  // what reached the printer
  } cases[] = {
      {"on the screen", false, false, "abcode=65 x", "", "abx"},
      {"-s", false, true, "code=65", "", "abx"},
      {"output redirected", true, false, "", "code=65 ", "abx"},
  };
  for (const Case& k : cases) {
    std::string path = rig_dir() + "/lpt.txt";
    rig_begin(false, path.c_str());
    kq.early = false;
    kq.screen_on = !k.silent;
    kq_noscreen = k.noscreen;
    hl_keys({16});
    EXPECT_EQ(keypoll(), 0);   // printer echo on
    termprintf("ab");
    hl_keys({KEY_SHIFT_F9, 'A', 'z'});
    testing::internal::CaptureStdout();
    EXPECT_EQ(keypoll(), KEY_SHIFT_F9) << k.name;
    std::string out = testing::internal::GetCapturedStdout();
    termprintf("x");
    kq_noscreen = false;
    EXPECT_EQ(out, k.out) << k.name;
    EXPECT_EQ(rig_row(0), k.row0) << k.name;
    EXPECT_EQ(readfile(path), k.printed) << k.name;
    EXPECT_EQ(getkey(), 'z') << k.name;   // the key after the shown one
  }
}

TEST(PortStatus, ShiftF10ShowsTheOpenPort) {
  rig_begin();
  rig_open();
  hl_keys({KEY_SHIFT_F10, 'x'});
  EXPECT_EQ(keypoll(), 0);
  EXPECT_EQ(keypoll(), 'x');   // the next key is left waiting
  std::string row = rig_row(0);
  EXPECT_EQ(row.rfind("flags= 20d MSR=", 0), 0u) << row;
  EXPECT_NE(row.find(" LSR= 0 put=   0 get=   0"), std::string::npos) << row;
}

}  // namespace

namespace {

TEST(Printer, BusyPrinterIsGivenUpAfterASecond) {
  rig_begin();
  kq.early = false;
  // A "printer" whose status port never shows not-busy: the registers of
  // COM1's UART (base + 1 is its interrupt enable register, bit 7 clear).
  kq.printer_echo = true;
  kq.printer_port = 0x3F8;
  int64_t t0 = kit_now_ms();
  termprintf("ab\r");
  int64_t spent = kit_now_ms() - t0;
  EXPECT_FALSE(kq.printer_echo);
  EXPECT_GE(spent, 1000);
  EXPECT_LT(spent, 1200);
  EXPECT_EQ(rig_row(0), "ab");   // the screen did not wait for the printer
}

}  // namespace

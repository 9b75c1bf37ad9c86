// The session: rcvtoken's runs and line checks, the escape requests of the
// keyboard session and the -q rule.
#include <gtest/gtest.h>

#include <string>

#include "kq_rig.h"
#include "pc/double.h"
#include "terminal/kq.h"
#include "winkit/headless.h"

namespace {

// Checks how received bytes become tokens, screen text, error counts and exit codes. The fixture
// opens a port on the test rig; peer puts bytes on the line and token reads them back with one
// rcvtoken call, so a test sets the order of arrivals, clock steps and reads itself. The
// SessionRun tests run the whole program against a scripted peer instead.
struct Session : ::testing::Test {
  int h = -1;
  void SetUp() override {
    rig_begin();
    h = rig_open();
  }
  void peer(const std::string& s) {
    pc_double_send(1, s);
    pc_settle();
  }
  // One rcvtoken call: result and the bytes delivered.
  std::pair<int, std::string> token(int max, int delim) {
    uint8_t* s;
    int n;
    int r = rcvtoken(h, max, delim, &s, &n);
    return {r, std::string((const char*)s, n)};
  }
};

// The 102 bytes before ESC come out as 40, 40 and 22, because a run stops short of the delimiter
// 27. ESC is then delivered alone with -3, q follows as plain data, and an empty line gives 0.
TEST_F(Session, RunsOfAtMost40NeverAcrossEsc) {
  std::string text(100, 'a');
  text += "bc\x1bq";
  peer(text);
  EXPECT_EQ(token(40, 27), std::make_pair(0, std::string(40, 'a')));
  EXPECT_EQ(token(40, 27), std::make_pair(0, std::string(40, 'a')));
  EXPECT_EQ(token(40, 27), std::make_pair(0, std::string(20, 'a') + "bc"));
  EXPECT_EQ(token(40, 27), std::make_pair(-3, std::string("\x1b")));
  EXPECT_EQ(token(1, 27), std::make_pair(0, std::string("q")));
  EXPECT_EQ(token(40, 27), std::make_pair(0, std::string()));
}

// The limit is exclusive: 2000 ms after the first empty read still gives 0, while 2020 ms gives
// -2.
TEST_F(Session, SilenceOfMoreThanTwoSeconds) {
  EXPECT_EQ(token(40, 27).first, 0);   // the idle timer starts here
  hl_advance_ms(2000);
  EXPECT_EQ(token(40, 27).first, 0);
  hl_advance_ms(20);
  EXPECT_EQ(token(40, 27).first, -2);
  EXPECT_EQ(token(40, 27).first, -2);   // and again while the silence lasts
  peer("x");
  EXPECT_EQ(token(40, 27), std::make_pair(0, std::string("x")));
  EXPECT_EQ(token(40, 27).first, 0);   // a new silence starts from here
  hl_advance_ms(1000);
  EXPECT_EQ(token(40, 27).first, 0);
}

TEST_F(Session, EmptyingTheBuffer) {
  peer("abcdef");
  EXPECT_EQ(token(2, 27).second, "ab");
  // A max of -1 discards what has arrived, here cdef, and still returns 0.
  EXPECT_EQ(token(-1, 27), std::make_pair(0, std::string()));
  EXPECT_EQ(token(40, 27).second, "");
}

// The second overrun, 500 ms after the first, raises the count to 2 but leaves row 2 blank. The
// third, 1600 ms after the first, is shown on row 3. The bell goes with the warning at 9600, not
// at 2400.
TEST_F(Session, OverrunWarnsOnceASecondButCountsEachTime) {
  struct Case {
    uint16_t baud;
    const char* warning;
  } cases[] = {
      {9600, "***WARNING:  You are losing characters...you should use a lower baud rate***"},
      {2400, "***WARNING:  You are losing characters...refer to the manual Appendix J and K."},
  };
  for (const Case& k : cases) {
    SetUp();
    kq.baud = k.baud;
    pc_double_send_err(1, 'a', 2);
    pc_settle();
    token(40, 27);
    hl_advance_ms(500);
    pc_double_send_err(1, 'b', 2);
    pc_settle();
    token(40, 27);
    EXPECT_EQ(kq.error_count, 2);
    EXPECT_EQ(rig_row(0), "") << k.baud;
    EXPECT_EQ(rig_row(1), k.warning) << k.baud;
    EXPECT_EQ(rig_row(2), "") << k.baud;
    EXPECT_EQ(kq.bell_count, k.baud > 2400 ? 1 : 0);
    hl_advance_ms(1100);
    pc_double_send_err(1, 'c', 2);
    pc_settle();
    token(40, 27);
    EXPECT_EQ(rig_row(3), k.warning) << k.baud;
  }
}

TEST_F(Session, LineErrors) {
  pc_double_send_err(1, 'a', 4);
  pc_settle();
  token(40, 27);
  // Parity and framing errors arrive on one byte. The parity message is held back, so framing
  // takes row 3, and the three bad bytes give a count of 3.
  pc_double_send_err(1, 'b', 4 | 8);
  pc_settle();
  token(40, 27);
  pc_double_send_err(1, 0, 16);
  pc_settle();
  token(40, 27);
  // Parity at most once in three seconds; framing and break every time.
  std::string screen = rig_screen();
  EXPECT_EQ(rig_row(1), "***Communications error--Parity error detected***");
  EXPECT_EQ(rig_row(3), "***Communications error--Framing error detected***");
  EXPECT_EQ(rig_row(5), "***Communications error--Break detected***");
  EXPECT_EQ(screen.find("Parity", screen.find("Parity") + 1), std::string::npos) << screen;
  EXPECT_EQ(kq.error_count, 3);
  hl_advance_ms(3100);
  pc_double_send_err(1, 'c', 4);
  pc_settle();
  token(40, 27);
  EXPECT_EQ(rig_row(7), "***Communications error--Parity error detected***");
  EXPECT_EQ(kq.error_count, 4);
}

TEST_F(Session, LossOfDsrEndsKq) {
  pc_double_modem(1, 1, 0, 1, 0);
  pc_settle();
  // Without a capture the lambda cannot reach the fixture's h, so it reads through kq.handle.
  auto read = [] {
    uint8_t* s;
    int n;
    rcvtoken(kq.handle, 40, 27, &s, &n);
  };
  // On the screen, and to the shell, since the screen goes with KQ; -s
  // leaves both alone.
  testing::internal::CaptureStderr();
  EXPECT_EQ(rig_exit(read), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KQ-9 not present.\n");
  EXPECT_EQ(rig_row(0), "KQ-9 not present.");
  SetUp();
  kq.screen_on = false;
  pc_double_modem(1, 1, 0, 1, 0);
  pc_settle();
  testing::internal::CaptureStderr();
  EXPECT_EQ(rig_exit(read), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rig_row(0), "");
}

// The prompt character itself is consumed and shown; what follows it stays for the next read.
TEST_F(Session, WaitpromptShowsUpToThePrompt) {
  peer("KQ-9\r\n>rest");
  EXPECT_EQ(waitprompt(), 0);
  EXPECT_EQ(rig_row(0), "KQ-9");
  EXPECT_EQ(rig_row(1), ">");
  EXPECT_EQ(kq.error_count, 0);
  EXPECT_EQ(token(40, 27).second, "rest");
}

// The escape requests of the keyboard session, through the whole program.
TEST(SessionRun, EscapeRequests) {
  // ESC before x, H or s just shows the letter here. After ESC ESC the second one still opens a
  // request, so q ends the program and z is not shown.
  struct Case {
    std::string text;
    const char* row0;
  } cases[] = {
      {"a\x1bxb\x1bq", "axb"},
      {"a\x1b\x1bqz", "a"},
      {"\x1bH\x1bs\x1bq", "Hs"},
  };
  for (const Case& k : cases) {
    rig_begin();
    rig_script({{" ", k.text}});
    rig_result r = rig_run({"1", "-b9600"});
    EXPECT_EQ(r.status, 0) << k.text;
    EXPECT_EQ(rig_row(0), k.row0) << k.text;
  }
}

TEST(SessionRun, QuitOnErrorEndsAtTheLineWithTheBell) {
  rig_begin();
  // The bell counts as the error, but KQ finishes that line before it quits, so row 1 holds the
  // text on both sides of the bell.
  rig_script({{" ", "one\rtwo\a three\rnot shown\r"}});
  rig_result r = rig_run({"1", "-b9600", "-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error detected... quitting\n");
  EXPECT_EQ(rig_row(0), "one");
  EXPECT_EQ(rig_row(1), "two three");
  EXPECT_EQ(rig_row(2), "");
}

TEST(SessionRun, KeysAreSentExtendedKeysAreNot) {
  rig_begin();
  rig_script({{"ab\r", "\x1bq"}});
  hl_keys({'a', KEY_F1, KEY_UP, 'b', 13});
  rig_result r = rig_run({"1", "-b9600"});
  EXPECT_EQ(r.status, 0);
  // The length 5 keeps the leading NUL, which would otherwise end the string at once.
  EXPECT_EQ(rig_sent(), std::string("\0 ab\r", 5));
}

}  // namespace

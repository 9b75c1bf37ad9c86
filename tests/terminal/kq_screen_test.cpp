// The terminal screen: termout as a glass terminal, termprintf's cut.
#include <gtest/gtest.h>

#include <string>

#include "terminal/kq.h"
#include "winkit/headless.h"

namespace {

struct Screen : ::testing::Test {
  void SetUp() override {
    hl_begin();
    kq_reset();
    kq.early = false;
  }
  // Passing the length lets text with a NUL inside reach termout whole.
  void out(const std::string& s) { termout((const uint8_t*)s.data(), (int)s.size()); }
  std::string row(int r) {   // row text without trailing blanks
    std::string t = hl_row(r);
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
  void cursor(int* r, int* c) {
    bool hidden;
    hl_cursor(r, c, &hidden);
  }
};

// Columns 0 to 79 take the first 80 characters, and the other 20 land on row 1, leaving the cursor
// at column 20.
TEST_F(Screen, LongLineWrapsAtColumn79) {
  std::string text;
  for (int i = 0; i < 100; i++) text += char('A' + i % 26);
  out(text);
  EXPECT_EQ(row(0), text.substr(0, 80));
  EXPECT_EQ(row(1), text.substr(80));
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 20);
}

TEST_F(Screen, ControlCharacters) {
  // CR goes to the start of the next row and LF does nothing, so CR LF makes a single new line. In
  // "abc\b\bX" the cursor goes from column 3 back to 1, X replaces b and the cursor ends at 2.
  struct Case {
    const char* name;
    std::string text;
    int row, col;
    const char* row0;
    const char* row1;
  } cases[] = {
      {"CR alone", "ab\rc", 1, 1, "ab", "c"},
      {"LF alone stays", "ab\ncd", 0, 4, "abcd", ""},
      {"CR LF one line", "ab\r\ncd", 1, 2, "ab", "cd"},
      {"BS moves, erases nothing", "abc\b\bX", 0, 2, "aXc", ""},
      {"BS at column 0", "\b\bX", 0, 1, "X", ""},
      {"FF clears, home", "abc\r\rdef\fZ", 0, 1, "Z", ""},
      {"TAB and VT are characters", "a\tb\vc", 0, 5, "a\tb\vc", ""},
      {"NUL shows blank", std::string("a\0b", 3), 0, 3, "a b", ""},
  };
  for (const Case& k : cases) {
    // Clears the screen and homes the cursor, as the expected positions count from row 0, column
    // 0.
    SetUp();
    out(k.text);
    int r, c;
    cursor(&r, &c);
    EXPECT_EQ(r, k.row) << k.name;
    EXPECT_EQ(c, k.col) << k.name;
    EXPECT_EQ(row(0), k.row0) << k.name;
    EXPECT_EQ(row(1), k.row1) << k.name;
  }
}

TEST_F(Screen, BiosVideoShowsTheSame) {
  kq.use_bios_video = true;
  // The CR after r24 is given on row 24 and scrolls once, so r0 is lost, r1 moves to row 0 and r24
  // to row 23. The bottom row is then free for "x\by", where y overwrites x.
  for (int i = 0; i < 25; i++) out("r" + std::to_string(i) + "\r");
  out("x\by");
  EXPECT_EQ(row(0), "r1");
  EXPECT_EQ(row(23), "r24");
  EXPECT_EQ(row(24), "y");
  out("\fz");
  EXPECT_EQ(row(0), "z");
  EXPECT_EQ(row(23), "");
}

TEST_F(Screen, CrOnLastRowScrolls) {
  for (int i = 0; i < 25; i++) out("line" + std::to_string(i) + "\r");
  // 25 CRs from row 0: the first line scrolled off, the cursor stays on 24.
  EXPECT_EQ(row(0), "line1");
  EXPECT_EQ(row(23), "line24");
  EXPECT_EQ(row(24), "");
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 24);
  EXPECT_EQ(c, 0);
  // The row scrolled in at the bottom must carry the normal attribute 7, not just blank
  // characters.
  EXPECT_EQ(hl_attr(24, 0), 7);
}

TEST_F(Screen, WrapOnLastRowScrolls) {
  // 24 CRs bring the cursor from row 0 to row 24, so the 80 x's fill the last row and y has to go
  // on a fresh one.
  for (int i = 0; i < 24; i++) out("\r");
  out(std::string(80, 'x') + "y");
  EXPECT_EQ(row(23), std::string(80, 'x'));
  EXPECT_EQ(row(24), "y");
}

TEST_F(Screen, BellSoundsAndCounts) {
  out("a\a\ab");
  EXPECT_EQ(kq.bell_count, 2);
  ASSERT_EQ(hl_tones().size(), 2u);
  EXPECT_EQ(hl_tones()[0].hz, 1200);
  EXPECT_EQ(hl_tones()[0].ticks, 3);
  // A BEL sounds but takes no screen cell, so a and b stay side by side.
  EXPECT_EQ(row(0), "ab");
}

TEST_F(Screen, SilentCountsBellsButShowsNothing) {
  // With the screen off neither text nor tone comes out, yet the bell is still counted, so errors
  // are noticed in silent runs.
  kq.screen_on = false;
  out("hello\a\r");
  EXPECT_EQ(kq.bell_count, 1);
  EXPECT_TRUE(hl_tones().empty());
  EXPECT_EQ(row(0), "");
}

TEST_F(Screen, QuitOnErrorCutsAfterTheCrFollowingABell) {
  kq.quit_on_error = true;
  out("ok\r");
  EXPECT_EQ(kq.bell_count, 0);
  // The rest of the line after the BEL is still shown, and its CR is carried out, which puts the
  // cursor at row 2, column 0. Everything behind that CR is dropped.
  out("bad\a line\rnot shown\rnor this");
  EXPECT_EQ(kq.bell_count, 2);
  EXPECT_EQ(row(0), "ok");
  EXPECT_EQ(row(1), "bad line");
  EXPECT_EQ(row(2), "");
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(error_seen());
}

TEST_F(Screen, TermprintfCutsAt159) {
  std::string name(300, 'n');
  // Row 0 holds the 12 characters of "Cannot open " and 68 n's, and row 1 the other 79, as 68 + 79
  // = 147. The CR is cut off too, so the cursor stays at column 79 of row 1.
  termprintf("Cannot open %s.\r", name.c_str());
  // 159 characters: "Cannot open " (12) and 147 n's, no '.', no CR.
  EXPECT_EQ(row(0), "Cannot open " + std::string(68, 'n'));
  EXPECT_EQ(row(1), std::string(79, 'n'));
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 79);
}

TEST_F(Screen, TermprintfShowsNulCharacter) {
  // The output is one character long though strlen would call it empty, so the length has to come
  // from the formatting for the cursor to reach column 1.
  termprintf("%c", 0);
  int r, c;
  cursor(&r, &c);
  EXPECT_EQ(c, 1);
}

}  // namespace

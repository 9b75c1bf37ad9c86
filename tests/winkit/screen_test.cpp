// The cell screen: direct writes, scrolling, cursor, modes and the BIOS calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "winkit/headless.h"
#include "winkit/present.h"
#include "winkit/winkit.h"

namespace {

TEST(Screen, PutsatRepeatsTextOverTheClampedRectangle) {
  hl_begin();
  // The text runs on from one row to the next instead of starting again: "abc" over two rows of
  // two cells gives "ab", then "ca".
  EXPECT_EQ(scr_putsat(1, 78, 2, 90, "abc", 4, 1, 0), 4);  // columns 78..79 only
  EXPECT_EQ(hl_row(1).substr(78), "ab");
  EXPECT_EQ(hl_row(2).substr(78), "ca");
  EXPECT_EQ(hl_attr(2, 79), 0x14);
  EXPECT_EQ(scr_putsat(5, 0, 5, 79, "", 7, 0, 0), 0);
  // Text starts at the clamped corner, not the one asked for. Counted from (-3, -3) in rows of
  // six, cell (0, 0) would be number 21 and show 'y'; the test wants 'x'.
  EXPECT_EQ(scr_putsat(-3, -3, 0, 2, "xy", 7, 0, 0), 3);
  EXPECT_EQ(hl_row(0).substr(0, 4), "xyx ");
  EXPECT_EQ(scr_putsat(3, 5, 2, 5, "q", 7, 0, 0), 0);  // empty rectangle
}

TEST(Screen, PutsatKeepsColoursOfMinusOne) {
  hl_begin();
  scr_putsat(0, 0, 0, 3, "abcd", 4, 1, 0);
  // A colour of -1 leaves its half of the attribute alone: 0x14 with only the background set to 2
  // becomes 0x24, and with only the foreground set to 3 becomes 0x13.
  scr_putsat(0, 0, 0, 1, "xy", -1, 2, 0);
  scr_putsat(0, 2, 0, 3, "zw", 3, -1, 0);
  EXPECT_EQ(hl_attr(0, 0), 0x24);
  EXPECT_EQ(hl_attr(0, 2), 0x13);
  // With WIN_PAIRS each character is followed by its own attribute, so the two colour arguments do
  // not show. The result counts cells (2), not bytes (4).
  const char pairs[] = {'P', 0x70, 'Q', 0x0F, 0};
  EXPECT_EQ(scr_putsat(1, 0, 1, 1, pairs, 0, 0, WIN_PAIRS), 2);
  EXPECT_EQ(hl_row(1).substr(0, 2), "PQ");
  EXPECT_EQ(hl_attr(1, 0), 0x70);
  EXPECT_EQ(hl_attr(1, 1), 0x0F);
}

TEST(Screen, BiosPathGivesTheSameCellsAndKeepsTheCursor) {
  hl_begin();
  // The cursor is parked outside the rectangle, so a BIOS path that moved it and did not put it
  // back would fail the last two checks.
  scr_setcur(7, 9);
  EXPECT_EQ(scr_putsat_bios(2, 10, 3, 12, "hello", 7, 1, 0), 6);
  EXPECT_EQ(hl_row(2).substr(10, 3), "hel");
  EXPECT_EQ(hl_row(3).substr(10, 3), "loh");
  EXPECT_EQ(hl_attr(3, 12), 0x17);
  int r, c;
  scr_getcur(&r, &c);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(c, 9);
}

struct scroll_case {
  const char* name;
  // An n of 0 blanks the whole rectangle, as does one above its height; down and bios are flags.
  int n, down, bios;
  const char* want;  // column 0 of rows 0..4 afterwards
};

class Scroll : public ::testing::TestWithParam<scroll_case> {};

TEST_P(Scroll, MovesRowsInsideTheRectangle) {
  const scroll_case& p = GetParam();
  hl_begin();
  // Rows 0..4 start as "aa" to "ee", but the scroll covers only column 0 of rows 1..3. Rows 0 and
  // 4 and column 1 thus show any write outside the rectangle.
  for (int r = 0; r < 5; r++) {
    std::string s(2, (char)('a' + r));
    scr_putsat(r, 0, r, 1, s.c_str(), 7, 0, 0);
  }
  if (p.bios)
    scr_scroll_bios(p.n, 0x47, 1, 0, 3, 0, p.down);
  else
    scr_scroll(p.n, 0x47, 1, 0, 3, 0, p.down);
  std::string got;
  for (int r = 0; r < 5; r++) got += hl_row(r)[0];
  EXPECT_EQ(got, p.want);
  for (int r = 0; r < 5; r++) EXPECT_EQ(hl_row(r)[1], 'a' + r);  // column 1 untouched
  // Rows the scroll vacates must carry the fill attribute 0x47, not the 7 they were written with.
  for (int r = 1; r <= 3; r++) {
    if (hl_row(r)[0] == ' ') {
      EXPECT_EQ(hl_attr(r, 0), 0x47);
    }
  }
}

// For "up1", b drops out, c and d move up and row 3 goes blank, giving "acd e". The BIOS cases
// expect the same strings as the direct ones.
INSTANTIATE_TEST_SUITE_P(
    Table, Scroll,
    ::testing::Values(scroll_case{"up1", 1, 0, 0, "acd e"}, scroll_case{"down1", 1, 1, 0, "a bce"},
                      scroll_case{"up2", 2, 0, 0, "ad  e"}, scroll_case{"clear", 0, 0, 0, "a   e"},
                      scroll_case{"more_than_height", 9, 1, 0, "a   e"},
                      scroll_case{"bios_up1", 1, 0, 1, "acd e"},
                      scroll_case{"bios_down1", 1, 1, 1, "a bce"}),
    [](const auto& info) { return std::string(info.param.name); });

// The row a 24-row terminal leaves out: always row 24 by default; for a
// scrolling screen row 24 while it is blank and the cursor is elsewhere,
// else row 0.
TEST(Screen, FoldedRowOfA24RowTerminal) {
  struct fold_case {
    int how;
    const char* bottom_text;  // written at row 24, column 5 (nullptr: none)
    int cursor_row;
    int want;
  };
  const fold_case cases[] = {
      {KIT_FOLD_BOTTOM, nullptr, 3, 24},
      {KIT_FOLD_BOTTOM, "text", 24, 24},
      {KIT_FOLD_SCROLL, nullptr, 0, 24},
      {KIT_FOLD_SCROLL, nullptr, 23, 24},
      {KIT_FOLD_SCROLL, nullptr, 24, 0},
      {KIT_FOLD_SCROLL, "x", 10, 0},
      {KIT_FOLD_SCROLL, "\xFF  ", 10, 24},  // 0xFF and blanks show as blanks
  };
  for (const fold_case& c : cases) {
    // Each case starts afresh, so text left in row 24 by one case cannot decide the next.
    hl_begin();
    kit_fold(c.how);
    if (c.bottom_text) scr_putsat(24, 5, 24, 5 + (int)strlen(c.bottom_text) - 1, c.bottom_text, 7, 0, 0);
    scr_setcur(c.cursor_row, 0);
    EXPECT_EQ(kit_fold_row(), c.want) << "fold " << c.how << " cursor row " << c.cursor_row;
  }
  hl_begin();
  EXPECT_EQ(kit_fold_row(), 24) << "a reset kit folds the bottom row again";
}

TEST(Screen, ClearHomesAndCursorClamps) {
  hl_begin();
  // Colour 4 on 4 gives attribute 0x44, so the later check for 7 proves that clearing resets
  // attributes as well as characters.
  scr_putsat(3, 3, 3, 3, "x", 4, 4, 0);
  scr_setcur(30, -4);
  int r, c;
  scr_getcur(&r, &c);
  EXPECT_EQ(r, 24);
  EXPECT_EQ(c, 0);
  scr_clear();
  EXPECT_EQ(hl_row(3), std::string(80, ' '));
  EXPECT_EQ(hl_attr(3, 3), 7);
  scr_getcur(&r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
}

TEST(Screen, ShapeHidesAndComesBack) {
  hl_begin();
  int s, e;
  EXPECT_EQ(scr_getshape(nullptr, nullptr, &s, &e), 0);
  // Hiding is kept apart from the start and end lines: they go in unchanged and must read back the
  // same while the cursor is hidden.
  scr_setshape(1, s, e);
  bool hidden = false;
  hl_cursor(nullptr, nullptr, &hidden);
  EXPECT_TRUE(hidden);
  int s2, e2;
  EXPECT_EQ(scr_getshape(nullptr, nullptr, &s2, &e2), 1);
  EXPECT_EQ(s2, s);
  EXPECT_EQ(e2, e);
  scr_setshape(0, s, e);
  EXPECT_EQ(scr_getshape(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(Screen, ModesAndAdaptersOfAColourTerminal) {
  hl_begin();
  int mode, cols, page;
  EXPECT_EQ(scr_getmode(&mode, &cols, &page), 1);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(cols, 80);
  EXPECT_EQ(page, 0);
  EXPECT_EQ(sys_detect(), 0xFC);
  EXPECT_EQ(scr_adapters.monochrome, -2);
  EXPECT_EQ(scr_adapters.colour_graphics, -2);
  EXPECT_EQ(scr_adapters.ega, 1);
  EXPECT_EQ(scr_adapters.other, -2);
  scr_putsat(0, 0, 0, 0, "x", 7, 0, 0);
  // Mode 3 is already set, yet setting it again must still clear the screen.
  EXPECT_EQ(scr_setmode(3), 0);
  EXPECT_EQ(hl_row(0)[0], ' ');  // a mode set clears
  EXPECT_EQ(scr_setmode(7), -1);
  EXPECT_EQ(scr_setmode(4), -1);  // graphics
  EXPECT_EQ(scr_setmode(0x13), -1);
}

TEST(Screen, ModesAndAdaptersOfAMonochromeTerminal) {
  hl_begin();
  hl_mono();
  int mode;
  EXPECT_EQ(scr_getmode(&mode, nullptr, nullptr), 0);
  EXPECT_EQ(mode, 7);
  // Called only for its effect on scr_adapters, which is read next; the result is dropped.
  sys_detect();
  EXPECT_EQ(scr_adapters.monochrome, 0);
  EXPECT_EQ(scr_adapters.colour_graphics, -2);
  EXPECT_EQ(scr_adapters.ega, -2);
  EXPECT_EQ(scr_setmode(3), -1);
  EXPECT_EQ(scr_setmode(7), 0);
  hl_machine(0xFD);
  EXPECT_EQ(sys_detect(), 0xFD);
}

TEST(Bios, VideoCursorAndCharacterCalls) {
  hl_begin();
  bios_regs g{};
  // The high byte of ax picks the function and the low byte is its argument. In dx the row is the
  // high byte and the column the low one.
  g.ax = 0x0200;
  g.dx = 0x0503;  // row 5, column 3
  EXPECT_EQ(int_bios(0x10, &g), 0);
  // Registers are cleared so that 0x0503 can only come from the call, not from what was passed in
  // before.
  g = {};
  g.ax = 0x0300;
  int_bios(0x10, &g);
  EXPECT_EQ(g.dx, 0x0503);
  // Write 'A' in 0x1E three times; the cursor stays.
  g = {};
  g.ax = 0x0941;
  g.bx = 0x001E;
  g.cx = 3;
  int_bios(0x10, &g);
  // Five columns from 2 on take in the cell on either side of the run at 3..5, so one write too
  // many would show.
  EXPECT_EQ(hl_row(5).substr(2, 5), " AAA ");
  EXPECT_EQ(hl_attr(5, 5), 0x1E);
  int r, c;
  scr_getcur(&r, &c);
  EXPECT_EQ(c, 3);
  // A run of blanks at the end of the screen stops there.
  scr_setcur(24, 78);
  g = {};
  g.ax = 0x0920;
  g.bx = 0x0070;
  // From row 24, column 78, which is cell 1998 of 2000, only two of the 500 writes fit.
  g.cx = 500;
  int_bios(0x10, &g);
  EXPECT_EQ(hl_attr(24, 79), 0x70);
  // Hide the cursor through the shape call; 03 reports it.
  g = {};
  g.ax = 0x0100;
  g.cx = 0x2607;
  int_bios(0x10, &g);
  EXPECT_EQ(scr_getshape(nullptr, nullptr, nullptr, nullptr), 1);
  g = {};
  g.ax = 0x0F00;
  int_bios(0x10, &g);
  EXPECT_EQ(g.ax & 0xFF, 3);
  EXPECT_EQ(g.ax >> 8, 80);
}

TEST(Bios, KeyboardCallsAndRange) {
  hl_begin();
  hl_keys({'a', KEY_F1});
  bios_regs g{};
  // Function 01 only looks: it clears the zero flag (0x40) when a key waits and leaves the key
  // queued, so function 00 below still gets the 'a'.
  g.ax = 0x0100;
  int_bios(0x16, &g);
  EXPECT_EQ(g.flags & 0x40, 0);
  EXPECT_EQ(g.ax & 0xFF, 'a');
  // The call before left its answer in ax, so the function number has to be set again each time.
  g.ax = 0x0000;
  int_bios(0x16, &g);
  EXPECT_EQ(g.ax, 'a');
  g.ax = 0x0000;
  int_bios(0x16, &g);
  // A key without a character comes back with a low byte of 0 and its code in the high byte.
  EXPECT_EQ(g.ax, (KEY_F1 - 256) << 8);
  g.ax = 0x0100;
  // Cleared first, so the flag found set afterwards must come from the call on the empty queue.
  g.flags = 0;
  int_bios(0x16, &g);
  EXPECT_NE(g.flags & 0x40, 0);
  // Numbers outside 0x10..0x1C are refused with -1. 0x1C is the last one accepted and has no case
  // of its own, so it falls to the default and returns 0.
  EXPECT_EQ(int_bios(0x21, &g), -1);
  EXPECT_EQ(int_bios(0x0F, &g), -1);
  EXPECT_EQ(int_bios(0x1C, &g), 0);
}

}  // namespace

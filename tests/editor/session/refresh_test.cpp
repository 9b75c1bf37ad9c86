// Incremental redrawing: scrolling by rows, full redraws, break-off.
#include <gtest/gtest.h>

#include "run.h"

namespace {

// A mark in column 79 (blank in every data row) shows whether a row was
// scrolled (the mark moves) or redrawn (it goes).
void mark(int row) { scr_putsat(row, 79, row, 79, "X", 7, 0, 0); }

int markrow() {
  for (int r = 1; r <= 20; r++)
    if (hl_row(r)[79] == 'X') return r;
  return 0;
}

TEST(SessionRefresh, DownOnBottomRowScrollsOneLine) {
  ASSERT_EQ(start({KEY_END}), -1);
  mark(10);
  mark(20);
  ASSERT_EQ(more({KEY_DOWN}), -1);
  EXPECT_EQ(hl_row(9)[79], 'X');   // moved up with the scroll
  EXPECT_EQ(hl_row(19)[79], 'X');  // row 20 itself was drawn afresh
  EXPECT_EQ(hl_row(20)[79], ' ');
  EXPECT_EQ(hl_row(20).substr(0, 9), "     140:");
  EXPECT_EQ(hl_row(1).substr(0, 9), "      10:");
}

TEST(SessionRefresh, UpOnTopRowScrollsDown) {
  ASSERT_EQ(start({KEY_PGDN}), -1);
  mark(5);
  ASSERT_EQ(more({KEY_UP}), -1);
  EXPECT_EQ(markrow(), 6);
  EXPECT_EQ(hl_row(1).substr(0, 9), "      F0:");
}

TEST(SessionRefresh, SeventeenRowsScrollEighteenRedraw) {
  struct {
    int rows;
    int markto;  // 0: redrawn
  } cases[] = {{1, 19}, {16, 4}, {17, 3}, {18, 0}, {30, 0}};
  for (auto& c : cases) {
    ASSERT_EQ(start({KEY_END}), -1);
    mark(20);
    ASSERT_EQ(more(times(c.rows, KEY_DOWN)), -1);
    EXPECT_EQ(ed.top_addr, 16 * c.rows);
    EXPECT_EQ(markrow(), c.markto) << c.rows << " rows";
    char addr[16];
    snprintf(addr, sizeof addr, "%8X:", 16 * c.rows + 304);
    EXPECT_EQ(hl_row(20).substr(0, 9), addr);
  }
}

TEST(SessionRefresh, CgaOnlyNeverScrolls) {
  ASSERT_EQ(start({KEY_END}), -1);
  ed.cga_only = 1;
  mark(10);
  ASSERT_EQ(more({KEY_DOWN}), -1);
  EXPECT_EQ(markrow(), 0);
  EXPECT_EQ(hl_row(1).substr(0, 9), "      10:");
}

TEST(SessionRefresh, RepeatedDownKeysRedrawOnce) {
  // All waiting motion keys are applied before the next refresh: twenty Down
  // keys from row 20 make one jump of 20 rows, a full redraw.
  ASSERT_EQ(start({KEY_END}), -1);
  hl_keys(times(20, KEY_DOWN));
  EXPECT_EQ(finish([] { keypass(); }), -2);  // one pass took every key
  EXPECT_EQ(hl_pending(), 0u);
  EXPECT_EQ(ed.cursor_addr, 304 + 320);
}

TEST(SessionRefresh, MotionKeyWaitingBreaksOffScroll) {
  // The second digit at the page's last byte moves the cursor onto the next
  // row; while that row scrolls in, a Down waits: the refresh stops and the
  // next one redraws everything.
  ASSERT_EQ(start({KEY_END}), -1);
  ASSERT_EQ(more(times(15, KEY_RIGHT)), -1);
  mark(10);
  hl_keys(typed("41"));
  hl_keys({KEY_DOWN});
  // Pass for "4", pass for "1", then the refresh sees the Down.
  EXPECT_EQ(finish([] { keypass(); keypass(); cursor(0); refresh(); }), -2);
  EXPECT_EQ(scr.pending, 1);
  EXPECT_EQ(markrow(), 9);  // one row scrolled before the break
  EXPECT_EQ(hl_attr(20, 10), 0x07);  // the new cursor byte not yet highlighted
  ASSERT_EQ(more({}), -1);
  EXPECT_EQ(scr.pending, 0);
  EXPECT_EQ(ed.cursor_addr, 320 + 16);
  EXPECT_EQ(ed.top_addr, 32);
  EXPECT_EQ(markrow(), 0);  // finished with a full redraw
  EXPECT_EQ(hl_attr(20, 10), 0x71);
  EXPECT_EQ(hl_row(18).substr(58, 2), "41");
}

TEST(SessionRefresh, FullRedrawGoesOnForKeysThatCannotMoveTheView) {
  // A command moved the page far; the key waiting decides whether the
  // redraw of the 20 rows is broken off.
  struct {
    int32_t top;
    int key;
    int pending;
  } cases[] = {
      {0, KEY_PGUP, 0},       {0, KEY_UP, 0},        {0, KEY_CTRL_HOME, 0},
      {0, KEY_CTRL_PGUP, 0},  {0, KEY_PGDN, 1},      {0, KEY_DOWN, 0},  // Ctrl-End's top of an empty buffer is 0
      {0x1000, KEY_PGUP, 1},  {0x1000, KEY_DOWN, 1}, {0x1000, KEY_CTRL_END, 1},
  };
  for (auto& c : cases) {
    ASSERT_EQ(start({KEY_PGDN, KEY_PGDN, KEY_PGDN}), -1);
    ed.top_addr = ed.cursor_addr = c.top;
    hl_keys({c.key});
    refresh();
    EXPECT_EQ(scr.pending, c.pending) << c.top << " " << c.key;
    EXPECT_EQ(hl_pending(), 1u);
  }
}

}  // namespace

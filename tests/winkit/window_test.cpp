// Windows: text output, word wrap, borders and the cells beneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winkit/headless.h"
#include "winkit/winkit.h"

namespace {

// The window's rows as text, read from the screen where it is shown at (1, 1).
std::vector<std::string> rows_of(int rows, int cols) {
  std::vector<std::string> out;
  // The position given to win_display is the first content cell, with any border outside it, so
  // window cell (r, c) sits at screen cell (1 + r, 1 + c), both counted from 0.
  for (int r = 0; r < rows; r++) out.push_back(hl_row(1 + r).substr(1, cols));
  return out;
}

// One row of the WinPuts table. The texts go out in separate calls, so a case can check that
// wrapping and the cursor carry on from one call to the next.
struct puts_case {
  const char* name;
  int rows, cols;
  std::vector<std::string> texts;  // one win_puts each
  std::vector<std::string> want;   // window rows afterwards
  int cur_row, cur_col;
};

class WinPuts : public ::testing::TestWithParam<puts_case> {};

TEST_P(WinPuts, LeavesCellsAndCursor) {
  const puts_case& p = GetParam();
  hl_begin();
  WINDOW* w = win_create(p.rows, p.cols, 0x17);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(win_display(w, 1, 0, 1, 1, WIN_BORDER_NONE, 0), 0);
  // The length is passed explicitly here; the tests below pass 0 and let the terminating zero end
  // the text.
  for (const std::string& t : p.texts) win_puts((int)t.size(), t.data(), 7, 1, 0);
  EXPECT_EQ(rows_of(p.rows, p.cols), p.want);
  // Starts at -1, which no case expects, so a win_getcur that stored nothing could not pass for a
  // cursor at 0.
  int r = -1, c = -1;
  win_getcur(&r, &c);
  EXPECT_EQ(r, p.cur_row);
  EXPECT_EQ(c, p.cur_col);
  win_destroy(w);
}

// In bottom_row_full_scrolls, "abcd" fills row 0 and "efgh" fills row 1; the full bottom row
// scrolls at once, so "efgh" ends in row 0 and the cursor at (1, 0). In padded_lines_one_short,
// "abc  " stops at column 5 of 6, and "def" does not fit in the one cell left, so it moves down
// without a line feed. The two hard_blank and blank cases differ only in the bytes between "ab"
// and "cd": 0x7F keeps all six cells together as one word.
INSTANTIATE_TEST_SUITE_P(
    Table, WinPuts,
    ::testing::Values(
        puts_case{"plain", 2, 10, {"abc"}, {"abc       ", "          "}, 0, 3},
        puts_case{"word_moves_down", 2, 10, {"hello world"}, {"hello     ", "world     "}, 1, 5},
        puts_case{"word_split_over_calls", 2, 10, {"hello ", "world"}, {"hello     ", "world     "}, 1, 5},
        puts_case{"long_word_breaks_at_edge", 2, 5, {"abcdefg"}, {"abcde", "fg   "}, 1, 2},
        puts_case{"full_row_moves_cursor_down", 2, 4, {"abcd"}, {"abcd", "    "}, 1, 0},
        puts_case{"bottom_row_full_scrolls", 2, 4, {"abcdefgh"}, {"efgh", "    "}, 1, 0},
        puts_case{"cr_lf", 3, 6, {"ab\r\ncd"}, {"ab    ", "cd    ", "      "}, 1, 2},
        puts_case{"lf_keeps_column", 2, 6, {"ab\ncd"}, {"ab    ", "  cd  "}, 1, 4},
        puts_case{"empty_row", 3, 6, {"ab", "\n\r\n", "cd"}, {"ab    ", "      ", "cd    "}, 2, 2},
        puts_case{"backspace_overwrites", 1, 6, {"abc\bX"}, {"abX   "}, 0, 3},
        puts_case{"backspace_at_col0", 1, 6, {"\bab"}, {"ab    "}, 0, 2},
        puts_case{"tab_is_blank", 1, 6, {"a\tb"}, {"a b   "}, 0, 3},
        puts_case{"hard_blank_never_breaks", 2, 8, {"x  ", "ab\x7f\x7f" "cd"}, {"x       ", "ab  cd  "}, 1, 6},
        puts_case{"blank_breaks", 2, 8, {"x  ", "ab  cd"}, {"x  ab   ", "cd      "}, 1, 2},
        puts_case{"padded_lines_one_short", 4, 6, {"abc  ", "def", "\n\r\n", "gh"},
                  {"abc   ", "def   ", "      ", "gh    "}, 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Window, HardBlankShowsBlank) {
  hl_begin();
  WINDOW* w = win_create(1, 10, 0x17);
  win_display(w, 1, 0, 1, 1, WIN_BORDER_NONE, 0);
  // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
  // \x7f escape.
  win_puts(0, "a\x7f" "b", 7, 1, 0);
  EXPECT_EQ(hl_row(1).substr(1, 4), "a b ");
  win_destroy(w);
}

TEST(Window, ColoursAndPairs) {
  hl_begin();
  WINDOW* w = win_create(2, 10, 0x17);
  win_display(w, 1, 0, 2, 3, WIN_BORDER_NONE, 0);
  // A colour of -1 leaves that half of the attribute alone: foreground 4 over 0x17 gives 0x14.
  win_puts(0, "ab", 4, -1, 0);  // background kept
  EXPECT_EQ(hl_attr(2, 3), 0x14);
  win_puts(0, "c", -1, 2, 0);   // foreground kept from the cell (7 of 0x17)
  EXPECT_EQ(hl_attr(2, 5), 0x27);
  const char pairs[] = {'x', 0x4E, 'y', 0x1F, 0};
  // With WIN_PAIRS each character is followed by its own attribute byte, so the two colour
  // arguments do not decide the cells; a zero in character position ends the text.
  win_puts(0, pairs, 0, 0, WIN_PAIRS);
  EXPECT_EQ(hl_row(2).substr(3, 5), "abcxy");
  EXPECT_EQ(hl_attr(2, 6), 0x4E);
  EXPECT_EQ(hl_attr(2, 7), 0x1F);
  win_destroy(w);
}

TEST(Window, BellSounds) {
  hl_begin();
  WINDOW* w = win_create(1, 10, 0x17);
  // The window is never displayed in this test, so it has to be made the current one by hand. The
  // bell must sound all the same.
  win_select(w);
  win_puts(0, "a\ab", 7, 1, 0);
  ASSERT_EQ(hl_tones().size(), 1u);
  win_destroy(w);
}

TEST(Window, PutsatCutsAtLastCellAndCounts) {
  hl_begin();
  WINDOW* w = win_create(2, 4, 0x17);
  win_display(w, 1, 0, 1, 1, WIN_BORDER_NONE, 0);
  // Starting at column 2 of a 2 x 4 window leaves 8 - 2 = 6 cells: "abcdef" is written, "gh" is
  // dropped and nothing scrolls.
  EXPECT_EQ(win_putsat(0, 2, 0, "abcdefgh", 7, 1, 0), 6);
  EXPECT_EQ(rows_of(2, 4), (std::vector<std::string>{"  ab", "cdef"}));
  EXPECT_EQ(win_putsat(1, 0, 2, "xyz", 7, 1, 0), 2);  // n limits
  EXPECT_EQ(rows_of(2, 4)[1], "xyef");
  int r, c;
  // The cursor rests just behind the last cell written: two cells from (1, 0) give (1, 2).
  win_getcur(&r, &c);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(win_putsat(2, 0, 0, "a", 7, 1, 0), -1);
  win_destroy(w);
}

TEST(Window, DoubleBorderAndRestore) {
  hl_begin();
  // Puts digits on the screen first, so that restoring the cells beneath the window can be told
  // from merely blanking them.
  scr_putsat(0, 0, 24, 79, "0123456789", 7, 0, 0);
  std::vector<std::string> before;
  for (int r = 0; r < 25; r++) before.push_back(hl_row(r));
  WINDOW* w = win_create(2, 3, 0x17);
  ASSERT_EQ(win_display(w, 1, 0, 1, 1, WIN_BORDER_DOUBLE, 0x04), 0);
  // The border lies outside the 2 x 3 content at (1, 1), so it takes rows 0 to 3 and columns 0 to
  // 4. The bytes are the CP437 double-line corners and edges.
  EXPECT_EQ(hl_row(0).substr(0, 5), "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(hl_row(1).substr(0, 5), "\xBA   \xBA");
  EXPECT_EQ(hl_row(3).substr(0, 5), "\xC8\xCD\xCD\xCD\xBC");
  EXPECT_EQ(hl_attr(0, 0), 0x04);
  EXPECT_EQ(hl_attr(1, 1), 0x17);
  EXPECT_EQ(hl_row(4), before[4]);
  win_remove(w);
  for (int r = 0; r < 25; r++) EXPECT_EQ(hl_row(r), before[r]) << r;
  // Shown again elsewhere, with its content kept.
  win_select(w);
  // The window is off the screen now, so the text can only go to its own cells; the next display
  // has to bring it out.
  win_puts(0, "hi", -1, -1, 0);
  ASSERT_EQ(win_display(w, 1, 0, 10, 20, WIN_BORDER_DOUBLE, 0x04), 0);
  EXPECT_EQ(hl_row(10).substr(20, 2), "hi");
  // Destroyed while still shown, so this call must also put back the cells beneath.
  win_destroy(w);
  for (int r = 0; r < 25; r++) EXPECT_EQ(hl_row(r), before[r]) << r;
}

TEST(Window, RefusesWhatDoesNotFit) {
  hl_begin();
  WINDOW* w = win_create(23, 78, 0x17);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(win_display(w, 1, 0, 0, 1, WIN_BORDER_DOUBLE, 4), -1);  // border above row 0
  // 23 + 2 rows and 78 + 2 columns of border make exactly 25 x 80; one row further down, the
  // bottom border would fall on row 25.
  EXPECT_EQ(win_display(w, 1, 0, 1, 1, WIN_BORDER_DOUBLE, 4), 0);   // exactly fits
  EXPECT_EQ(win_display(w, 1, 0, 2, 1, WIN_BORDER_DOUBLE, 4), -1);
  win_destroy(w);
  EXPECT_EQ(win_create(0, 10, 7), nullptr);
  EXPECT_EQ(win_create(44, 10, 7), nullptr);
  EXPECT_EQ(win_create(5, 81, 7), nullptr);
}

TEST(Window, WritesUnderACoveringWindowSurviveItsRemoval) {
  hl_begin();
  WINDOW* form = win_create(3, 20, 0x17);
  WINDOW* help = win_create(2, 10, 0x17);
  win_display(form, 1, 0, 1, 2, WIN_BORDER_DOUBLE, 0x0F);
  win_display(help, 1, 0, 2, 5, WIN_BORDER_DOUBLE, 0x0C);
  // The form is written while the help window covers part of it.
  win_select(form);
  // Form row 1 is screen row 2, and the text takes columns 2 to 15. The help window with its
  // border covers columns 4 to 15 there, so only the first two letters can show until it is
  // removed.
  win_putsat(1, 0, 0, "form text here", 7, 1, 0);
  EXPECT_NE(hl_row(2).substr(2, 14), "form text here");
  win_remove(help);
  EXPECT_EQ(hl_row(2).substr(2, 14), "form text here");
  win_focus(form);
  win_remove(form);
  EXPECT_EQ(hl_row(2), std::string(80, ' '));
  win_destroy(help);
  win_destroy(form);
}

TEST(Window, FocusedWindowCarriesTheHardwareCursor) {
  hl_begin();
  WINDOW* w = win_create(3, 20, 0x17);
  win_display(w, 1, 0, 1, 2, WIN_BORDER_DOUBLE, 0x0F);
  // Window cell (2, 5) in a window at (1, 2) is screen cell (3, 7); the two letters written below
  // move the cursor on to column 9.
  win_setcur(2, 5);
  int r, c;
  scr_getcur(&r, &c);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 7);
  win_puts(0, "ab", -1, -1, 0);
  scr_getcur(&r, &c);
  EXPECT_EQ(c, 9);
  EXPECT_EQ(win_setcur(3, 0), -1);
  win_destroy(w);
}

TEST(Window, ScrollAndClear) {
  hl_begin();
  WINDOW* w = win_create(3, 4, 0x17);
  win_display(w, 1, 0, 1, 1, WIN_BORDER_NONE, 0);
  win_putsat(0, 0, 0, "aaaabbbbcccc", -1, -1, 0);
  // Arguments are the row count, the foreground and background of the freed rows, and the
  // direction (0 up, 1 down). Colours 7 and 4 give 0x47, while -1 falls back to the window's own
  // 0x17.
  win_scroll(1, 7, 4, 0);
  EXPECT_EQ(rows_of(3, 4), (std::vector<std::string>{"bbbb", "cccc", "    "}));
  EXPECT_EQ(hl_attr(3, 1), 0x47);
  win_scroll(2, -1, -1, 1);
  EXPECT_EQ(rows_of(3, 4), (std::vector<std::string>{"    ", "    ", "bbbb"}));
  EXPECT_EQ(hl_attr(1, 1), 0x17);
  // A count of 0 clears the whole window.
  win_scroll(0, 7, 1, 0);
  EXPECT_EQ(rows_of(3, 4), (std::vector<std::string>{"    ", "    ", "    "}));
  win_destroy(w);
}

TEST(Window, ALeftoverWindowCanBeDestroyedAfterAReset) {
  hl_begin();
  WINDOW* w = win_create(2, 10, 0x17);
  win_display(w, 1, 0, 1, 1, WIN_BORDER_DOUBLE, 4);
  // Resets the screen while the window is still displayed, so the cells it saved belong to a
  // screen that no longer exists.
  hl_begin();
  scr_putsat(1, 1, 1, 1, "k", 7, 0, 0);
  EXPECT_EQ(win_destroy(w), 0);
  EXPECT_EQ(hl_row(1)[1], 'k');  // the reset screen is not overwritten by old cells
}

TEST(Window, CreationCountsAgainstTheMemoryBudget) {
  hl_begin();
  // Leaves room for 100 bytes, far too few for 19 x 61 = 1159 cells; -1 lifts the limit again.
  mem_setbudget(mem_inuse() + 100);
  EXPECT_EQ(win_create(19, 61, 0x17), nullptr);
  mem_setbudget(-1);
  int64_t before = mem_inuse();
  WINDOW* w = win_create(19, 61, 0x17);
  ASSERT_NE(w, nullptr);
  EXPECT_GT(mem_inuse(), before);
  win_destroy(w);
  EXPECT_EQ(mem_inuse(), before);
}

}  // namespace

// A window that finds no memory asks the program's recovery hook, round by
// round, and tries again after each round: until it fits, until the hook
// has nothing more to free, or a few rounds at most.
namespace {
struct hookrun {
  int calls = 0;
  int frees_at = 0;    // the round that makes room (0: none)
  int gives_up = 0;    // the round that returns 0 (0: never)
};
// Global because the hook is a plain function and has no other way to reach its script and
// counter.
hookrun hr;
int hook(int round) {
  hr.calls++;
  // Rounds must arrive as 1, 2, 3 and so on without a gap. As they start at 1, a 0 in gives_up or
  // frees_at never matches.
  EXPECT_EQ(round, hr.calls);
  if (round == hr.gives_up) return 0;
  if (round == hr.frees_at) mem_setbudget(-1);
  return 1;
}
}  // namespace

TEST(WinMemory, RecoveryHookFreesAndTheWindowComes) {
  // The last case sets the limit: a hook that keeps returning 1 without making room is called 8
  // times, then win_create gives up and returns null.
  struct { const char* name; int frees_at, gives_up; bool made; int calls; } cases[] = {
      {"no hook", 0, 0, false, 0},
      {"room after the second round", 2, 0, true, 2},
      {"room after the first round", 1, 0, true, 1},
      {"hook has nothing to free", 0, 1, false, 1},
      {"hook frees nothing but says it did", 0, 0, false, 8},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    hl_begin();
    hr = hookrun{0, c.frees_at, c.gives_up};
    mem_setrecover(c.name == std::string("no hook") ? nullptr : hook);
    // 64 spare bytes cannot hold 10 x 40 cells, so the first try fails in each case and only the
    // hook can change the outcome.
    mem_setbudget(mem_inuse() + 64);
    WINDOW* w = win_create(10, 40, 0x17);
    EXPECT_EQ(w != nullptr, c.made);
    EXPECT_EQ(hr.calls, c.calls);
    if (w) {
      EXPECT_EQ(win_display(w, 1, 0, 2, 2, WIN_BORDER_DOUBLE, 4), 0);
    }
    // In the cases that get no window w is null here, so the test relies on win_destroy accepting
    // that.
    win_destroy(w);
    // The hook and the budget outlive the window, so both are put back before the next case or
    // test runs.
    mem_setrecover(nullptr);
    mem_setbudget(-1);
  }
}

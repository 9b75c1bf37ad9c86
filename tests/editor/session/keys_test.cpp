// The keys of the editing screen: a table of scripts and where they leave
// the cursor, the page and the bytes.
#include <gtest/gtest.h>

#include "run.h"

namespace {

// One script and the state it must leave. cursor and top are byte addresses, side is 0 for hex and
// 1 for ASCII, and nibble is 1 when the next hex digit goes into the low half of the byte.
struct keycase {
  const char* name;
  std::vector<int> keys;
  int32_t cursor, top;
  int side, nibble;
};

const int BS = 8, TAB = 9, CR = 13, ESC = 27;

std::vector<int> rows_down(int n) { return times(n, KEY_DOWN); }

// The page is 20 rows of 16 bytes, so End from address 0 lands on 19 * 16 = 304. PgDn moves page
// and cursor by 256, which keeps four rows in view. PgUp moves the cursor only as far as the page
// could move: with top 0x80 and cursor 0x90 the page stops at 0, 0x80 lower, and the cursor lands
// on 0x10.
const keycase KEYCASES[] = {
    {"right", {KEY_RIGHT, KEY_RIGHT}, 2, 0, 0, 0},
    {"left at 0 stays at 0", {KEY_LEFT}, 0, 0, 0, 0},
    {"one digit then right", {'4', KEY_RIGHT}, 1, 0, 0, 0},
    {"backspace after one digit", {'4', BS}, 0, 0, 0, 0},
    {"two backspaces", {KEY_RIGHT, KEY_RIGHT, '4', BS, BS}, 1, 0, 0, 0},
    {"tab switches side", {TAB}, 0, 0, 1, 0},
    {"shift-tab switches back", {TAB, KEY_SHIFT_TAB}, 0, 0, 0, 0},
    {"tab resets the nibble", {'4', TAB}, 0, 0, 1, 0},
    {"up at 0", {KEY_UP}, 0, 0, 0, 0},
    {"down", {KEY_DOWN}, 16, 0, 0, 0},
    {"down resets the nibble", {'4', KEY_DOWN}, 16, 0, 0, 0},
    {"end", {KEY_END}, 304, 0, 0, 0},
    {"home", {KEY_END, KEY_RIGHT, KEY_HOME}, 0, 0, 0, 0},
    {"down off the bottom row scrolls", {KEY_END, KEY_DOWN}, 320, 16, 0, 0},
    {"up off the top row scrolls", {KEY_CTRL_PGDN, KEY_UP}, 0, 0, 0, 0},
    {"pgdn", {KEY_RIGHT, KEY_PGDN}, 257, 256, 0, 0},
    {"pgdn keeps the nibble", {'4', KEY_PGDN}, 256, 256, 0, 1},
    {"pgup from 0x80", {KEY_CTRL_PGDN, KEY_CTRL_PGDN, KEY_CTRL_PGDN, KEY_CTRL_PGDN,
                        KEY_CTRL_PGDN, KEY_CTRL_PGDN, KEY_CTRL_PGDN, KEY_CTRL_PGDN, KEY_DOWN,
                        KEY_PGUP},
     16, 0, 0, 0},
    {"pgup at 0", {KEY_RIGHT, KEY_PGUP}, 1, 0, 0, 0},
    {"pgup from 0x200", {KEY_PGDN, KEY_PGDN, KEY_PGUP}, 256, 256, 0, 0},
    {"ctrl-pgdn", {KEY_CTRL_PGDN}, 16, 16, 0, 0},
    {"ctrl-pgup from 0x10", {KEY_CTRL_PGDN, KEY_CTRL_PGUP}, 0, 0, 0, 0},
    {"ctrl-pgup at 0", {KEY_CTRL_PGUP}, 0, 0, 0, 0},
    {"ctrl-end empty buffer", {KEY_PGDN, KEY_CTRL_END}, 0, 0, 0, 0},
    {"ctrl-home empty buffer", {KEY_PGDN, KEY_CTRL_HOME}, 0, 0, 0, 0},
    {"ascii typing", {TAB, 'A', CR, ESC}, 3, 0, 1, 0},
    {"hex side ignores non-digits", {'g', 'G', CR, KEY_F10 + 100}, 0, 0, 0, 0},
};

class SessionKeys : public ::testing::TestWithParam<keycase> {};

// Runs one row of the table, then checks the screen against the state, so a cursor that moves
// without its highlight fails too. Both the hex and the ASCII cell must be lit, whichever side is
// active.
TEST_P(SessionKeys, LeaveCursorAndPage) {
  const keycase& k = GetParam();
  ASSERT_EQ(start(k.keys), -1);
  EXPECT_EQ(ed.cursor_addr, k.cursor);
  EXPECT_EQ(ed.top_addr, k.top);
  EXPECT_EQ(ed.side, k.side);
  EXPECT_EQ(ed.nibble, k.nibble);
  // The highlighted byte is the cursor's, on the page.
  int32_t i = ed.cursor_addr - ed.top_addr;
  // Ten columns of address come first, then three per byte and one more after each group of four:
  // byte 5 is at 10 + 15 + 1 = 26. Screen rows count from 1 here because row 0 is not part of the
  // page.
  int row = (int)(i / 16) + 1, col = 10 + 3 * (int)(i % 16) + (int)(i % 16) / 4;
  EXPECT_EQ(hl_attr(row, col), 0x71);
  EXPECT_EQ(hl_attr(row, 63 + (int)(i % 16)), 0x71);
  int r, c;
  hl_cursor(&r, &c, nullptr);
  EXPECT_EQ(r, row);
  // On the hex side the hardware cursor stands on the digit to be typed, one column further right
  // when nibble is 1.
  EXPECT_EQ(c, k.side ? 63 + (int)(i % 16) : col + k.nibble);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionKeys, ::testing::ValuesIn(KEYCASES),
                         [](const ::testing::TestParamInfo<keycase>& p) {
                           std::string n = p.param.name;
                           // gtest takes only letters, digits and underscores in a parameter name,
                           // so "pgup at 0" becomes pgup_at_0. Two table names that differ only in
                           // punctuation would collide.
                           for (char& ch : n)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return n;
                         });

// The first digit is stored at once as the high half, so a byte left after one digit reads 0x40.
// The second digit completes it and moves the cursor on.
TEST(SessionKeys, HexDigitsMakeBytes) {
  ASSERT_EQ(start(typed("41") + typed("4") + std::vector<int>{KEY_RIGHT} + typed("aF") +
                  typed("7") + std::vector<int>{BS} + typed("c")),
            -1);
  EXPECT_EQ(byteat(0), 0x41);
  EXPECT_EQ(byteat(1), 0x40);
  EXPECT_EQ(byteat(2), 0xAF);
  EXPECT_EQ(byteat(3), 0xC0);  // "7", back to the high digit, "c"
  EXPECT_EQ(ed.cursor_addr, 3);
  EXPECT_EQ(ed.nibble, 1);
  EXPECT_EQ(buf_size(), 4);
}

// CR and Esc are data on this side and show as dots. Tab still switches sides, so it cannot be
// typed as a byte; after it 'B' is a hex digit again and gives 0xB0.
TEST(SessionKeys, AsciiSideStoresCodes) {
  ASSERT_EQ(start({TAB, 'A', 13, 27, TAB, 'B'}), -1);
  EXPECT_EQ(byteat(0), 0x41);
  EXPECT_EQ(byteat(1), 0x0D);
  EXPECT_EQ(byteat(2), 0x1B);
  EXPECT_EQ(byteat(3), 0xB0);  // back on the hex side
  EXPECT_EQ(hl_row(1).substr(63, 4), "A...");
}

// The last two scripts go to the ASCII side first. Exactly one tone is expected, so the Tab itself
// must stay silent.
TEST(SessionKeys, UntypableKeysBeepAndChangeNothing) {
  struct {
    std::vector<int> keys;
  } cases[] = {{{'x'}}, {{KEY_INS}}, {{9, 200}}, {{9, KEY_DEL}}};
  for (auto& c : cases) {
    ASSERT_EQ(start(c.keys), -1);
    ASSERT_EQ(hl_tones().size(), 1u);
    EXPECT_EQ(hl_tones()[0].hz, 222);
    EXPECT_EQ(hl_tones()[0].ticks, 2);
    EXPECT_EQ(buf_size(), 0);
    EXPECT_FALSE(store.modified);
  }
}

TEST(SessionKeys, CtrlEndAndCtrlHomeFindTheData) {
  // 0x500 Down keys in one run put the cursor at 0x5000; the byte typed there
  // makes a buffer of 0x5001 bytes whose first real byte is 0x5000.
  ASSERT_EQ(start(rows_down(0x500) + typed("12")), -1);
  ASSERT_EQ(buf_size(), 0x5001);
  ASSERT_EQ(more({KEY_CTRL_PGUP, KEY_PGUP, KEY_PGUP, KEY_PGUP}), -1);
  ASSERT_EQ(more({KEY_CTRL_HOME}), -1);
  EXPECT_EQ(ed.cursor_addr, 0x5000);
  EXPECT_EQ(ed.top_addr, 0x5000);
  ASSERT_EQ(more({KEY_CTRL_END}), -1);
  EXPECT_EQ(ed.cursor_addr, 0x5000);  // already on the page
  // Forty pages up bring the page to 0x5000 - 40 * 256 = 0x2800, far enough from the data that
  // Ctrl-End has to move it.
  ASSERT_EQ(more(times(40, KEY_PGUP) + std::vector<int>{KEY_CTRL_END}), -1);
  EXPECT_EQ(ed.cursor_addr, 0x5000);
  EXPECT_EQ(ed.top_addr, 0x5000 - 256);  // the last byte on the 17th row
  EXPECT_EQ(hl_row(17).substr(0, 12), "    5000: 12");
}

// The last address is 0x1FFFFFFF, and SCR_TOP_MAX is the page start that puts it on the bottom
// row: 0x1FFFFEC0 + 19 * 16 = 0x1FFFFFF0. The addresses are set directly, as walking there by keys
// would take far too long.
TEST(SessionKeys, AddressLimitStopsCursorAndPage) {
  ASSERT_EQ(start({}), -1);
  ed.top_addr = ed.cursor_addr = 0x1FFFFF00;
  struct {
    int key;
    int32_t cursor, top;
  } cases[] = {
      {KEY_PGDN, 0x1FFFFFFF, SCR_TOP_MAX},  {KEY_CTRL_PGDN, 0x1FFFFFFF, SCR_TOP_MAX},
      {KEY_DOWN, 0x1FFFFFFF, SCR_TOP_MAX},  {KEY_RIGHT, 0x1FFFFFFF, SCR_TOP_MAX},
      {'4', 0x1FFFFFFF, SCR_TOP_MAX},
  };
  ASSERT_EQ(more({KEY_PGDN, KEY_PGDN, KEY_PGDN}), -1);
  EXPECT_LE(ed.cursor_addr, 0x1FFFFFFF);
  for (auto& c : cases) {
    // Every key starts from the same corner, so no case depends on what the one before it left,
    // such as the half-typed byte of '4'.
    ed.top_addr = SCR_TOP_MAX;
    ed.cursor_addr = 0x1FFFFFFF;
    ed.nibble = 0;
    ASSERT_EQ(more({c.key}), -1);
    EXPECT_EQ(ed.cursor_addr, c.cursor) << c.key;
    EXPECT_EQ(ed.top_addr, c.top) << c.key;
  }
  EXPECT_EQ(hl_row(20).substr(0, 9), "1FFFFFF0:");
  EXPECT_EQ(hl_row(1).substr(0, 9), "1FFFFEC0:");
  // The last byte can be typed; the cursor stays on it and nothing wraps.
  ed.nibble = 0;
  ASSERT_EQ(more(typed("41")), -1);
  EXPECT_EQ(byteat(0x1FFFFFFF), 0x41);
  // The size is the last address plus one, which still fits in int32_t.
  EXPECT_EQ(buf_size(), 0x20000000);
  EXPECT_EQ(ed.cursor_addr, 0x1FFFFFFF);
  EXPECT_EQ(hl_row(20).substr(58, 2), "41");
  EXPECT_EQ(hl_row(22).substr(16, 12), "End 1FFFFFFF");
}

}  // namespace

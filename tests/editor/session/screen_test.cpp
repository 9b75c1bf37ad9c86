// The editing screen as the user sees it: start-up, typing, the status line.
#include <gtest/gtest.h>

#include "run.h"

namespace {

const std::string EMPTY_ROW0 =
    "       0: FF FF FF FF  FF FF FF FF  FF FF FF FF  FF FF FF FF   ................";
const std::string STATUS0 = "Begin 0         End FFFFFFFF  Cursor 0         File:  ";
const std::string PFKEYS =
    "F1helpF2toggle radixF3set addrF4searchF5loadF6fillF7insertF8deleteF9chksumF0quit";

TEST(SessionScreen, StartUpShowsEmptyBuffer) {
  ASSERT_EQ(start({}), -1);
  EXPECT_EQ(trimmed(hl_row(1)), EMPTY_ROW0);
  EXPECT_EQ(trimmed(hl_row(20)).substr(0, 12), "     130: FF");
  EXPECT_EQ(hl_row(20).substr(63, 16), "................");
  EXPECT_EQ(hl_row(22), STATUS0 + std::string(80 - STATUS0.size(), ' '));
  EXPECT_EQ(hl_row(24), PFKEYS);
  EXPECT_NE(hl_row(21).find("V1.4"), std::string::npos);
  EXPECT_EQ(hl_attr(21, 0), 0x09);  // information: light blue
  // The cursor byte in blue on white on both sides, the rest plain.
  EXPECT_EQ(hl_attr(1, 10), 0x71);
  EXPECT_EQ(hl_attr(1, 11), 0x71);
  EXPECT_EQ(hl_attr(1, 63), 0x71);
  EXPECT_EQ(hl_attr(1, 13), 0x07);
  EXPECT_EQ(hl_attr(1, 64), 0x07);
  int r, c;
  bool hidden;
  hl_cursor(&r, &c, &hidden);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 10);
  EXPECT_FALSE(hidden);
}

TEST(SessionScreen, MonochromeAttributes) {
  ASSERT_EQ(start({}, true), -1);
  EXPECT_EQ(hl_attr(1, 10), 0x70);
  EXPECT_EQ(hl_attr(21, 0), 0x0F);
  EXPECT_EQ(hl_attr(24, 2), 0x70);
}

TEST(SessionScreen, FunctionKeyLineAttributes) {
  ASSERT_EQ(start({}), -1);
  std::string line = hl_row(24);
  for (int c = 0; c < 80; c++) {
    bool key = (line[c] >= '0' && line[c] <= '9') ||
               (line[c] == 'F' && c + 1 < 80 && line[c + 1] >= '0' && line[c + 1] <= '9');
    EXPECT_EQ(hl_attr(24, c), key ? 0x0F : 0x71) << "column " << c;
  }
  // "F" of a word ("F1help..." has none) stays in the word colour: check a digit pair.
  EXPECT_EQ(line.substr(76, 4), "quit");
}

TEST(SessionScreen, TypingHexAndAscii) {
  ASSERT_EQ(start(typed("41")), -1);
  EXPECT_EQ(hl_row(1).substr(10, 2), "41");
  EXPECT_EQ(hl_row(1)[63], 'A');
  EXPECT_EQ(hl_attr(1, 13), 0x71);  // the cursor moved on to byte 1
  EXPECT_EQ(trimmed(hl_row(22)), "Begin 0         End 0         Cursor 1         File:");
  EXPECT_TRUE(store.modified);
}

TEST(SessionScreen, AsciiColumnShowsPrintablesOnly) {
  ASSERT_EQ(start({9, 0x1F, 0x7F, 0x20, 0x7E, 'z'}), -1);
  EXPECT_EQ(hl_row(1).substr(10, 14), "1F 7F 20 7E  7");
  EXPECT_EQ(hl_row(1).substr(63, 5), ".. ~z");
}

TEST(SessionScreen, StatusLineCursorOnlyRewritesValue) {
  ASSERT_EQ(start(times(300, KEY_RIGHT)), -1);
  EXPECT_EQ(hl_row(22).substr(30, 14), "Cursor 12C    ");
  ASSERT_EQ(more(times(299, KEY_LEFT)), -1);
  // "1  " after "12C": the two blanks wipe the old digits.
  EXPECT_EQ(hl_row(22).substr(30, 14), "Cursor 1      ");
}

TEST(SessionScreen, DecimalAddressesAfterF2) {
  ASSERT_EQ(start({KEY_PGDN}), -1);
  EXPECT_EQ(hl_row(5).substr(0, 9), "     140:");
  ASSERT_EQ(more({KEY_F2}), -1);
  EXPECT_EQ(hl_row(5).substr(0, 9), "     320:");
  EXPECT_EQ(hl_row(1).substr(0, 9), "     256:");
  EXPECT_EQ(trimmed(hl_row(22)), "Begin 0         End -1        Cursor 256       File:");
  EXPECT_EQ(hl_row(5).substr(10, 2), "FF");  // bytes stay hexadecimal
  ASSERT_EQ(more({KEY_F2}), -1);
  EXPECT_EQ(hl_row(5).substr(0, 9), "     140:");
}

// Nine-digit decimal addresses keep their colon (in column 9, before the
// first hex pair), whether the row came by a scroll, a full redraw or F2.
TEST(SessionScreen, NineDigitDecimalAddressesKeepTheColon) {
  ASSERT_EQ(start({KEY_F2}), -1);
  ed.top_addr = ed.cursor_addr = 99999840;   // rows 1-10 below 1e8, 11-20 above
  ASSERT_EQ(more({KEY_RIGHT}), -1);           // a full redraw
  EXPECT_EQ(hl_row(10).substr(0, 13), "99999984: FF ");
  EXPECT_EQ(hl_row(11).substr(0, 13), "100000000:FF ");
  EXPECT_EQ(hl_row(20).substr(0, 13), "100000144:FF ");
  ASSERT_EQ(more({KEY_CTRL_PGDN}), -1);       // a scroll draws the new row 20
  EXPECT_EQ(hl_row(20).substr(0, 13), "100000160:FF ");
  ASSERT_EQ(more({KEY_F2, KEY_F2}), -1);      // the address column rewritten
  EXPECT_EQ(hl_row(20).substr(0, 13), "100000160:FF ");
}

TEST(SessionScreen, WideDecimalCursorKeepsFileName) {
  ASSERT_EQ(start({KEY_F2}), -1);
  ed.filename = "A.HEX";
  ed.top_addr = ed.cursor_addr = 99999984;
  ASSERT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(trimmed(hl_row(22)), "Begin 0         End -1        Cursor 99999985  File:  A.HEX");
  for (int i = 0; i < 15; i++) ASSERT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(trimmed(hl_row(22)), "Begin 0         End -1        Cursor 100000000  File:  A.HEX");
  ASSERT_EQ(more({KEY_LEFT}), -1);
  EXPECT_EQ(trimmed(hl_row(22)), "Begin 0         End -1        Cursor 99999999  File:  A.HEX");
}

TEST(SessionScreen, ModifiedFileNameInLightRed) {
  ASSERT_EQ(start({}), -1);
  ed.filename = "ROM.HEX";
  ed.status_redraw = 1;
  ASSERT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(hl_row(22).substr(47, 14), "File:  ROM.HEX");
  EXPECT_EQ(hl_attr(22, 54), 0x07);
  ASSERT_EQ(more(typed("5")), -1);
  EXPECT_EQ(hl_attr(22, 54), 0x0C);
  EXPECT_EQ(hl_attr(22, 60), 0x0C);
  EXPECT_EQ(hl_attr(22, 61), 0x07);
  store.modified = 0;
  ed.status_redraw = 1;
  ASSERT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(hl_attr(22, 54), 0x07);
}

TEST(SessionScreen, StatusEndFollowsBytesTypedPastIt) {
  // Once modified, typing further bytes still moves End.
  ASSERT_EQ(start(typed("11223344")), -1);
  EXPECT_EQ(trimmed(hl_row(22)).substr(0, 29), "Begin 0         End 3        ");
  ASSERT_EQ(more(times(16, KEY_RIGHT) + typed("55")), -1);
  EXPECT_EQ(hl_row(22).substr(16, 8), "End 14  ");
}

TEST(SessionScreen, CtrlLRedrawsAndBlanksLines) {
  ASSERT_EQ(start(typed("4")), -1);
  prompt("some prompt");
  scr_putsat(10, 79, 10, 79, "X", 7, 0, 0);
  ASSERT_EQ(more({12}), -1);
  EXPECT_EQ(hl_row(1).substr(10, 2), "40");
  EXPECT_EQ(hl_row(10)[79], ' ');
  EXPECT_EQ(trimmed(hl_row(23)), "");
  EXPECT_EQ(trimmed(hl_row(21)), "");
  EXPECT_EQ(hl_row(22), STATUS0.substr(0, 20) + "0         Cursor 0         File:  " +
                            std::string(26, ' '));
  EXPECT_EQ(hl_row(24), PFKEYS);
}

TEST(SessionScreen, HelpWindow) {
  // The help waits for a key: the script runs out inside it, window shown.
  ASSERT_EQ(start({KEY_F1}), -1);
  EXPECT_EQ(hl_row(1).substr(1, 61), std::string(18, ' ') + "General ROMPAD Key Usage" +
                                           std::string(19, ' '));
  EXPECT_EQ(hl_attr(1, 1), 0x17);
  EXPECT_EQ(hl_attr(0, 0), 0x04);  // border red on black
  EXPECT_EQ(trimmed(hl_row(2).substr(1, 61)), "");
  EXPECT_EQ(trimmed(hl_row(3).substr(1, 61)), "TAB         :  change edit side (to hex or ascii side)");
  EXPECT_EQ(trimmed(hl_row(15).substr(1, 61)),
            "caveats:  only ASCII or Hex may be typed on their respective");
  EXPECT_NE(hl_row(16).find("sides (ASCII 'TAB' & 'BACKSPACE' must be done on Hex side)"),
            std::string::npos);
  EXPECT_EQ(trimmed(hl_row(17).substr(1, 61)), "");
  EXPECT_EQ(trimmed(hl_row(18).substr(1, 61)), "CTRL-C & F10 will initiate exit from the edit session");
  EXPECT_EQ(trimmed(hl_row(19).substr(1, 61)), "CTRL-C, F10, & ESC will exit from any window interaction");
  EXPECT_EQ(hl_row(23).substr(0, 27), "[Press ANY key to continue]");
  EXPECT_EQ(hl_attr(23, 0), 0x71);
}

// Without memory the session spills to rom-pad.CKP: in a folder of the
// test's own, not the one the other tests share.
class SessionScreenNoMemory : public tmpdir_test {};

// (The windows' reserve, which the exit dialog keeps, would hold the help
// window too: without it.)
TEST_F(SessionScreenNoMemory, HelpSaysOops) {
  ASSERT_EQ(start({}), -1);
  std::string before = hl_row(5);
  mem_setreserve(0);
  mem_setbudget(mem_inuse());
  ASSERT_EQ(more({KEY_F1}), -1);
  mem_setbudget(-1);
  EXPECT_EQ(trimmed(hl_row(21)), "Oops!  Not enough space for window in help()...");
  EXPECT_EQ(hl_attr(21, 0), 0x0C);
  EXPECT_EQ(hl_row(5), before);
  bool hidden = true;
  hl_cursor(nullptr, nullptr, &hidden);
  EXPECT_FALSE(hidden);
}

TEST(SessionScreen, HelpWindowGoesWithAnyKey) {
  ASSERT_EQ(start({}), -1);
  std::string before = hl_row(5);
  ASSERT_EQ(more({KEY_F1, 'x'}), -1);
  EXPECT_EQ(hl_row(5), before);
  EXPECT_EQ(hl_row(0), std::string(80, ' '));
  EXPECT_EQ(trimmed(hl_row(23)), "");
  EXPECT_EQ(hl_tones().size(), 0u);  // the key that closed the help was not typed
}

}  // namespace

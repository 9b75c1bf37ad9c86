// F5 and the file named on the command line.
#include <gtest/gtest.h>

#include "run.h"
#include "tests/files.h"

namespace {

const int ESC = 27;

class SessionLoad : public tmpdir_test {};

TEST_F(SessionLoad, CommandLineFileLoadsAtStart) {
  // The length is given because the data begin with a zero byte; built from the bare literal, the
  // string would be empty.
  writefile("ROM.BIN", std::string("\x00\x11\x22\x33", 4));
  ASSERT_EQ(start_on("ROM.BIN", {KEY_F9}), -1);
  // Positions past the end of the data show as FF, and in the ASCII column as a dot.
  EXPECT_EQ(hl_row(1).substr(0, 26), "       0: 00 11 22 33  FF ");
  EXPECT_EQ(hl_row(1).substr(63, 5), "..\"3.");
  EXPECT_EQ(trimmed(hl_row(22)), "Begin 0         End 3         Cursor 0         File:  ROM.BIN");
  EXPECT_EQ(hl_attr(22, 54), 0x07);  // a plain load leaves the buffer unmodified
  EXPECT_FALSE(store.modified);
  EXPECT_EQ(ed.editing, 1);
}

// Quitting the load form at start leaves an empty buffer in the editing screen, with a different
// message from the one F5 gives.
TEST_F(SessionLoad, CommandLineLoadQuitSaysNoFileLoaded) {
  writefile("ROM.BIN", "abc");
  ASSERT_EQ(start_on("ROM.BIN", {ESC}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "No file loaded.");
  EXPECT_EQ(buf_size(), 0);
  EXPECT_EQ(ed.editing, 1);
}

// The keys run out while the form is still open, so the checks see the screen and ed.editing in
// the middle of the load.
TEST_F(SessionLoad, F5OnEmptyBufferAsksNoDiscardQuestion) {
  ASSERT_EQ(start({KEY_F5}), -1);
  EXPECT_NE(hl_row(2).find("Input file name:"), std::string::npos);
  EXPECT_EQ(hl_row(1).find("Discard"), std::string::npos);
  EXPECT_EQ(ed.editing, 0);  // the load into an empty buffer runs with editing clear
}

// One typed byte is enough to bring up the question, and editing stays set while it waits.
TEST_F(SessionLoad, F5OnDataAsksDiscardQuestion) {
  ASSERT_EQ(start(typed("41") + std::vector<int>{KEY_F5}), -1);
  EXPECT_NE(hl_row(1).find("Discard current buffer before loading?  (Abort, Yes, No)"),
            std::string::npos);
  EXPECT_EQ(ed.editing, 1);
}

// editing must be set again after the quit, since F5 on an empty buffer had cleared it.
TEST_F(SessionLoad, F5QuitSaysLoadAborted) {
  ASSERT_EQ(start({KEY_F5, ESC}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "Load aborted!");
  EXPECT_EQ(ed.editing, 1);
  ASSERT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "");
}

// The page jumps to the first loaded byte instead of staying at 0, where only the hole below the
// offset would show.
TEST_F(SessionLoad, F5LoadShowsDataFromFirstRealByte) {
  std::string data(0x40, '\0');
  // Each byte holds its own index, so a wrong start or a shifted row shows at once: row 4 begins
  // at 0x1030 with 30.
  for (int i = 0; i < 0x40; i++) data[i] = (char)i;
  writefile("DATA.BIN", data);
  // Offset 0x1000: the data land at 0x1000 and the page starts there.
  std::vector<int> keys = {KEY_F5};
  keys = keys + typed("DATA.BIN") + std::vector<int>{9, 'b', KEY_DOWN} + typed("1000") +
         std::vector<int>{KEY_F9};
  ASSERT_EQ(start(keys), -1);
  EXPECT_EQ(ed.top_addr, 0x1000);
  EXPECT_EQ(ed.cursor_addr, 0x1000);
  EXPECT_EQ(hl_row(1).substr(0, 22), "    1000: 00 01 02 03 ");
  EXPECT_EQ(hl_row(4).substr(0, 13), "    1030: 30 ");
  // End is the last address in use: 0x1000 + 0x40 - 1 = 0x103F.
  EXPECT_EQ(hl_row(22).substr(0, 30), "Begin 1000      End 103F      ");
  EXPECT_EQ(ed.editing, 1);
  EXPECT_EQ(trimmed(hl_row(24)),
            "F1helpF2toggle radixF3set addrF4searchF5loadF6fillF7insertF8deleteF9chksumF0quit");
  // The next key blanks both lines over their whole width.
  ASSERT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "");
  EXPECT_EQ(trimmed(hl_row(23)), "");
}

}  // namespace

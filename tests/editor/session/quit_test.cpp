// The exit dialog: Exit, Save and Return-to-editing.
#include <gtest/gtest.h>
#include <unistd.h>


#include "editor/buffer/spill.h"
#include "run.h"
#include "tests/files.h"

namespace {

// Each test feeds a key script to an editor running in-process, then reads the headless screen,
// the editor state and the files left behind. start() begins a fresh session and more() continues
// it. A result of -1 means the keys ran out while the program still waited, so the dialog or
// editing screen stays up to be checked; 0 is the status of a real exit.
const int CR = 13, ESC = 27;

class SessionQuit : public tmpdir_test {};

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The dialog's caption row and the attribute of a button's first letter.
std::string caption() { return hl_row(1).substr(2, 52); }
// Gives -1 when row 1 lacks the name, which matches no attribute, so a missing dialog fails the
// check. The selected button reads 0x71, the others 0x17.
int buttonattr(const char* name) {
  size_t at = hl_row(1).find(name);
  return at == std::string::npos ? -1 : hl_attr(1, (int)at);
}

TEST_F(SessionQuit, UnmodifiedOpensOnExit) {
  // 3 is Ctrl-C. The casts give the braced list a single element type.
  for (int key : {(int)KEY_F10, 3, (int)KEY_CTRL_2}) {
    ASSERT_EQ(start({key}), -1);
    EXPECT_EQ(caption(), "Buffer is unmodified (Exit, Save, Return-to-editing)");
    EXPECT_EQ(buttonattr("Exit"), 0x71);
    EXPECT_EQ(buttonattr("Save"), 0x17);
  }
}

TEST_F(SessionQuit, ModifiedOpensOnSave) {
  // One hex digit, half a byte, is enough to mark the buffer modified.
  ASSERT_EQ(start(typed("4") + std::vector<int>{KEY_F10}), -1);
  EXPECT_EQ(caption(), "Buffer is modified (Exit, Save, Return-to-editing)  ");
  EXPECT_EQ(buttonattr("Save"), 0x71);
  EXPECT_EQ(buttonattr("Exit"), 0x17);
}

TEST_F(SessionQuit, ExitEndsWithStatusZeroOnBlankScreen) {
  ASSERT_EQ(start({KEY_F10, CR}), 0);
  for (int r = 0; r < 25; r++) EXPECT_EQ(trimmed(hl_row(r)), "") << r;
  int row, col;
  hl_cursor(&row, &col, nullptr);
  EXPECT_EQ(row, 23);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(ed.editing, 0);
  EXPECT_EQ(store.cur, nullptr);  // the buffer is freed
}

TEST_F(SessionQuit, ExitWithModifiedBufferLosesIt) {
  // A modified buffer opens the dialog on Save, so 'e' must pick Exit before CR accepts it.
  ASSERT_EQ(start(typed("4") + std::vector<int>{KEY_F10, 'e', CR}), 0);
  EXPECT_FALSE(exists("rom-pad.CKP"));
}

TEST_F(SessionQuit, EscAndReturnGoBackToEditing) {
  for (auto keys : {std::vector<int>{KEY_F10, ESC}, std::vector<int>{KEY_F10, 'r', CR}}) {
    // 41 fills byte 0 and moves the cursor to byte 1; 42 landing there shows that the dialog kept
    // the cursor and swallowed its own keys.
    ASSERT_EQ(start(typed("41") + keys + typed("42")), -1);
    EXPECT_EQ(ed.editing, 1);
    EXPECT_EQ(byteat(0), 0x41);
    EXPECT_EQ(byteat(1), 0x42);
    EXPECT_EQ(hl_row(1).substr(0, 16), "       0: 41 42 ");
    EXPECT_EQ(trimmed(hl_row(24)),
              "F1helpF2toggle radixF3set addrF4searchF5loadF6fillF7insertF8deleteF9chksumF0quit");
  }
}

TEST_F(SessionQuit, ExitRemovesCheckpointOfSpilledBuffer) {
  ASSERT_EQ(start(typed("4142")), -1);
  flushdat(1);
  ASSERT_TRUE(exists(ckppath()));
  EXPECT_EQ(byteat(1), 0x42);
  // more() keeps the spilled buffer, where start() would reset the session.
  ASSERT_EQ(more({KEY_F10, 'e', CR}), 0);
  EXPECT_FALSE(exists(ckppath()));
}

TEST_F(SessionQuit, SaveQuitReportsErrorAndKeepsModified) {
  // ESC in the save form: nothing is written.
  ASSERT_EQ(start(typed("4") + std::vector<int>{KEY_F10, CR, ESC}), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "error(s) occurred during save operation");
  EXPECT_EQ(hl_attr(21, 0), 0x0C);
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(caption(), "Buffer is modified (Exit, Save, Return-to-editing)  ");
  EXPECT_EQ(buttonattr("Save"), 0x71);
  bool beeped = false;
  // Other tones may sound too, so one at 523 Hz anywhere in the list is enough.
  for (auto& t : hl_tones()) beeped |= t.hz == 523;
  EXPECT_TRUE(beeped);
}

TEST_F(SessionQuit, SaveThenExit) {
  // Save as binary to OUT.BIN; the dialog comes back unmodified, on Exit.
  ASSERT_EQ(start(typed("4142") + std::vector<int>{KEY_F10, CR} + typed("OUT.BIN") +
                  std::vector<int>{9, 'b', KEY_F9}),
            -1);
  // On the prompt line, where the returning dialog leaves it in view.
  EXPECT_EQ(hl_row(23).substr(0, 18), "file saved.       ");
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  EXPECT_EQ(hl_attr(23, 0), 0x07);
  EXPECT_FALSE(store.modified);
  EXPECT_EQ(caption(), "Buffer is unmodified (Exit, Save, Return-to-editing)");
  EXPECT_EQ(buttonattr("Exit"), 0x71);
  // Binary output is just the two typed bytes, with no records around them.
  EXPECT_EQ(readfile("OUT.BIN"), "\x41\x42");
}

TEST_F(SessionQuit, SavedNameTurnsGreyOnStatusLine) {
  ASSERT_EQ(start(typed("41") + std::vector<int>{KEY_F10, CR} + typed("OUT.BIN") +
                  std::vector<int>{9, 'b', KEY_F9, 'r', CR}),
            -1);
  // The label "File:  " takes columns 47 to 53, so the name's colour is read at column 54.
  EXPECT_EQ(hl_row(22).substr(47, 14), "File:  OUT.BIN");
  EXPECT_EQ(hl_attr(22, 54), 0x07);
  ASSERT_EQ(more(typed("7")), -1);
  EXPECT_EQ(hl_attr(22, 54), 0x0C);
}

}  // namespace

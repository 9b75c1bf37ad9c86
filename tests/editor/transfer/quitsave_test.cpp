// Save from the exit dialog, the whole program run in-process: what the
// returning dialog leaves readable, and a disk that fills during the save.
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/form.h"
#include "tests/editor/forms/dropform.h"
#include "editor/session/session.h"
#include "tests/editor/session/run.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"
#include "xfer_fixture.h"

namespace {

const int CR = 13;
const std::string OLD_HEX = ":0100000042BD\r\n:00000001FF\r\n";

class QuitSave : public XferTest {
 protected:
  void TearDown() override {
    drop_form();
    XferTest::TearDown();
  }
  // Starts rompad on ROM.HEX and accepts the load form. The reader stops at
  // any waiting key, so the keys after the load come in with more().
  static int start() {
    drop_form();
    return start_on("ROM.HEX", {KEY_F9});
  }
  static std::string row(int r) { return trimmed(hl_row(r)); }
};

// Load ROM.HEX, change its byte, F10, Save (proposed), accept the form as it
// comes: the dialog is back on Exit with the backup report on the message
// line and "file saved.      " on the prompt line.
TEST_F(QuitSave, ReturningDialogShowsBackupAndSaved) {
  writefile("ROM.HEX", OLD_HEX);
  ASSERT_EQ(start(), -1);
  ASSERT_EQ(more({'5', '5', KEY_F10, CR, KEY_F9}), -1);
  EXPECT_EQ(readfile("ROM.BAK"), OLD_HEX);
  EXPECT_EQ(readfile("ROM.HEX"), ":0100000055AA\r\n:00000001FF\r\n");
  EXPECT_EQ(row(21), "File 'ROM.HEX' renamed to 'ROM.BAK'");
  EXPECT_EQ(hl_attr(21, 0), 0x09);
  EXPECT_EQ(hl_row(23).substr(0, 18), "file saved.       ");
  EXPECT_EQ(row(23), "file saved.");
  EXPECT_EQ(hl_row(1).substr(2, 52), "Buffer is unmodified (Exit, Save, Return-to-editing)");
  size_t exit = hl_row(1).find("Exit");
  ASSERT_NE(exit, std::string::npos);
  EXPECT_EQ(hl_attr(1, (int)exit), 0x71);   // Exit selected
  EXPECT_EQ(store.modified, 0);
}

// The note belongs to the returning dialog only: the next form shows its
// help hint again, and going back to editing blanks the prompt line.
TEST_F(QuitSave, SavedNoteLastsOneForm) {
  writefile("ROM.HEX", OLD_HEX);
  ASSERT_EQ(start(), -1);
  ASSERT_EQ(more({'5', '5', KEY_F10, CR, KEY_F9, 's', CR}), -1);
  EXPECT_EQ(row(23), "Help is available on a per item basis by pressing F1 while on the item");
  ASSERT_EQ(start(), -1);
  ASSERT_EQ(more({'5', '5', KEY_F10, CR, KEY_F9, 'r', CR}), -1);
  EXPECT_EQ(row(23), "");
  EXPECT_EQ(row(1).substr(0, 9), "       0:");
}

// A disk that is full when the save writes is a failed save, not the end:
// the dialog comes back with the failure on the message line, the buffer
// still modified and in memory, and the old file under its own name.
TEST_F(QuitSave, DiskFullDuringSaveIsAFailedSave) {
  writefile("ROM.HEX", OLD_HEX);
  ASSERT_EQ(start(), -1);
  // Armed now: the save's first write meets the full disk.
  fil_fault(FIL_FAULT_DISKFULL, 0, -1);
  int status = more({'5', '5', KEY_F10, CR, KEY_F9});
  fil_fault(FIL_FAULT_NONE, 0, 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(row(21), "error(s) occurred during save operation");
  EXPECT_EQ(hl_row(1).substr(2, 50), "Buffer is modified (Exit, Save, Return-to-editing)");
  EXPECT_EQ(store.modified, 1);
  EXPECT_EQ(readfile("ROM.HEX"), OLD_HEX);
  EXPECT_EQ(readfile("ROM.BAK"), "");
  // Saved again once there is room.
  drop_form();
  ASSERT_EQ(more({KEY_F10, CR, KEY_F9}), -1);
  EXPECT_EQ(readfile("ROM.HEX"), ":0100000055AA\r\n:00000001FF\r\n");
  EXPECT_EQ(readfile("ROM.BAK"), OLD_HEX);
  EXPECT_EQ(store.modified, 0);
}

}  // namespace

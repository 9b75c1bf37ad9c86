// Windows under a small memory budget: a buffer that has taken all memory
// still lets the exit dialog, the save form and the help open, since a
// window that finds no memory condenses and spills first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "editor/forms/form.h"
#include "tests/editor/forms/dropform.h"
#include "run.h"
#include "tests/files.h"

namespace {

const int CR = 13;

class LowMemory : public tmpdir_test {
 protected:
  void SetUp() override {
    tmpdir_test::SetUp();
    setenv("ROMPAD_MEMORY", getenv("LOWMEM") ? getenv("LOWMEM") : "64k", 1);
  }
  void TearDown() override {
    drop_form();
    unsetenv("ROMPAD_MEMORY");
    fil_fault(FIL_FAULT_NONE, 0, 0);
    mem_setbudget(-1);
    tmpdir_test::TearDown();
  }
  // A 256 KiB image (first byte 0, so it loads as binary) in ROM.BIN.
  static std::string image() {
    std::string s(256 * 1024, '\0');
    for (size_t i = 1; i < s.size(); i++) s[i] = (char)((i * 7) ^ (i >> 12));
    return s;
  }
  // rompad ROM.BIN with the load form accepted.
  static int load() { return start_on("ROM.BIN", {KEY_F9}); }
  static bool shows(const std::string& text) {
    for (int r = 0; r < 25; r++)
      if (hl_row(r).find(text) != std::string::npos) return true;
    return false;
  }
  static bool oops() { return trimmed(hl_row(21)).rfind("Oops!", 0) == 0; }
};

// A key script that ends inside a dialog leaves it, so each step below
// runs from the editing screen to its end in one go.
TEST_F(LowMemory, SaveAndExitStillOpen) {
  const std::string img = image();
  writefile("ROM.BIN", img);
  ASSERT_EQ(load(), -1);
  ASSERT_EQ(byteat(0x3FFFF), (uint8_t)img[0x3FFFF]);
  // The buffer has taken all but a paragraph of memory (as a load can
  // leave it, depending on where the last spill fell).
  mem_setbudget(mem_inuse() + 16);
  // The exit dialog; Save; accept the form: over the file, with a backup.
  ASSERT_EQ(more({KEY_F10, 's', CR, KEY_F9}), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "File 'ROM.BIN' renamed to 'ROM.BAK'");
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  EXPECT_EQ(hl_row(1).substr(2, 52), "Buffer is unmodified (Exit, Save, Return-to-editing)");
  EXPECT_TRUE(readfile("ROM.BIN") == img);
  EXPECT_TRUE(readfile("ROM.BAK") == img);
  drop_form();
  // 100 bytes typed, each a segment of its own in memory until the list is
  // condensed; all memory taken once more. The dialog opens after
  // condensing, its help after a spill.
  std::vector<int> keys;
  for (int i = 0; i < 100; i++) keys.insert(keys.end(), {'4', '1'});
  ASSERT_EQ(more(keys), -1);
  ASSERT_EQ(store.modified, 1);
  mem_setbudget(mem_inuse() + 16);
  // Help over the dialog.
  ASSERT_EQ(more({KEY_F10, KEY_F1}), -1);
  EXPECT_FALSE(oops()) << hl_row(21);
  EXPECT_TRUE(shows("Save - save data and return to this menu"));
  drop_form();
  // The dialog once more, and Exit.
  EXPECT_EQ(more({KEY_F10, 'e', CR}), 0);
  EXPECT_NE(access("rom-pad.CKP", F_OK), 0);
}

// The spill that would make room for the dialog meets a short write: it is
// given up and the dialog cannot open, but nothing is lost; the next F10
// spills and the save writes every byte.
TEST_F(LowMemory, SaveAfterAFailedSpillHoldsEveryByte) {
  const std::string img = image();
  writefile("ROM.BIN", img);
  ASSERT_EQ(load(), -1);
  mem_setbudget(mem_inuse() + 16);
  const std::string ckp = readfile("rom-pad.CKP");
  ASSERT_GT(ckp.size(), 0u);
  fil_fault(FIL_FAULT_SHORTWRITE, 0, 1);
  ASSERT_EQ(more({KEY_F10}), -1);
  // No dialog (the editing screen is back: its messages are gone by now).
  EXPECT_EQ(hl_row(1).substr(0, 10), "       0: ");
  EXPECT_NE(access("rom-pad.TMP", F_OK), 0);
  EXPECT_TRUE(readfile("rom-pad.CKP") == ckp);
  drop_form();
  ASSERT_EQ(more({KEY_F10, 's', CR, KEY_F9}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  EXPECT_TRUE(readfile("ROM.BIN") == img);
}

}  // namespace

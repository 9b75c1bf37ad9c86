// Windows under a small memory budget: a buffer that has taken all memory
// still lets the exit dialog, the save form and the help open, since a
// window that finds no memory condenses and spills first.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "editor/forms/form.h"
#include "tests/editor/forms/dropform.h"
#include "run.h"
#include "editor/buffer/store.h"
#include "editor/view/report.h"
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

// The spill fails (every write short) and memory is all taken: the exit
// dialog, its help and the save form still open, from the windows' reserve,
// and the save writes every byte. (The dialog used to stay shut, with
// "Oops!  Not enough space for window", neither Save nor Exit at hand.)
TEST_F(LowMemory, DialogOpensWhenTheSpillFails) {
  const std::string img = image();
  writefile("ROM.BIN", img);
  ASSERT_EQ(load(), -1);
  ASSERT_EQ(more(typed("41")), -1);
  ASSERT_EQ(store.modified, 1);
  mem_setbudget(mem_inuse());
  const std::string ckp = readfile("rom-pad.CKP");
  ASSERT_GT(ckp.size(), 0u);
  fil_fault(FIL_FAULT_SHORTWRITE, 0, -1);
  ASSERT_EQ(more({KEY_F10, KEY_F1}), -1);
  EXPECT_FALSE(oops()) << hl_row(21);
  EXPECT_TRUE(shows("Buffer is modified (Exit, Save, Return-to-editing)"));
  EXPECT_TRUE(shows("Save - save data and return to this menu"));
  drop_form();
  fil_fault(FIL_FAULT_NONE, 0, 0);
  ASSERT_EQ(more({KEY_F10, 's', CR, KEY_F1}), -1);
  EXPECT_FALSE(oops()) << hl_row(21);
  drop_form();
  ASSERT_EQ(more({KEY_F10, 's', CR, KEY_F9}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  std::string want = img;
  want[0] = 0x41;
  EXPECT_TRUE(readfile("ROM.BIN") == want);
  EXPECT_NE(access("rom-pad.TMP", F_OK), 0);
  drop_form();
  EXPECT_EQ(more({KEY_F10, 'e', CR}), 0);
}

// F10 on a modified buffer with rom-pad.TMP taken (a link planted there):
// the session goes on, the link is left alone, the save and the Exit work.
// Bytes typed after memory ran out spill under names of the run's own.
TEST_F(LowMemory, F10WithTheSpillFileTaken) {
  const std::string img = image();
  writefile("ROM.BIN", img);
  writefile("victim", "precious");
  ASSERT_EQ(load(), -1);
  ASSERT_EQ(symlink("victim", "rom-pad.TMP"), 0);
  struct stat st;
  ASSERT_EQ(stat("rom-pad.CKP", &st), 0);
  const ino_t first = st.st_ino;
  // Held open, the first checkpoint's inode cannot be given to the next.
  const int held = open("rom-pad.CKP", O_RDONLY);
  ASSERT_GE(held, 0);
  mem_setbudget(mem_inuse() + 16);
  // Typed bytes, each a segment until condensing; sooner or later a spill.
  std::vector<int> keys;
  for (int i = 0; i < 300; i++) keys.insert(keys.end(), {'4', '1', KEY_RIGHT});
  ASSERT_EQ(more(keys), -1);
  ASSERT_EQ(stat("rom-pad.CKP", &st), 0);
  EXPECT_NE(st.st_ino, first);  // spilled again, beside the link
  close(held);
  ASSERT_EQ(more({KEY_F10}), -1);
  EXPECT_FALSE(oops()) << hl_row(21);
  EXPECT_TRUE(shows("Buffer is modified (Exit, Save, Return-to-editing)"));
  drop_form();
  ASSERT_EQ(more({KEY_F10, 's', CR, KEY_F9}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  std::string want = img;
  for (int i = 0; i < 600; i += 2) want[(size_t)i] = 0x41;
  EXPECT_TRUE(readfile("ROM.BIN") == want);
  drop_form();
  EXPECT_EQ(more({KEY_F10, 'e', CR}), 0);
  EXPECT_EQ(readfile("victim"), "precious");
  ASSERT_EQ(lstat("rom-pad.TMP", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(access("rom-pad.CKP", F_OK), 0);
}

// With memory all taken and the spill failing, a typed byte, a fill, an
// insertion and a deletion are each refused with a message, and the buffer
// stays as it was: the byte, the size, the cursor. Then, with the disk
// well again, the save writes the image unchanged.
TEST_F(LowMemory, EditsRefusedWhenTheSpillFails) {
  const std::string img = image();
  writefile("ROM.BIN", img);
  ASSERT_EQ(load(), -1);
  ASSERT_EQ(more({KEY_RIGHT, KEY_RIGHT}), -1);  // on address 2, in the checkpoint
  ASSERT_EQ(store.modified, 0);
  mem_setbudget(mem_inuse());
  fil_fault(FIL_FAULT_SHORTWRITE, 0, -1);
  const std::string refused = "clean_mem(2):  not enough memory, refused (spill: short write)";
  struct {
    const char* name;
    std::vector<int> keys;
  } cases[] = {
      {"a hex digit", {'4'}},
      {"an ASCII key", {9, 'A', 9}},
      {"fill", {KEY_F6, KEY_F9}},
      {"insert", {KEY_F7, KEY_F9}},
      {"delete", {KEY_F8, KEY_F9}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(more(c.keys), -1);
    EXPECT_EQ(trimmed(hl_row(21)), refused);
    EXPECT_EQ(ed.cursor_addr, 2);
    EXPECT_EQ(ed.nibble, 0);
    EXPECT_EQ(byteat(2), (uint8_t)img[2]);
    EXPECT_EQ(byteat(3), (uint8_t)img[3]);
    EXPECT_EQ(buf_size(), (int32_t)img.size());
    EXPECT_EQ(store.modified, 0);
    drop_form();
  }
  fil_fault(FIL_FAULT_NONE, 0, 0);
  mem_setbudget(-1);
  ASSERT_EQ(more({KEY_F10, 's', CR, KEY_F9}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  EXPECT_TRUE(readfile("ROM.BIN") == img);
  drop_form();
  EXPECT_EQ(more({KEY_F10, 'e', CR}), 0);
}

}  // namespace

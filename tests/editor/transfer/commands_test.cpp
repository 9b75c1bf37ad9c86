// The load and save commands through their forms, keys from a script.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/form.h"
#include "editor/forms/formvals.h"
#include "editor/session/cmd_load.h"
#include "editor/session/cmd_save.h"
#include "editor/view/report.h"
#include "winkit/headless.h"
#include "xfer_fixture.h"

namespace {

const std::string ABC_HEX = ":03000000616263D7\r\n:00000001FF\r\n";
const std::string DE_HEX = ":02010000646534\r\n:00000001FF\r\n";   // "de" at 0x100

class Commands : public XferTest {
 protected:
  // Down to item k of a form (from item 1), clearing a text field there.
  static std::vector<int> to_item(int k, int rubouts = 0) {
    std::vector<int> keys;
    for (int i = 1; i < k; i++) keys.push_back(KEY_DOWN);
    for (int i = 0; i < rubouts; i++) keys.push_back(8);
    return keys;
  }
  bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
  }
};

TEST_F(Commands, PlainLoadIntoTheEmptyBufferLeavesItUnmodified) {
  writefile("abc.hex", ":02010000646534\r\n" + ABC_HEX);
  ed.filename = "abc.hex";
  hl_keys({KEY_F9});
  EXPECT_EQ(load_cmd(), 0);
  EXPECT_EQ(bufimage(0, 3), (std::vector<int>{0x61, 0x62, 0x63}));
  EXPECT_EQ(bufimage(0x100, 2), (std::vector<int>{0x64, 0x65}));
  EXPECT_EQ(store.modified, 0);
  EXPECT_EQ(fcarry.io_type, FV_IO_INTEL);   // guessed from the ':'; the next save offers it
  EXPECT_EQ(ed.filename, "abc.hex");
  EXPECT_EQ(ed.top_addr, 0);
  EXPECT_EQ(ed.cursor_addr, 0);
  // The input stays open until the next load or the exit.
  EXPECT_EQ(store.in_open, 1);
}

TEST_F(Commands, ScreenStartsAtTheFirstDataByte) {
  writefile("de.hex", DE_HEX);
  ed.filename = "de.hex";
  hl_keys({KEY_F9});
  EXPECT_EQ(load_cmd(), 0);
  EXPECT_EQ(ed.top_addr, 0x100);
  EXPECT_EQ(ed.cursor_addr, 0x100);
}

TEST_F(Commands, LoadWithOffsetLeavesTheBufferModifiedAndResetsTheForm) {
  writefile("abc.hex", ABC_HEX);
  ed.filename = "abc.hex";
  std::vector<int> keys = to_item(3, 1);
  hl_keys(keys);
  hl_type("100");
  hl_keys({KEY_F9});
  EXPECT_EQ(load_cmd(), 0);
  EXPECT_EQ(bufimage(0x100, 3), (std::vector<int>{0x61, 0x62, 0x63}));
  EXPECT_EQ(store.modified, 1);
  EXPECT_EQ(fcarry.last_offset, 0x100);   // offered by the next load form
  // The next load form starts with that offset, the whole range and All.
  store_reset();
  initdat();
  hl_keys({KEY_F9});
  EXPECT_EQ(load_cmd(), 0);
  EXPECT_EQ(bufimage(0xFF, 5), (std::vector<int>{-1, 0x61, 0x62, 0x63, -1}));
}

TEST_F(Commands, QuitFormLoadsNothingAndForgetsTheOffset) {
  writefile("abc.hex", ABC_HEX);
  ed.filename = "abc.hex";
  fcarry.io_type = FV_IO_MOTOROLA;
  hl_keys(to_item(3, 1));
  hl_type("40");
  hl_keys({KEY_DOWN, 27});
  EXPECT_EQ(load_cmd(), -1);
  EXPECT_EQ(buf_size(), 0);
  EXPECT_EQ(fcarry.io_type, FV_IO_MOTOROLA);
  EXPECT_EQ(fcarry.last_offset, 0);
  // The next load form offers offset 0 again.
  hl_keys({KEY_F9});
  EXPECT_EQ(load_cmd(), 0);
  EXPECT_EQ(bufimage(0, 3), (std::vector<int>{0x61, 0x62, 0x63}));
}

// Each form keeps its own values; what carries over is the type of the last
// load or save (the save form starts with it, also after a quit save) and the
// offset last accepted, also by a save (the load form starts with it).
TEST_F(Commands, TypeAndOffsetCarryToTheNextForms) {
  writefile("de.hex", DE_HEX);
  ed.filename = "de.hex";
  hl_keys({KEY_F9});
  ASSERT_EQ(load_cmd(), 0);
  ed.filename = "out.hex";
  hl_keys({KEY_F9});
  ASSERT_EQ(save_cmd(), 0);
  EXPECT_EQ(readfile("out.hex"), DE_HEX);   // Intel, as loaded
  // Binary chosen, then the form quit: the next save offers binary. Its
  // offset 80 moves the output down to 80.
  hl_keys({KEY_DOWN, 'b', KEY_DOWN, 27});
  EXPECT_EQ(save_cmd(), -1);
  hl_keys(to_item(3, 1));
  hl_type("80");
  hl_keys({KEY_F9});
  ASSERT_EQ(save_cmd(), 0);
  EXPECT_EQ(readfile("out.hex"), "de");
  EXPECT_EQ(fcarry.io_type, FV_IO_BINARY);
  // The next load form starts with the save's offset.
  store_reset();
  initdat();
  writefile("abc.hex", ABC_HEX);
  ed.filename = "abc.hex";
  hl_keys({KEY_F9});
  ASSERT_EQ(load_cmd(), 0);
  EXPECT_EQ(bufimage(0x80, 3), (std::vector<int>{0x61, 0x62, 0x63}));
  EXPECT_EQ(fcarry.io_type, FV_IO_INTEL);
}

// A file name that runs on into a second row pushes the items after it down;
// the load and save windows grow by that row, so every item stays in view.
TEST_F(Commands, LongFileNameKeepsEveryItemInView) {
  const std::string name = "a_long_directory_name_for_the_form_test/and_a_file.hex";
  mkdir("a_long_directory_name_for_the_form_test", 0777);
  writefile(name, ABC_HEX);
  putimage({1});
  ed.filename = name;
  fcarry.io_type = FV_IO_INTEL;
  // Screen row of each interior row r is 1 + r; the border closes below.
  const struct { const char* form; std::vector<std::string> items; } cases[] = {
      {"load", {"Input type", "Offset into buffer:", "Input range", "Load into buffer positions"}},
      {"save", {"Output type", "Offset to subtract", "Output range", "Write from buffer positions",
                "Write non-significant FF data"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    hl_begin();
    hl_keys({});
    try {
      if (std::string(c.form) == "load") load_cmd(); else save_cmd();
      FAIL() << "the form did not wait";
    } catch (const hl_keys_exhausted&) {
    }
    // The prompt and name fill the first row and run on into the second.
    const std::string full = std::string(std::string(c.form) == "load" ? "Input" : "Output") +
                             " file name:  " + name;
    const size_t width = std::string(c.form) == "load" ? 63 : 64;
    EXPECT_TRUE(rowstarts(2, " \xBA" + full.substr(0, width) + "\xBA")) << screentext();
    EXPECT_TRUE(rowstarts(3, " \xBA" + full.substr(width) + " ")) << screentext();
    for (size_t k = 0; k < c.items.size(); k++)
      EXPECT_TRUE(rowstarts(4 + (int)k, " \xBA" + c.items[k])) << screentext();
    EXPECT_EQ((uint8_t)hl_row(4 + (int)c.items.size())[1], 0xC8) << screentext();  // bottom border
    if (form.win) win_destroy(form.win);
    form_reset();
  }
}

// The forms open with the editing commands' radix hint on the message line.
TEST_F(Commands, LoadAndSaveFormsNameTheRadix) {
  writefile("abc.hex", ABC_HEX);
  const struct { const char* form; int dec; const char* msg; } cases[] = {
      {"load", 0, "Current display/input radix is 16, please input numbers in Hex"},
      {"load", 1, "Current display/input radix is 10, please input numbers in Decimal"},
      {"save", 0, "Current display/input radix is 16, please input numbers in Hex"},
      {"save", 1, "Current display/input radix is 10, please input numbers in Decimal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form) + (c.dec ? " decimal" : " hex"));
    ed.filename = "abc.hex";
    ed.decimal = (int16_t)c.dec;
    hl_begin();
    hl_keys({});
    try {
      if (std::string(c.form) == "load") load_cmd(); else save_cmd();
      FAIL() << "the form did not wait";
    } catch (const hl_keys_exhausted&) {
    }
    EXPECT_TRUE(rowstarts(21, c.msg)) << screentext();
    if (form.win) win_destroy(form.win);
    form_reset();
  }
  ed.decimal = 0;
}

TEST_F(Commands, DiscardNoOverlaysTheBuffer) {
  writefile("abc.hex", ABC_HEX);
  writefile("de.hex", ":03000100646566CD\r\n:00000001FF\r\n");   // "def" at 1
  ed.filename = "abc.hex";
  hl_keys({KEY_F9});
  ASSERT_EQ(load_cmd(), 0);
  ed.editing = 1;
  ed.filename = "de.hex";
  hl_keys({'N', 13, KEY_F9});
  EXPECT_EQ(load_cmd(), 0);
  EXPECT_EQ(bufimage(0, 4), (std::vector<int>{0x61, 0x64, 0x65, 0x66}));
  EXPECT_EQ(store.modified, 1);
}

TEST_F(Commands, DiscardYesStartsAFreshBuffer) {
  writefile("abc.hex", ABC_HEX);
  writefile("de.hex", DE_HEX);
  ed.filename = "abc.hex";
  hl_keys({KEY_F9});
  ASSERT_EQ(load_cmd(), 0);
  ed.editing = 1;
  // Yes clears the name: it is typed again.
  hl_keys({'Y', 13});
  hl_type("de.hex");
  hl_keys({KEY_F9});
  EXPECT_EQ(load_cmd(), 0);
  EXPECT_EQ(bufimage(0, 3), std::vector<int>(3, -1));
  EXPECT_EQ(bufimage(0x100, 2), (std::vector<int>{0x64, 0x65}));
  EXPECT_EQ(ed.editing, 0);   // the key loop sets it again
  EXPECT_EQ(store.modified, 0);
}

TEST_F(Commands, DiscardAbortChangesNothing) {
  writefile("abc.hex", ABC_HEX);
  ed.filename = "abc.hex";
  hl_keys({KEY_F9});
  ASSERT_EQ(load_cmd(), 0);
  ed.editing = 1;
  hl_keys({'A', 13});
  EXPECT_EQ(load_cmd(), -1);
  EXPECT_EQ(bufimage(0, 3), (std::vector<int>{0x61, 0x62, 0x63}));
}

TEST_F(Commands, LoadShowsItsStatusTextWhileReading) {
  // A report during the load lands behind the status text on row 23.
  writefile("bad.hex", ":03000000616263D8\r\n");
  ed.filename = "bad.hex";
  hl_keys({KEY_F9});
  try {
    load_cmd();
    FAIL() << "the error prompt did not wait";
  } catch (const hl_keys_exhausted&) {
  }
  // The report ran on from the status text and scrolled the screen up.
  const std::string text = "Loading file... (press ESC to abort)tran2bin:  warning, bad INTEL";
  int row = -1;
  for (int r = 0; r < SCR_ROWS; r++)
    if (rowstarts(r, text)) row = r;
  ASSERT_GE(row, 0) << screentext();
  EXPECT_EQ(hl_attr(row, 0), 0x7C);   // light red on white
  EXPECT_EQ(hl_attr(row, 36), 0x07);
}

TEST_F(Commands, SaveIntelKeepsABackup) {
  putimage({0x61, 0x62, 0x63});
  writefile("ROM.HEX", "old\r\n");
  writefile("ROM.BAK", "older\r\n");
  ed.filename = "ROM.HEX";
  fcarry.io_type = FV_IO_INTEL;
  hl_keys({KEY_F9});
  EXPECT_EQ(save_cmd(), 0);
  EXPECT_EQ(readfile("ROM.HEX"), ABC_HEX);
  EXPECT_EQ(readfile("ROM.BAK"), "old\r\n");
  EXPECT_TRUE(rowstarts(21, "File 'ROM.HEX' renamed to 'ROM.BAK'")) << hl_row(21);
}

TEST_F(Commands, NoRoomForABackupDeletesTheOldFile) {
  putimage({0x61, 0x62, 0x63});
  writefile("ROM.HEX", "old\r\n");
  // A write that met a full disk makes the disk read as full afterwards.
  diskreadsfull();
  ASSERT_EQ(fil_diskfree(0), 0);
  ed.filename = "ROM.HEX";
  fcarry.io_type = FV_IO_INTEL;
  hl_keys({KEY_F9});
  EXPECT_EQ(save_cmd(), 0);
  EXPECT_FALSE(exists("ROM.BAK"));
  EXPECT_EQ(readfile("ROM.HEX"), ABC_HEX);
  EXPECT_TRUE(rowstarts(21, "Not enough disk space to make a back-up copy.")) << hl_row(21);
  // The old file is replaced by the new one's rename, with nothing left beside.
  EXPECT_EQ(names(), std::vector<std::string>{"ROM.HEX"});
  fil_fault(FIL_FAULT_NONE, 0, 0);
}

TEST_F(Commands, BackupNames) {
  putimage({0x61, 0x62, 0x63});
  struct {
    const char* name;
    const char* bak;   // "" for none
  } cases[] = {{"DATA", "DATA.BAK"}, {"OLD.BAK", ""}, {"old.bak", ""}, {"A.B.C", "A.BAK"},
               {"sub.d/rom", "sub.d/rom.BAK"}, {"./r.hex", "./r.BAK"}};
  mkdir("sub.d", 0777);
  for (auto& c : cases) {
    writefile(c.name, "old");
    ed.filename = c.name;
    fcarry.io_type = FV_IO_BINARY;
    hl_keys({KEY_F9});
    EXPECT_EQ(save_cmd(), 0) << c.name;
    EXPECT_EQ(readfile(c.name), "abc") << c.name;
    if (*c.bak) {
      EXPECT_EQ(readfile(c.bak), "old") << c.name;
    }
  }
  EXPECT_FALSE(exists("OLD.BAK.BAK"));
}

TEST_F(Commands, SaveGapsFollowTheFFQuestion) {
  std::vector<int> img(0x1100, -1);
  for (int i = 0; i < 0x100; i++) img[i] = i;
  for (int i = 0x1000; i < 0x1100; i++) img[i] = i & 0xFF;
  putimage(img);
  ed.filename = "gap.hex";
  fcarry.io_type = FV_IO_INTEL;
  hl_keys({KEY_F9});
  ASSERT_EQ(save_cmd(), 0);
  std::string no = readfile("gap.hex");
  EXPECT_EQ(std::count(no.begin(), no.end(), '\n'), 0x20 + 1);
  hl_keys(to_item(6));
  hl_keys({'Y', KEY_F9});
  ASSERT_EQ(save_cmd(), 0);
  std::string yes = readfile("gap.hex");
  EXPECT_EQ(std::count(yes.begin(), yes.end(), '\n'), 0x110 + 1);
  EXPECT_NE(yes.find(":10010000" + std::string(32, 'F') + "FF\r\n"), std::string::npos);
}

TEST_F(Commands, TekhexAbove64KFails) {
  std::vector<int> img(0x10010, -1);
  for (int i = 0x10000; i < 0x10010; i++) img[i] = 1;
  putimage(img);
  // The failed save leaves no file that looks complete (the end record
  // alone), and the old file is back under its name.
  writefile("t.tek", "old");
  ed.filename = "t.tek";
  fcarry.io_type = FV_IO_TEK;
  hl_keys({KEY_F9});
  EXPECT_EQ(save_cmd(), -1);
  EXPECT_EQ(readfile("t.tek"), "old");
  EXPECT_FALSE(exists("t.BAK"));
  remove("t.tek");
  hl_keys({KEY_F9});
  EXPECT_EQ(save_cmd(), -1);
  EXPECT_FALSE(exists("t.tek"));
}

TEST_F(Commands, SaveQuitWritesNothing) {
  putimage({1, 2, 3});
  ed.filename = "q.bin";
  fcarry.io_type = FV_IO_BINARY;
  hl_keys({27});
  EXPECT_EQ(save_cmd(), -1);
  EXPECT_FALSE(exists("q.bin"));
}

TEST_F(Commands, SaveFromTheCheckpointFile) {
  std::vector<int> img = randimage(0x3000, 7);
  putimage(img);
  flushdat(1);
  ed.filename = "ckp.bin";
  fcarry.io_type = FV_IO_BINARY;
  hl_keys({KEY_F9});
  ASSERT_EQ(save_cmd(), 0);
  std::string out = readfile("ckp.bin");
  int32_t lo = 0;
  while (img[lo] < 0) lo++;
  int32_t hi = (int32_t)img.size() - 1;
  while (img[hi] < 0) hi--;
  ASSERT_EQ((int32_t)out.size(), hi - lo + 1);
  for (int32_t a = lo; a <= hi; a++)
    ASSERT_EQ((uint8_t)out[a - lo], img[a] < 0 ? 0xFF : img[a]) << a;
}

}  // namespace

// The load and save checks, run in forms laid out as the load and save
// commands lay them out (file, type, offset, range, positions, FF item).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the load and save forms from key scripts and checks what they leave behind. loadform and
// saveform fill tx and the text fields with starting values and build the items; go then feeds the
// keys to dspmenu, whose item checks rewrite tx, ed.filename, the fields and sometimes other
// items. The form holds pointers to these buffers and to tx, so results are read straight from
// them afterwards. Files must exist before loadform, which guesses their type, and the buffer must
// be filled before saveform, which takes its range from it.
struct loadsave : formtest {
  fs::path dir;
  char name[512], offset[64], range[64];
  char sname[4096];
  void SetUp() override {
    formtest::SetUp();
    // mkdtemp writes the final name over the X's, so the template has to be a writable array; dir
    // keeps its own copy of the result.
    char tmpl[] = "/tmp/kqforms.XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    formtest::TearDown();
    fs::remove_all(dir);
  }
  std::string file(const std::string& leaf, const std::string& bytes) {
    fs::path p = dir / leaf;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // check opens the file.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // The load form; items 1 file, 2 type, 3 offset, 4 range, 5 positions.
  void loadform(const std::string& filename) {
    // guesstype takes no argument and reads ed.filename, so the name has to be set first.
    ed.filename = filename;
    std::snprintf(name, sizeof name, "%s", filename.c_str());
    tx.io_type = guesstype();
    tx.offset = fcarry.last_offset;
    tx.range_lo = 0;
    tx.range_hi = tx.io_type == FV_IO_RAM ? FV_RAMTOP : FV_TOP;
    // A negative offset appears in hex as its 32-bit pattern: a carried -0x100 shows as FFFFFF00,
    // which rdlong turns back into -0x100. The range below is written without the offset; the
    // form's first pass moves it.
    wrlong(offset, sizeof offset, ed.decimal, tx.offset);
    wrrange(range, sizeof range, ed.decimal, tx.range_lo, tx.range_hi);
    form.xfer = &tx;
    makemenu("Input file name:  ", name, "help", ITEM_TEXT, chkfile, sizeof name);
    // The type is or-ed into the button flags so that the group opens on the guessed type.
    makemenu("Input type (RAM, binary, Intel, Motorola, Tek, Straight)", nullptr, "help",
             (uint16_t)(ITEM_BUTTONS | 0x60 | tx.io_type), intype);
    makemenu("Offset into buffer:  ", offset, "help", ITEM_TEXT, inoffset, sizeof offset);
    makemenu("Input range - give as NUM,NUM:  ", range, "help", ITEM_TEXT, inrange, sizeof range);
    makemenu("Load into buffer positions (All, 1/2, 2/2, 1/4, 2/4, 3/4, 4/4)", nullptr, "help",
             ITEM_BUTTONS | 0x70, setpos);
  }
  // The save form; item 6 is the FF question or a blank label.
  void saveform(const std::string& filename) {
    ed.filename = filename;
    std::snprintf(sname, sizeof sname, "%s", filename.c_str());
    // Without a name only RAM makes sense, whatever type the test had set.
    if (ed.filename.empty()) tx.io_type = FV_IO_RAM;
    tx.offset = 0;
    tx.range_lo = buf_begin();
    // With no data, or a single byte at address 0, hi is below 1 and the range opens up to FV_TOP;
    // for RAM the next step cuts that to FV_RAMTOP.
    int32_t hi = buf_size() - 1;
    tx.range_hi = hi < 1 ? FV_TOP : hi;
    if (tx.io_type == FV_IO_RAM && tx.range_hi > FV_RAMTOP) tx.range_hi = FV_RAMTOP;
    tx.write_ff = 0;
    wrlong(offset, sizeof offset, ed.decimal, tx.offset);
    wrrange(range, sizeof range, ed.decimal, tx.range_lo, tx.range_hi);
    form.xfer = &tx;
    // Items are numbered from 1 in the order of the makemenu calls, so this must stay in step with
    // the last call below.
    form.ff_item = 6;
    makemenu("Output file name:  ", sname, "help", ITEM_TEXT, outfile, sizeof sname);
    makemenu("Output type (RAM, binary, Intel, Motorola, Tek, Straight)", nullptr, "help",
             (uint16_t)(ITEM_BUTTONS | 0x60 | tx.io_type), outtype);
    makemenu("Offset to subtract from buffer address:  ", offset, "help", ITEM_TEXT, outoffset,
             sizeof offset);
    makemenu("Output range - give as NUM,NUM:  ", range, "help", ITEM_TEXT, outrange, sizeof range);
    makemenu("Write from buffer positions (All, 1/2, 2/2, 1/4, 2/4, 3/4, 4/4)", nullptr, "help",
             ITEM_BUTTONS | 0x70, setpos);
    // This relies on Intel, Motorola and Tek having consecutive numbers. Straight is outside them
    // and gets the blank label.
    bool hex = tx.io_type >= FV_IO_INTEL && tx.io_type <= FV_IO_TEK;
    // The low bit in 0x21 starts the group on No, its second button, in agreement with write_ff
    // being 0 above.
    makemenu(hex ? "Write non-significant FF data to file (Yes, No)" : " ", nullptr, "help",
             hex ? (uint16_t)(ITEM_BUTTONS | 0x21) : (uint16_t)ITEM_LABEL, hex ? setff : nullptr);
  }
  // Runs the form with keys; the message line as the last check left it is
  // read by a probe on the positions item.
  int16_t go(std::vector<int> k, int16_t rows) {
    // The script must end with a key that leaves the form, such as KEY_F9; when it runs out, the
    // form's key wait throws.
    hl_keys(k);
    return dspmenu(rows, rows == 5 ? 63 : 64, 1);
  }
};

TEST_F(loadsave, guesstype_by_first_byte) {
  const struct { const char* bytes; size_t n; int16_t type; } cases[] = {
      {":10000000", 9, FV_IO_INTEL}, {"S00F", 4, FV_IO_MOTOROLA}, {"/00", 3, FV_IO_TEK},
      {"0A1B", 4, FV_IO_STRAIGHT}, {"aa", 2, FV_IO_STRAIGHT}, {"F0", 2, FV_IO_STRAIGHT},
      {"\0abc", 4, FV_IO_BINARY}, {"G", 1, FV_IO_BINARY}, {"s00", 3, FV_IO_BINARY},
  };
  // The length is given with each text because "\0abc" would otherwise end before its first byte.
  for (const auto& c : cases) {
    ed.filename = file("t.dat", std::string(c.bytes, c.n));
    EXPECT_EQ(guesstype(), c.type) << c.bytes;
    EXPECT_EQ(msgline(), "");
  }
  ed.filename = file("empty", "");
  EXPECT_EQ(guesstype(), 0);
  EXPECT_EQ(msgline(), "guesstype:  read error");
  ed.filename = (dir / "absent").string();
  EXPECT_EQ(guesstype(), 0);
  EXPECT_EQ(msgline(), "guesstype:  failed to open '" + ed.filename + "'");
  ed.filename = "";
  EXPECT_EQ(guesstype(), 0);
}

TEST_F(loadsave, load_form_first_pass_fits_type_to_the_file) {
  std::string f = file("rom.hex", ":00000001FF\n");
  // loadform overwrites this with the guessed type, so a leftover type must not show in the
  // result.
  tx.io_type = FV_IO_RAM;
  loadform(f);
  EXPECT_EQ(go({KEY_F9}, 5), FORM_ACCEPT);
  EXPECT_EQ(tx.io_type, FV_IO_INTEL);
  EXPECT_EQ(item_sel(2), FV_IO_INTEL);
  EXPECT_EQ(ed.filename, f);
  EXPECT_EQ(tx.range_lo, 0);
  EXPECT_EQ(tx.range_hi, FV_TOP);
}

TEST_F(loadsave, empty_file_loads_as_binary) {
  std::string f = file("blank.bin", "");
  // guesstype by itself answers 0 with a read error for an empty file; the form still has to
  // settle on binary.
  loadform(f);
  go({KEY_F9}, 5);
  EXPECT_EQ(tx.io_type, FV_IO_BINARY);
  EXPECT_EQ(item_sel(2), FV_IO_BINARY);
}

TEST_F(loadsave, missing_file_falls_back_to_ram) {
  std::string f = file("rom.hex", ":00000001FF\n");
  loadform(f);
  std::string gone = (dir / "gone.hex").string();
  // The check is a plain function pointer, so the lambda can capture nothing and the text has to
  // be static; it is cleared because statics outlive a test run.
  static std::string seen;
  seen.clear();
  form.menu[5].check = [](int16_t i) -> int16_t {
    if (form.menu[1].row >= 0) seen = msgline();
    return setpos(i);
  };
  // Retype the name, then on the positions item change a button to read the message.
  std::vector<int> k((size_t)f.size(), 8);
  for (char c : gone) k.push_back(c);
  // Four downs lead from the name to item 5, and leaving the name has chkfile look for the new
  // file.
  for (int x : {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_F9}) k.push_back(x);
  go(k, 5);
  EXPECT_EQ(tx.io_type, FV_IO_RAM);
  EXPECT_EQ(item_sel(2), FV_IO_RAM);
  EXPECT_EQ(ed.filename, "");
  EXPECT_STREQ(name, "");
  EXPECT_EQ(seen.substr(0, 11), "chkfile:  '");
  EXPECT_EQ(seen, "chkfile:  '" + gone + "', file does not exist");
}

TEST_F(loadsave, load_offset_moves_the_range_up) {
  std::string f = file("rom.bin", "\x01\x02");
  loadform(f);
  // Range 0,FFFF first, then offset -F0000.
  std::vector<int> k = {KEY_DOWN, KEY_DOWN, KEY_DOWN};
  // The field starts as "0,1FFFFFFF", ten characters, and one backspace is needed for each.
  for (int n = 0; n < 10; n++) k.push_back(8);
  for (char c : std::string("0,FFFF")) k.push_back(c);
  k.push_back(KEY_UP);
  k.push_back(8);
  for (char c : std::string("-F0000")) k.push_back(c);
  k.push_back(KEY_F9);
  go(k, 5);
  EXPECT_EQ(tx.offset, -0xF0000);
  EXPECT_EQ(fcarry.last_offset, -0xF0000);
  // Both ends move up by F0000: 0,FFFF becomes F0000,FFFFF, so that adding the offset lands the
  // data at 0 to FFFF.
  EXPECT_EQ(tx.range_lo, 0xF0000);
  EXPECT_EQ(tx.range_hi, 0xFFFFF);
  EXPECT_STREQ(range, "F0000,FFFFF");
  // The field keeps the text as typed; wrlong would have written FFF10000.
  EXPECT_STREQ(offset, "-F0000");
}

TEST_F(loadsave, load_range_below_what_the_offset_allows_is_refused) {
  fcarry.last_offset = -0x100;
  std::string f = file("rom.bin", "\x01");
  loadform(f);
  // The first pass already moves the range to 100,...; then try 0,FF.
  std::vector<int> k = {KEY_DOWN, KEY_DOWN, KEY_DOWN};
  for (int n = 0; n < 12; n++) k.push_back(8);  // "100,200000FF"
  // With an offset of -100, file address 0 would land below the start of the buffer, so the entry
  // is refused and the earlier range is put back in both tx and the field.
  for (char c : std::string("0,FF")) k.push_back(c);
  k.push_back(KEY_F9);
  go(k, 5);
  EXPECT_EQ(tx.range_lo, 0x100);
  EXPECT_EQ(tx.range_hi, 0x100 + FV_TOP);
  EXPECT_STREQ(range, "100,200000FF");
}

TEST_F(loadsave, choosing_ram_drops_the_name_and_clamps_the_range) {
  std::string f = file("rom.bin", "\x01");
  loadform(f);
  go({KEY_DOWN, 'R', KEY_F9}, 5);
  EXPECT_EQ(tx.io_type, FV_IO_RAM);
  EXPECT_EQ(ed.filename, "");
  EXPECT_STREQ(name, "");
  EXPECT_EQ(tx.range_hi, FV_RAMTOP);
  EXPECT_STREQ(range, "0,FFFFF");
}

TEST_F(loadsave, choosing_a_type_keeps_a_readable_file) {
  std::string f = file("rom.bin", "\x01");
  loadform(f);
  // The first byte, 01, is guessed as binary, so this shows that the user's choice wins over the
  // guess.
  go({KEY_DOWN, 'M', KEY_F9}, 5);
  EXPECT_EQ(tx.io_type, FV_IO_MOTOROLA);
  EXPECT_EQ(ed.filename, f);
}

// A named pipe's type is not guessed (reading its first byte would take it
// from the load), so the type the user picks must keep the name.
TEST_F(loadsave, choosing_a_type_keeps_a_named_pipe) {
  const std::string f = (dir / "in.fifo").string();
  // Nothing opens the writing end, so a plain open for reading anywhere in the checks would hang
  // here instead of failing.
  ASSERT_EQ(mkfifo(f.c_str(), 0600), 0);
  loadform(f);
  go({KEY_DOWN, 'I', KEY_F9}, 5);
  EXPECT_EQ(tx.io_type, FV_IO_INTEL);
  EXPECT_EQ(ed.filename, f);
  EXPECT_STREQ(name, f.c_str());
}

TEST_F(loadsave, positions_are_read_from_the_group) {
  loadform("");
  // Two steps right from All reach the third button, and setpos counts from 1, hence 3.
  go({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_F9}, 5);
  EXPECT_EQ(tx.positions, 3);  // "2/2"
}

TEST_F(loadsave, save_type_swaps_the_ff_question) {
  poke(0, {1, 2, 3});
  tx.io_type = FV_IO_BINARY;
  saveform("out.dat");
  EXPECT_EQ(go({KEY_DOWN, 'M', KEY_F9}, 6), FORM_ACCEPT);
  EXPECT_EQ(tx.io_type, FV_IO_MOTOROLA);
  EXPECT_STREQ(form.menu[6].caption, "Write non-significant FF data to file (Yes, No)");
  EXPECT_EQ(form.menu[6].flags, ITEM_BUTTONS | 0x21);
  EXPECT_EQ(form.menu[6].check, setff);
  EXPECT_EQ(tx.write_ff, 0);
  // Straight turns it into a blank line.
  form_reset();
  // saveform leaves the type alone when there is a name, so this form opens on Motorola with the
  // question already showing.
  saveform("out.dat");
  go({KEY_DOWN, 'S', KEY_F9}, 6);
  EXPECT_EQ(tx.io_type, FV_IO_STRAIGHT);
  EXPECT_STREQ(form.menu[6].caption, " ");
  EXPECT_EQ(form.menu[6].flags, ITEM_LABEL);
  EXPECT_EQ(form.menu[6].check, nullptr);
}

TEST_F(loadsave, ff_question_comes_back_showing_no_and_meaning_no) {
  poke(0, {1});
  tx.io_type = FV_IO_INTEL;
  saveform("out.hex");
  // Yes on the question, then binary (a blank line), then Intel again.
  go({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, 'Y', KEY_UP, KEY_UP, KEY_UP, KEY_UP, 'b', KEY_DOWN,
      KEY_UP, 'I', KEY_F9},
     6);
  EXPECT_EQ(tx.io_type, FV_IO_INTEL);
  // The button and write_ff must go back to No together; otherwise the form would show No while
  // the earlier Yes still held.
  EXPECT_EQ(item_sel(6), 1);
  EXPECT_EQ(tx.write_ff, 0);
}

TEST_F(loadsave, hex_type_without_a_name_becomes_ram) {
  poke(0, {1});
  tx.io_type = FV_IO_RAM;
  saveform("");
  static std::string seen;
  seen.clear();
  form.menu[3].check = [](int16_t i) -> int16_t {
    if (form.menu[1].row >= 0) seen = msgline();
    return outoffset(i);
  };
  // The extra 0 makes the offset "00", still zero, but runs the probe while the message from the
  // type item is standing.
  go({KEY_DOWN, 'I', KEY_DOWN, '0', KEY_F9}, 6);
  EXPECT_EQ(seen, "Requested input type requires a file name");
  EXPECT_EQ(tx.io_type, FV_IO_RAM);
  EXPECT_EQ(item_sel(2), FV_IO_RAM);
  EXPECT_EQ(form.menu[6].flags, ITEM_LABEL);
}

TEST_F(loadsave, typing_a_name_over_ram_picks_binary_and_the_data_range) {
  poke(0x10, {1, 2, 3, 4});
  tx.io_type = FV_IO_RAM;
  saveform("");
  std::vector<int> k;
  for (char c : std::string("rom.bin")) k.push_back(c);
  k.push_back(KEY_F9);
  go(k, 6);
  EXPECT_EQ(ed.filename, "rom.bin");
  EXPECT_EQ(tx.io_type, FV_IO_BINARY);
  EXPECT_EQ(item_sel(2), FV_IO_BINARY);
  // Four bytes from 10 end at 13, the last address that holds data.
  EXPECT_EQ(tx.range_lo, 0x10);
  EXPECT_EQ(tx.range_hi, 0x13);
  EXPECT_STREQ(range, "10,13");
}

TEST_F(loadsave, ram_output_drops_the_name_and_clamps) {
  poke(0x200000, {1});
  tx.io_type = FV_IO_BINARY;
  saveform("rom.bin");
  go({KEY_DOWN, 'R', KEY_F9}, 6);
  EXPECT_EQ(tx.io_type, FV_IO_RAM);
  EXPECT_EQ(ed.filename, "");
  EXPECT_STREQ(sname, "");
  // The data lies wholly above FFFFF, so cutting only the upper end would leave the start past the
  // end; the range starts again at 0.
  EXPECT_EQ(tx.range_lo, 0);
  EXPECT_EQ(tx.range_hi, FV_RAMTOP);
}

TEST_F(loadsave, save_offset_moves_the_range_and_range_checks_it) {
  poke(0, std::vector<uint8_t>(0x100, 1));
  tx.io_type = FV_IO_BINARY;
  saveform("rom.bin");
  // The backspace removes the lone 0. The range follows the offset, 0,FF to 100,1FF, so the first
  // output address, 100 less 100, is still 0.
  go({KEY_DOWN, KEY_DOWN, 8, '1', '0', '0', KEY_F9}, 6);
  EXPECT_EQ(tx.offset, 0x100);
  EXPECT_EQ(tx.range_lo, 0x100);
  EXPECT_EQ(tx.range_hi, 0x1FF);
  EXPECT_STREQ(range, "100,1FF");
  // A range that would give negative output addresses is refused.
  form_reset();
  saveform("rom.bin");
  std::vector<int> k = {KEY_DOWN, KEY_DOWN, 8, '8', '0', KEY_DOWN};
  for (int n = 0; n < 6; n++) k.push_back(8);  // "80,17F"
  for (char c : std::string("0,FF")) k.push_back(c);
  k.push_back(KEY_F9);
  go(k, 6);
  EXPECT_EQ(tx.range_lo, 0x80);
  EXPECT_EQ(tx.range_hi, 0x17F);
  // An offset beyond the last buffer address leaves no range: refused.
  form_reset();
  saveform("rom.bin");
  k = {KEY_DOWN, KEY_DOWN, 8};
  // 20000000 is one past FV_TOP; the old offset, its text and the range all stay.
  for (char c : std::string("20000000")) k.push_back(c);
  k.push_back(KEY_F9);
  go(k, 6);
  EXPECT_EQ(tx.offset, 0);
  EXPECT_STREQ(offset, "0");
  EXPECT_EQ(tx.range_hi, 0xFF);
}

TEST_F(loadsave, decimal_offsets_and_ranges) {
  std::string f = file("rom.bin", "\x01");
  // Set before loadform, which writes the field texts in the chosen base.
  ed.decimal = 1;
  loadform(f);
  EXPECT_STREQ(range, "0,536870911");
  go({KEY_DOWN, KEY_DOWN, 8, '-', '1', '0', KEY_F9}, 5);
  EXPECT_EQ(tx.offset, -10);
  EXPECT_EQ(tx.range_lo, 10);
  // The upper end may pass FV_TOP, since 536870921 less 10 is again the last buffer address.
  EXPECT_STREQ(range, "10,536870921");
}

}  // namespace

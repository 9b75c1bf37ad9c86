// The editing commands run from the editing screen's keys.
#include "session.h"

namespace {

const int F3 = KEY_F3, F4 = KEY_F4, F6 = KEY_F6, F7 = KEY_F7, F8 = KEY_F8, F9 = KEY_F9;
const int DOWN = KEY_DOWN, RET = 13;

struct formdefault {
  int dec;
  int key;
  int width;
  std::vector<std::string> rows;  // interior rows from row 0
  std::string msg;
};

TEST_F(cmdtest, forms_open_with_their_defaults_in_both_radixes) {
  const char* const HEXMSG = "Current display/input radix is 16, please input numbers in Hex";
  const char* const DECMSG = "Current display/input radix is 10, please input numbers in Decimal";
  const formdefault cases[] = {
      {0, F3, 38, {"Set address (in hex):  A0"}, ""},
      {1, F3, 38, {"Set address (in decimal):  160"}, ""},
      {0, F4, 46, {"                                       ACCEPT", "Start search at (hex) address:  AB",
                   "String to search for:"}, ""},
      {1, F4, 46, {"                                       ACCEPT", "Start search at (decimal) address:  171",
                   "String to search for:"}, ""},
      {0, F6, 45, {"                                      ACCEPT", "Fill at (hex) address:  AB",
                   "Number (in hex) of bytes to fill:  1", "Byte (in hex) to fill with:  FF"}, HEXMSG},
      {1, F6, 45, {"                                      ACCEPT", "Fill at (decimal) address:  171",
                   "Number (in decimal) of bytes to fill:  1", "Byte (in decimal) to fill with:  255"}, DECMSG},
      {0, F7, 47, {"                                        ACCEPT", "Insert at (hex) address:  AB",
                   "Number (in hex) of bytes to insert:  1", "Byte (in hex) to insert with:  FF"}, HEXMSG},
      {1, F7, 47, {"                                        ACCEPT", "Insert at (decimal) address:  171",
                   "Number (in decimal) of bytes to insert:  1", "Byte (in decimal) to insert with:  255"}, DECMSG},
      {0, F8, 47, {"                                        ACCEPT", "Delete at (hex) address:  AB",
                   "Number (in hex) of bytes to delete:  1"}, HEXMSG},
      {1, F8, 47, {"                                        ACCEPT", "Delete at (decimal) address:  171",
                   "Number (in decimal) of bytes to delete:  1"}, DECMSG},
  };
  for (const auto& c : cases) {
    drop_form();
    hl_begin();
    session_reset();
    initdat();
    poke(0, std::vector<uint8_t>(0x200, 0x11));
    ed.decimal = (int16_t)c.dec;
    ed.top_addr = 0xA0;
    ed.cursor_addr = 0xAB;
    editscreen();
    auto s = shot({c.key});
    ASSERT_EQ(s.size(), 25u) << c.key;
    for (size_t r = 0; r < c.rows.size(); r++)
      EXPECT_EQ(frow(s, (int)r, c.width), c.rows[r]) << c.key << " dec " << c.dec << " row " << r;
    std::string m = s[21];
    m.erase(m.find_last_not_of(' ') + 1);
    EXPECT_EQ(m, c.msg) << c.key << " dec " << c.dec;
    EXPECT_EQ(s[24].substr(0, 20), "F1helpF2--F3--F4--F5");
  }
}

TEST_F(cmdtest, checksum_form_is_hex_in_decimal_mode_too) {
  poke(0, std::vector<uint8_t>(0x100, 1));
  fcarry.io_type = FV_IO_BINARY;
  ed.decimal = 1;
  editscreen();
  auto s = shot({F9});
  ASSERT_EQ(s.size(), 25u);
  const char* const want[] = {
      "                                                         ACCEPT",
      "Checksum range - give as NUM,NUM:  0,FF",
      "If stored within buffer, force checksum to:  FF",
      "Buffer address to store checksum at (not required):  none",
      "Show me checksum before changing buffer (Yes, No)",
      "---------------------------------------------------------------",
      "Current checksum:  none",
      "Current range:     0,FF",
      "Force sum to:      FF",
      "Sum location:      none",
      "",
  };
  for (int r = 0; r < 11; r++) EXPECT_EQ(frow(s, r, 64), want[r]) << r;
  std::string m = s[21];
  m.erase(m.find_last_not_of(' ') + 1);
  EXPECT_EQ(m, "For checksum, radix is always 16; please input numbers in Hex");
  // Quit: decimal mode is back.
  ed.decimal = 1;
  run({F9, 27});
  EXPECT_EQ(ed.decimal, 1);
  // A force value typed into the checksum form stays there: the fill form
  // after it offers FF.
  run(std::vector<int>{F9, DOWN} + bs(2) + typed("0") + std::vector<int>{DOWN, 27});
  s = shot({KEY_F6});
  ASSERT_EQ(s.size(), 25u);
  EXPECT_EQ(frow(s, 3, 45), "Byte (in decimal) to fill with:  255");
}

TEST_F(cmdtest, set_address_moves_page_and_cursor) {
  editscreen();
  run(std::vector<int>{F3} + bs(1) + typed("1234") + std::vector<int>{RET});
  EXPECT_EQ(ed.top_addr, 0x1230);
  EXPECT_EQ(ed.cursor_addr, 0x1234);
  EXPECT_EQ(line(1).substr(0, 9), "    1230:");
  EXPECT_EQ(line(22).substr(0, 41), "Begin 0         End FFFFFFFF  Cursor 1234");
  // In decimal the address is read in decimal.
  ed.decimal = 1;
  run(std::vector<int>{F3} + bs(4) + typed("100") + std::vector<int>{RET});
  EXPECT_EQ(ed.cursor_addr, 100);
  EXPECT_EQ(ed.top_addr, 96);
  // A quit form changes nothing; a refused address keeps the old one.
  run(std::vector<int>{F3} + typed("9") + std::vector<int>{27});
  EXPECT_EQ(ed.cursor_addr, 100);
  ed.decimal = 0;
  run(std::vector<int>{F3} + bs(2) + typed("zz") + std::vector<int>{RET});
  EXPECT_EQ(ed.top_addr, 0x60);  // 96 = 0x60 came back as the field's value
  EXPECT_EQ(ed.cursor_addr, 0x60);
}

TEST_F(cmdtest, set_address_at_the_limit_keeps_the_page_inside) {
  editscreen();
  run(std::vector<int>{F3} + bs(1) + typed("1FFFFFFF") + std::vector<int>{RET});
  EXPECT_EQ(ed.cursor_addr, 0x1FFFFFFF);
  EXPECT_EQ(ed.top_addr, SCR_TOP_MAX);
  run(std::vector<int>{F3} + bs(8) + typed("20000000") + std::vector<int>{RET});
  EXPECT_EQ(ed.cursor_addr, SCR_TOP_MAX);  // refused: the field's old value came back
}

// Puts 'Kelp at the given addresses of a buffer of n bytes of zeros.
void kelps(int32_t n, std::initializer_list<int32_t> at) {
  std::vector<uint8_t> z((size_t)n, 0);
  for (int32_t a : at) {
    z[(size_t)a] = 'K';
    z[(size_t)a + 1] = 'e';
    z[(size_t)a + 2] = 'l';
    z[(size_t)a + 3] = 'p';
  }
  poke(0, z);
}

TEST_F(cmdtest, search_walks_the_matches_then_stops_at_eof) {
  kelps(0x3000, {0x0FFE, 0x2000});  // the first straddles the first 4096-byte window
  editscreen();
  run(std::vector<int>{F4, DOWN} + typed("'Kelp") + std::vector<int>{F9});
  EXPECT_EQ(ed.cursor_addr, 0x0FFE);
  EXPECT_EQ(cmd.last_found, 0x0FFE);
  EXPECT_EQ(ed.top_addr, 0x0FE0);  // one row of context above the match
  EXPECT_EQ(promptline(), "");  // the search note goes with the match
  // F4 again proposes the match + 1 and the same string.
  auto s = shot({F4});
  EXPECT_EQ(frow(s, 1, 46), "Start search at (hex) address:  FFF");
  EXPECT_EQ(frow(s, 2, 46), "String to search for:  'Kelp");
  run({F4, F9});
  EXPECT_EQ(ed.cursor_addr, 0x2000);
  run({F4, RET, RET, RET});  // RETURN through both fields and on ACCEPT
  EXPECT_EQ(ed.cursor_addr, 0x2000);
  EXPECT_EQ(promptline(), "String not found (stopped at EOF)");
}

TEST_F(cmdtest, search_in_hex_and_edge_cases) {
  kelps(0x20, {0x10});
  editscreen();
  run(std::vector<int>{F4, DOWN} + typed("4B656C70") + std::vector<int>{F9});
  EXPECT_EQ(ed.cursor_addr, 0x10);
  EXPECT_EQ(ed.top_addr, 0);
  // A string longer than the data from the start address to the end.
  ed.cursor_addr = 0x1E;
  run(std::vector<int>{F4, DOWN} + bs(8) + typed("'Kelp") + std::vector<int>{F9});
  EXPECT_EQ(promptline(), "String not found (stopped at EOF)");
  EXPECT_EQ(ed.cursor_addr, 0x1E);
  // A bad hex string empties the field and searches for nothing.
  run(std::vector<int>{F4, DOWN} + bs(5) + typed("4B6") + std::vector<int>{F9});
  EXPECT_STREQ(cmd.search_text, "");
  EXPECT_EQ(ed.cursor_addr, 0x1E);
}

TEST_F(cmdtest, search_from_a_far_start_in_an_empty_buffer_ends_at_once) {
  editscreen();
  run(std::vector<int>{F4} + bs(1) + typed("1FFFFFF0") + std::vector<int>{DOWN} + typed("'x") +
      std::vector<int>{F9});
  EXPECT_EQ(promptline(), "String not found (stopped at EOF)");
}

TEST_F(cmdtest, search_far_match_moves_the_page) {
  std::vector<uint8_t> z(0x100, 0);
  poke(0x5000, z);
  poke(0x5080, {0xDE, 0xAD});
  editscreen();
  run(std::vector<int>{F4, DOWN} + typed("DEAD") + std::vector<int>{F9});
  EXPECT_EQ(ed.cursor_addr, 0x5080);
  EXPECT_EQ(ed.top_addr, 0x5070);
  EXPECT_EQ(line(2).substr(0, 9), "    5080:");
}

TEST_F(cmdtest, fill_extends_the_buffer_and_stores_real_bytes) {
  poke(0x100, std::vector<uint8_t>(0x10, 0x33));  // buffer 0x100..0x10F, begin 0x100
  ed.cursor_addr = 0x10E;
  editscreen();
  run(std::vector<int>{F6, DOWN} + bs(1) + typed("4") + std::vector<int>{DOWN} + bs(2) + typed("AA") +
      std::vector<int>{F9});
  EXPECT_EQ(buf_size(), 0x112);
  for (int32_t a = 0x10E; a < 0x112; a++) EXPECT_EQ(peek(a), 0xAA) << a;
  EXPECT_EQ(peek(0x10D), 0x33);
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(line(22).substr(0, 20), "Begin 100       End ");
  EXPECT_EQ(line(22).substr(20, 3), "111");
  // The page shows the new bytes.
  EXPECT_EQ(line(17).substr(0, 9), "     100:");
  EXPECT_EQ(line(17).substr(52, 11), "33 AA AA   ");
  // The default byte stores real FF bytes: buf_begin finds them.
  ed.cursor_addr = 0x20;
  run({F6, F9});
  EXPECT_EQ(buf_begin(), 0x20);
  EXPECT_EQ(peek(0x20), 0xFF);
}

TEST_F(cmdtest, insert_moves_the_bytes_up) {
  std::vector<uint8_t> d;
  for (int k = 0; k < 0x20; k++) d.push_back((uint8_t)k);
  poke(0, d);
  store.modified = 0;
  ed.cursor_addr = 5;
  editscreen();
  run(std::vector<int>{F7, DOWN} + bs(1) + typed("3") + std::vector<int>{DOWN} + bs(2) + typed("0") +
      std::vector<int>{F9});
  EXPECT_EQ(buf_size(), 0x23);
  EXPECT_EQ(peek(4), 4);
  EXPECT_EQ(peek(5), 0);
  EXPECT_EQ(peek(7), 0);
  EXPECT_EQ(peek(8), 5);
  EXPECT_EQ(peek(0x22), 0x1F);
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(line(1).substr(10, 26), "00 01 02 03  04 00 00 00  ");
  EXPECT_EQ(line(22).substr(20, 2), "22");
}

TEST_F(cmdtest, delete_shrinks_the_buffer) {
  poke(0, std::vector<uint8_t>(0x40, 0x77));
  store.modified = 0;
  ed.cursor_addr = 0x38;
  editscreen();
  run(std::vector<int>{F8, DOWN} + bs(1) + typed("10") + std::vector<int>{F9});
  EXPECT_EQ(buf_size(), 0x38);
  EXPECT_EQ(msgline(), "");
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(line(4).substr(32, 6), "77  FF");  // the bytes from 0x38 on read FF now
  EXPECT_EQ(line(22).substr(20, 2), "37");
  // At or past the end: nothing to delete.
  run({F8, F9});
  EXPECT_EQ(promptline(), "Past end-of-file; nothing to delete.");
  EXPECT_EQ(buf_size(), 0x38);
}

TEST_F(cmdtest, fill_or_insert_past_the_limit_is_refused) {
  editscreen();
  const std::string bad = "Failed to recognize input as a valid number (1 - 0xFFFF)";
  for (int key : {F6, F7}) {
    auto s = shot(std::vector<int>{key} + bs(1) + typed("1FFFFFF0") + std::vector<int>{DOWN} + bs(1) +
                  typed("FFFF") + std::vector<int>{DOWN});
    ASSERT_EQ(s.size(), 25u);
    EXPECT_EQ(s[21].substr(0, bad.size() + 1), bad + " ") << key;
    std::string count = frow(s, 2, key == F6 ? 45 : 47);
    EXPECT_EQ(count.substr(count.size() - 4), ":  1") << key;
  }
  // Accepted as the form left it: one byte at 1FFFFFF0.
  run(std::vector<int>{F6} + bs(1) + typed("1FFFFFF0") + std::vector<int>{DOWN} + bs(1) + typed("FFFF") +
      std::vector<int>{F9});
  EXPECT_EQ(buf_size(), 0x1FFFFFF1);
  // Insert may not push the last byte past 1FFFFFFF either.
  poke(0x1FFFFFFF, {0x5A});
  run(std::vector<int>{F7} + bs(1) + typed("0") + std::vector<int>{F9});
  EXPECT_EQ(buf_size(), 0x20000000);
  EXPECT_EQ(peek(0x1FFFFFFF), 0x5A);
}

TEST_F(cmdtest, checksum_stored_beside_the_range) {
  std::vector<uint8_t> d;
  for (int k = 0; k < 0x100; k++) d.push_back((uint8_t)k);
  poke(0, d);
  fcarry.io_type = FV_IO_BINARY;
  editscreen();
  run(std::vector<int>{F9, DOWN, DOWN} + bs(4) + typed("100") + std::vector<int>{F9});
  uint32_t sum = 0;
  for (int k = 0; k < 0x100; k++) sum += (uint32_t)k;
  EXPECT_EQ(peek(0x100), sum & 0xFF);
  EXPECT_EQ(buf_size(), 0x101);
}

TEST_F(cmdtest, checksum_forced_inside_the_range) {
  std::vector<uint8_t> d;
  for (int k = 0; k < 0x100; k++) d.push_back((uint8_t)(k * 7));
  poke(0, d);
  fcarry.io_type = FV_IO_BINARY;
  store.modified = 0;
  editscreen();
  // Range 0,FF; store address FF; force value untouched (FF).
  run(std::vector<int>{F9} + bs(4) + typed("0,FF") + std::vector<int>{DOWN, DOWN} + bs(4) + typed("FF") +
      std::vector<int>{F9});
  EXPECT_EQ(rangesum(0, 0xFF) & 0xFF, 0xFF);
  EXPECT_TRUE(store.modified);
  // Already FF: accepting again leaves the buffer unmodified.
  store.modified = 0;
  run(std::vector<int>{F9} + bs(4) + typed("0,FF") + std::vector<int>{DOWN, DOWN} + bs(4) + typed("FF") +
      std::vector<int>{F9});
  EXPECT_FALSE(store.modified);
}

TEST_F(cmdtest, checksum_preview_and_none_never_change_the_buffer) {
  poke(0, {1, 2, 3, 4});
  fcarry.io_type = FV_IO_BINARY;
  store.modified = 0;
  editscreen();
  // Store address 2 inside 0,3; preview with Yes on item 4.
  auto s = shot(std::vector<int>{F9, DOWN, DOWN} + bs(4) + typed("2") + std::vector<int>{DOWN, 'y', DOWN});
  ASSERT_EQ(s.size(), 25u);
  EXPECT_EQ(frow(s, 6, 64), "Current checksum:  A");
  EXPECT_EQ(frow(s, 7, 64), "Current range:     0,3");
  EXPECT_EQ(frow(s, 8, 64), "Force sum to:      FF");
  EXPECT_EQ(frow(s, 9, 64), "Sum location:      2");
  // FF - A + 3 = F8
  EXPECT_EQ(frow(s, 10, 64), "Location value:    old ->  3   new -> F8");
  EXPECT_EQ(frow(s, 4, 64), "Show me checksum before changing buffer (Yes, No)");
  EXPECT_EQ((uint8_t)s[5][2 + 46], 'N');
  EXPECT_EQ(shot_attr[5][2 + 46], ed.colour ? 0x71 : 0x70);  // No is selected again
  // Leaving the store address at none: ACCEPT writes nothing.
  hl_begin();
  session_reset();
  initdat();
  poke(0, {1, 2, 3, 4});
  store.modified = 0;
  editscreen();
  run({F9, DOWN, DOWN, DOWN, 'y', DOWN, F9});
  EXPECT_FALSE(store.modified);
  EXPECT_EQ(peek(4), 0xFF);
}

TEST_F(cmdtest, checksum_forced_past_the_end_counts_the_gap) {
  poke(0, {1, 2, 3, 4});
  fcarry.io_type = FV_IO_BINARY;
  editscreen();
  // Range 0,F and the store address A lie past the buffer's end (4).
  run(std::vector<int>{F9} + bs(3) + typed("0,F") + std::vector<int>{DOWN, DOWN} + bs(4) + typed("A") +
      std::vector<int>{F9});
  EXPECT_EQ(buf_size(), 0xB);
  EXPECT_EQ(rangesum(0, 0xF) & 0xFF, 0xFF);
}

TEST_F(cmdtest, checksum_over_everything_of_a_small_buffer) {
  poke(0x10, {0x80, 0x90});
  fcarry.io_type = FV_IO_BINARY;
  editscreen();
  run(std::vector<int>{F9} + bs(3) + typed("0,1FFFFFFF") + std::vector<int>{DOWN, DOWN} + bs(4) +
      typed("0") + std::vector<int>{F9});
  // Bytes 0..F are unset (FF each, the store address 0 among them).
  EXPECT_EQ(rangesum(0, 0x1FFFFFFF) & 0xFF, 0xFF);
  EXPECT_EQ(buf_size(), 0x12);
}

// A checksum stored below the data moves Begin without changing End; the
// status line follows even when the buffer was modified already.
TEST_F(cmdtest, checksum_stored_below_the_data_updates_begin) {
  poke(0x100, {1, 2, 3, 4});
  ASSERT_TRUE(store.modified);
  fcarry.io_type = FV_IO_BINARY;
  ed.cursor_addr = ed.top_addr = 0x100;
  editscreen();
  ASSERT_EQ(line(22).substr(0, 14), "Begin 100     ");
  run(std::vector<int>{F9} + bs(5) + typed("100,103") + std::vector<int>{DOWN, DOWN} + bs(4) +
      typed("50") + std::vector<int>{F9});
  EXPECT_EQ(peek(0x50), 10);
  EXPECT_EQ(buf_begin(), 0x50);
  EXPECT_EQ(line(22).substr(0, 29), "Begin 50        End 103      ");
}

TEST_F(cmdtest, form_parks_and_restores_the_byte_cursor) {
  poke(0, std::vector<uint8_t>(0x140, 0));
  ed.cursor_addr = 0x93;  // row 10, below the form; hex digits at column 19
  editscreen();
  uint8_t hl = ed.colour ? 0x71 : 0x70;
  EXPECT_EQ(hl_attr(10, 19), hl);
  shot({F8});
  EXPECT_EQ(shot_cursor, 0);  // parked on the top byte while the form runs
  EXPECT_EQ(shot_attr[10][19], 7);
  editscreen();
  run({F8, 27});
  EXPECT_EQ(ed.cursor_addr, 0x93);
  EXPECT_EQ(hl_attr(10, 19), hl);
  EXPECT_EQ(line(24), ED_PFKEYS);
}

}  // namespace

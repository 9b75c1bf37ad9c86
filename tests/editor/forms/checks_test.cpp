// The field checks called on an item's text: values set, messages shown and
// the text put back where the entry is refused.
#include "fixture.h"

namespace {

// Calls the checks directly with an item's index, without running dspmenu, so no keys are
// scripted. A case builds a field, sets the values the check may fall back on, calls the check,
// and then compares the stored value, the message line and the field's text.
class checks : public formtest {
 protected:
  bufs b;
  int16_t item(const char* text, checkfn f, uint16_t flags = ITEM_TEXT) {
    // form.nmenu is read before makemenu adds the item, so the buffer slot has the same number as
    // the index returned. The 256 matches the size of one row in bufs.
    return makemenu("caption:  ", b.set(form.nmenu, text), nullptr, flags, f, 256);
  }
};

const char* const BAD_ADDR = "Failed to recognize input as a valid address";

TEST_F(checks, address_table) {
  // Reading stops at the first character that is not a digit of the radix: "12xyz" gives 12 and
  // "0x10" gives 0, and the text stays as typed. A refused entry keeps the old address 0x55 and is
  // rewritten in the current radix, hence "85" in the decimal row.
  const struct { int dec; const char* text; int32_t addr; const char* msg; const char* after; } cases[] = {
      {0, "1234", 0x1234, "", "1234"},
      {0, "12xyz", 0x12, "", "12xyz"},
      {0, "0x10", 0, "", "0x10"},
      {1, "100", 100, "", "100"},
      {0, "-1", 0x55, BAD_ADDR, "55"},
      {0, "-", 0x55, BAD_ADDR, "55"},
      {0, "", 0x55, BAD_ADDR, "55"},
      {0, "FFFFFFFF", 0x55, BAD_ADDR, "55"},
      {0, "1FFFFFFF", 0x1FFFFFFF, "", "1FFFFFFF"},
      {0, "20000000", 0x55, BAD_ADDR, "55"},  // past the buffer's last address
      {1, "-5", 0x55, BAD_ADDR, "85"},
  };
  for (const auto& c : cases) {
    // SetUp runs once per test, not once per row. Without this reset the eleven rows would overrun
    // the ten items a form can take, and an old message would still be on the screen. It must come
    // before the radix and the old value are set.
    reset_all();
    ed.decimal = (int16_t)c.dec;
    tn.address = 0x55;
    int16_t i = item(c.text, chkaddr);
    int16_t r = chkaddr(i);
    EXPECT_EQ(tn.address, c.addr) << c.text;
    EXPECT_EQ(msgline(), c.msg) << c.text;
    EXPECT_STREQ(form.menu[i].text, c.after) << c.text;
    EXPECT_EQ(form.menu[i].textlen, (int16_t)std::strlen(c.after)) << c.text;
    // The result is a bit mask of the items to redraw: a refusal at item 1 returns 2, an accepted
    // entry 0.
    EXPECT_EQ(r, *c.msg ? (1 << i) : 0) << c.text;
  }
}

TEST_F(checks, count_and_byte_table) {
  // A count keeps its low 16 bits before the zero test: hex 10005 becomes 5 and passes, while
  // 10000 becomes 0 and is refused. A byte is not cut down this way, so 100 is refused, and 0 is a
  // valid byte.
  const struct { checkfn f; int dec; const char* text; uint16_t v; const char* msg; const char* after; } cases[] = {
      {chkcount, 0, "10", 0x10, "", "10"},
      {chkcount, 0, "10005", 5, "", "10005"},
      {chkcount, 0, "FFFF", 0xFFFF, "", "FFFF"},
      {chkcount, 0, "0", 3, "Failed to recognize input as a valid number (1 - 0xFFFF)", "3"},
      {chkcount, 0, "10000", 3, "Failed to recognize input as a valid number (1 - 0xFFFF)", "3"},
      {chkcount, 1, "65535", 65535, "", "65535"},
      {chkcount, 1, "0", 3, "Failed to recognize input as a valid number (1 - 65535)", "3"},
      {chkcount, 1, "x", 3, "Failed to recognize input as a valid number (1 - 65535)", "3"},
      {chkbyte, 0, "FF", 0xFF, "", "FF"},
      {chkbyte, 0, "0", 0, "", "0"},
      {chkbyte, 0, "100", 3, "Failed to recognize input as a valid byte (0 - 0xFF)", "3"},
      {chkbyte, 1, "255", 255, "", "255"},
      {chkbyte, 1, "256", 3, "Failed to recognize input as a valid byte (0 - 255)", "3"},
      {chkbyte, 0, "", 3, "Failed to recognize input as a valid byte (0 - 0xFF)", "3"},
  };
  for (const auto& c : cases) {
    reset_all();
    ed.decimal = (int16_t)c.dec;
    // 3 is written the same in both radixes, so the text put back does not depend on the row's
    // radix.
    tn.count = 3;
    tn.byte_val = 3;
    int16_t i = item(c.text, c.f);
    c.f(i);
    EXPECT_EQ(c.f == chkcount ? tn.count : tn.byte_val, c.v) << c.text;
    EXPECT_EQ(msgline(), c.msg) << c.text;
    EXPECT_STREQ(form.menu[i].text, c.after) << c.text;
  }
}

TEST_F(checks, error_beeps_and_holds) {
  int16_t i = item("zz", chkaddr);
  int64_t t0 = kit_now_ms();
  chkaddr(i);
  ASSERT_FALSE(hl_tones().empty());
  EXPECT_EQ(hl_tones()[0].hz, 523);
  // At the PC timer's 18.2 ticks a second, 36 ticks last about 1978 ms; the bound leaves some
  // slack.
  EXPECT_GE(kit_now_ms() - t0, 1900);  // 36 ticks
}

TEST_F(checks, fill_address_and_count_stay_below_the_limit) {
  tn.span = FV_SPAN_FILL;
  tn.address = 0x100;
  tn.count = 1;
  int16_t a = item("1FFFFFF0", chkaddr);
  int16_t n = item("FFFF", chkcount);
  // The address passes because the count is still 1. Each check tests its entry against the other
  // value as last accepted, so the order of the calls decides which field is refused.
  EXPECT_EQ(chkaddr(a), 0);
  EXPECT_EQ(tn.address, 0x1FFFFFF0);
  EXPECT_EQ(chkcount(n), 1 << n);  // 1FFFFFF0 + FFFF runs past 1FFFFFFF
  EXPECT_EQ(tn.count, 1);
  EXPECT_STREQ(form.menu[n].text, "1");
  EXPECT_EQ(msgline(), "Failed to recognize input as a valid number (1 - 0xFFFF)");
  item_settext(n, "10");
  EXPECT_EQ(chkcount(n), 0);  // 1FFFFFF0..1FFFFFFF fits exactly
  EXPECT_EQ(tn.count, 0x10);
  // Now moving the address up would overrun: the address is refused.
  item_settext(a, "1FFFFFF1");
  // 1FFFFFF1 + 10 = 20000001, one past the limit.
  EXPECT_EQ(chkaddr(a), 1 << a);
  EXPECT_EQ(tn.address, 0x1FFFFFF0);
  EXPECT_STREQ(form.menu[a].text, "1FFFFFF0");
}

TEST_F(checks, insert_count_counts_the_data_it_pushes_up) {
  tn.span = FV_SPAN_INSERT;
  poke(0x1FFFFF00, {1});  // the buffer now ends at 1FFFFF01
  tn.address = 0x10;
  tn.count = 1;
  int16_t n = item("FF", chkcount);
  EXPECT_EQ(chkcount(n), 0);  // end 1FFFFF01 + FF = 20000000: still fits
  item_settext(n, "100");
  // 1FFFFF01 + 100 = 20000001. The end of the data counts here, not the insert address: 10 + 100
  // alone would fit easily.
  EXPECT_EQ(chkcount(n), 1 << n);
  EXPECT_EQ(tn.count, 0xFF);
}

TEST_F(checks, sum_address) {
  // -1 stands for no address. The word is taken in all lower or all upper case, but not mixed.
  // Unlike chkaddr, a refusal does not keep the old address: it falls back to none.
  const struct { const char* text; int32_t addr; bool bad; const char* after; } cases[] = {
      {"none", -1, false, "none"},
      {"NONE", -1, false, "NONE"},
      {"100", 0x100, false, "100"},
      {"None", -1, true, "none"},
      {"-3", -1, true, "none"},
      {"", -1, true, "none"},
      {"20000000", -1, true, "none"},
  };
  for (const auto& c : cases) {
    reset_all();
    // Neither -1 nor an address in the table, so a check that stored nothing would show.
    tn.address = 5;
    int16_t i = item(c.text, chksumaddr);
    chksumaddr(i);
    EXPECT_EQ(tn.address, c.addr) << c.text;
    EXPECT_EQ(msgline(), c.bad ? BAD_ADDR : "") << c.text;
    EXPECT_STREQ(form.menu[i].text, c.after) << c.text;
  }
}

TEST_F(checks, search_string) {
  const char* const BAD = "Invalid Hex string; prefix an ASCII string with a ' (single character quote)";
  // After a leading quote the rest is taken literally, including spaces and a closing quote.
  // Otherwise the text must be whole pairs of hex digits with no spaces. An empty string is
  // accepted and gives zero bytes.
  const struct { const char* text; std::string bytes; bool bad; } cases[] = {
      {"'Kelp", "Kelp", false},
      {"4B656C70", "Kelp", false},
      {"4b656c70", "Kelp", false},
      {"'", "", false},
      {"", "", false},
      {"' x'", " x'", false},
      {"4B6", "", true},
      {"4G", "", true},
      {"4B 65", "", true},
  };
  for (const auto& c : cases) {
    reset_all();
    // A nonzero start shows that empty and refused strings really set the count to 0.
    ts.count = 9;
    int16_t i = item(c.text, chkstring);
    int16_t r = chkstring(i);
    EXPECT_EQ(ts.count, c.bytes.size()) << c.text;
    EXPECT_EQ(std::string((const char*)ts.search_bytes, ts.count), c.bytes) << c.text;
    EXPECT_EQ(msgline(), c.bad ? BAD : "") << c.text;
    if (c.bad) {
      EXPECT_STREQ(form.menu[i].text, "") << c.text;
      EXPECT_EQ(form.menu[i].textlen, 0) << c.text;
      EXPECT_EQ(r, 1 << i);
    }
  }
}

TEST_F(checks, range_table) {
  const char* const NUMS = "Failed to recognize input as numbers";
  const char* const INV = "Invalid range specification";
  const char* const HIGH = "Memory range too high, can't read or write extended RAM";
  // A space may follow the comma but not precede it. Most refusals put back the old range 10,20.
  // Empty text and a range too high for RAM instead select the whole range of the io type, up to
  // 1FFFFFFF or FFFFF.
  const struct { int16_t io; const char* text; int32_t lo, hi; const char* msg; const char* after; } cases[] = {
      {1, "0,FF", 0, 0xFF, "", "0,FF"},
      {1, "0, FF", 0, 0xFF, "", "0, FF"},
      {1, "0 ,FF", 0x10, 0x20, NUMS, "10,20"},
      {1, "FF", 0x10, 0x20, NUMS, "10,20"},
      {1, "", 0, 0x1FFFFFFF, NUMS, "0,1FFFFFFF"},
      {0, "", 0, 0xFFFFF, NUMS, "0,FFFFF"},
      {1, "FF,0", 0x10, 0x20, INV, "10,20"},
      {1, "-1,5", 0x10, 0x20, INV, "10,20"},
      {1, "0,20000000", 0x10, 0x20, INV, "10,20"},  // past the last buffer address
      {0, "0,200000", 0, 0xFFFFF, HIGH, "0,FFFFF"},
      {0, "200000,300000", 0, 0xFFFFF, HIGH, "0,FFFFF"},
      {0, "100,FFFFF", 0x100, 0xFFFFF, "", "100,FFFFF"},
  };
  for (const auto& c : cases) {
    reset_all();
    fcarry.io_type = c.io;
    tsum.range_lo = 0x10;
    tsum.range_hi = 0x20;
    int16_t i = item(c.text, chkrange);
    chkrange(i);
    EXPECT_EQ(tsum.range_lo, c.lo) << c.text;
    EXPECT_EQ(tsum.range_hi, c.hi) << c.text;
    EXPECT_EQ(msgline(), c.msg) << c.text;
    EXPECT_STREQ(form.menu[i].text, c.after) << c.text;
  }
}

TEST_F(checks, decimal_range_is_written_in_decimal) {
  ed.decimal = 1;
  fcarry.io_type = FV_IO_RAM;
  // 2000000 is above 1048575 (hex FFFFF), so the whole RAM range replaces it, written in decimal.
  int16_t i = item("0,2000000", chkrange);
  chkrange(i);
  EXPECT_STREQ(form.menu[i].text, "0,1048575");
}

TEST_F(checks, positions_and_ff_follow_buttons) {
  // The flags' second hex digit is the number of buttons and the lowest the one selected at the
  // start: 0x70 is seven with the first selected, 0x21 two with the second.
  int16_t p = item("", setpos, ITEM_BUTTONS | 0x70);
  int16_t f = item("", setff, ITEM_BUTTONS | 0x21);
  for (int16_t k = 0; k < 7; k++) {
    item_setsel(p, k);
    setpos(p);
    EXPECT_EQ(tx.positions, k + 1);
  }
  item_setsel(f, 0);
  setff(f);
  // The first button means 1 and the second 0, the reverse of their indexes.
  EXPECT_EQ(tx.write_ff, 1);
  item_setsel(f, 1);
  setff(f);
  EXPECT_EQ(tx.write_ff, 0);
}

TEST_F(checks, range_sum_stops_at_the_end_of_the_buffer) {
  poke(0, {1, 2, 3});
  poke(0x3000, {0x10});
  // Bytes 3..2FFF are unset and read as FF; nothing past 3000 exists.
  uint32_t want = 6 + 0x2FFD * 0xFF + 0x10;
  // The sum keeps 16 bits: 6 + 12285 * 255 + 16 = 3132697, which leaves CD19. Unset bytes inside
  // the data count as FF, but the range is cut at the buffer's end.
  EXPECT_EQ(rangesum(0, 0x1FFFFFFF), (uint16_t)want);
  EXPECT_EQ(rangesum(0, 2), 6);
  EXPECT_EQ(rangesum(0x3001, 0x1FFFFFFF), 0);
}

}  // namespace

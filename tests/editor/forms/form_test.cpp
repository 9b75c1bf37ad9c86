// The form engine: layout, drawing, the key table, checks and help.
#include "fixture.h"

namespace {

struct probe {
  int calls = 0;
  std::vector<int16_t> order;
  std::string pfline, promptl;
  int16_t result = 0;
};
probe pr;

int16_t counting(int16_t i) {
  pr.calls++;
  pr.order.push_back(i);
  pr.pfline = line(24);
  pr.promptl = promptline();
  return pr.result;
}

class forms : public formtest {
 protected:
  bufs b;
  void SetUp() override {
    formtest::SetUp();
    pr = probe{};
  }
  int16_t text(const char* cap, const char* t, checkfn f = nullptr, const char* help = nullptr) {
    return makemenu(cap, b.set(form.nmenu, t), help, ITEM_TEXT, f, 256);
  }
  int16_t buttons(const char* cap, uint16_t flags, checkfn f = nullptr) {
    return makemenu(cap, nullptr, nullptr, ITEM_BUTTONS | flags, f);
  }
  int16_t run(int16_t rows, int16_t width, int16_t accept, std::initializer_list<int> k) {
    keys(k);
    return dspmenu(rows, width, accept);
  }
};

TEST_F(forms, layout_with_accept) {
  ed.colour = 1;
  text("Name:  ", "abc");
  buttons("Pick (One, Two)", 0x21);
  keys({27});
  dspmenu(2, 30, 1);
  // Afterwards the window is gone and the editor's lines are back.
  EXPECT_EQ(line(1), "");
  EXPECT_EQ(line(24), ED_PFKEYS);
  EXPECT_EQ(form.nmenu, 1);
  EXPECT_EQ(form.menu[1].row, 1);
  EXPECT_EQ(form.menu[1].endcol, 10);
  EXPECT_EQ(form.menu[2].row, 2);
  EXPECT_EQ(form.menu[2].endcol, 11);  // on "Two", the selected button
  EXPECT_EQ(form.menu[0].col, 23);
}

TEST_F(forms, screen_while_running) {
  ed.colour = 1;
  text("Name:  ", "abc", counting);
  buttons("Pick (One, Two)", 0x21);
  // The check runs on leaving the changed field; the lines are read there.
  keys({'d', KEY_DOWN, 27});
  dspmenu(2, 30, 1);
  EXPECT_EQ(pr.calls, 2);  // the first pass and the leave
  EXPECT_EQ(pr.pfline,
            "F1helpF2--F3--F4--F5prev buttonF6next buttonF7prev itemF8next itemF9acceptF0quit");
  EXPECT_EQ(pr.promptl, "Help is available on a per item basis by pressing F1 while on the item");
}

int16_t snapshot(int16_t) {
  pr.pfline = hl_row(0) + "|" + hl_row(1) + "|" + hl_row(2) + "|" + hl_row(3) + "|" + hl_row(4);
  return 0;
}

TEST_F(forms, window_cells_and_highlight) {
  ed.colour = 1;
  text("Name:  ", "abc", snapshot);
  buttons("Pick (One, Two)", 0x21);
  keys({'d', KEY_DOWN, 27});
  dspmenu(2, 30, 1);
  std::vector<std::string> r;
  for (size_t at = 0, k = 0; k < 5; k++, at += 81) r.push_back(pr.pfline.substr(at, 80));
  // Border from column 1 to width + 2, rows 0 to rows + 1 (rows 3 with ACCEPT).
  EXPECT_EQ((uint8_t)r[0][1], 0xC9);
  EXPECT_EQ((uint8_t)r[0][32], 0xBB);
  EXPECT_EQ((uint8_t)r[4][1], 0xC8);
  EXPECT_EQ(r[1].substr(2, 30), std::string(23, ' ') + "ACCEPT ");
  EXPECT_EQ(r[2].substr(2, 30), "Name:  abcd" + std::string(19, ' '));
  EXPECT_EQ(r[3].substr(2, 30), "Pick (One, Two)" + std::string(15, ' '));
}

TEST_F(forms, attributes_of_prompt_and_selected_button) {
  ed.colour = 1;
  buttons("Pick (One, Two)", 0x21);
  keys({27});
  struct cap { uint8_t prompt, sel, other, border; } c{};
  static cap* cp;
  cp = &c;
  form.menu[1].check = [](int16_t) -> int16_t {
    cp->prompt = hl_attr(1, 2);
    cp->sel = hl_attr(1, 2 + 11);
    cp->other = hl_attr(1, 2 + 6);
    cp->border = hl_attr(0, 1);
    return 0;
  };
  dspmenu(1, 30, 0);
  EXPECT_EQ(c.prompt, 0x17);
  EXPECT_EQ(c.sel, 0x71);
  EXPECT_EQ(c.other, 0x17);
  EXPECT_EQ(c.border, 0x0F);
}

TEST_F(forms, button_group_without_accept) {
  const struct { std::vector<int> k; int16_t result; int16_t sel; } cases[] = {
      {{KEY_DOWN}, FORM_ACCEPT, 1},
      {{KEY_UP}, FORM_ACCEPT, 1},
      {{KEY_F7}, FORM_ACCEPT, 1},
      {{KEY_F8}, FORM_ACCEPT, 1},
      {{13}, FORM_ACCEPT, 1},
      {{KEY_HOME}, FORM_ACCEPT, 1},
      {{9, 13}, FORM_ACCEPT, 2},
      {{KEY_RIGHT, KEY_RIGHT, 13}, FORM_ACCEPT, 0},      // wraps from the last to the first
      {{KEY_LEFT, KEY_LEFT, 13}, FORM_ACCEPT, 2},        // Left on the first picks the last
      {{KEY_F6, KEY_F5, KEY_SHIFT_TAB, 13}, FORM_ACCEPT, 0},
      {{8, 13}, FORM_ACCEPT, 0},
      {{'r', 13}, FORM_ACCEPT, 2},
      {{'E', 13}, FORM_ACCEPT, 0},
      {{'s', KEY_F9}, FORM_ACCEPT, 1},
      {{KEY_RIGHT, 27}, FORM_QUIT, 2},
      {{KEY_F10}, FORM_QUIT, 1},
      {{3}, FORM_QUIT, 1},
      {{KEY_CTRL_2}, FORM_QUIT, 1},
      {{4}, FORM_ACCEPT, 1},
  };
  for (const auto& c : cases) {
    reset_all();
    int16_t i = buttons("Buffer is modified (Exit, Save, Return-to-editing)", 0x31);
    hl_keys(c.k);
    EXPECT_EQ(dspmenu(1, 56, 0), c.result) << c.k[0];
    EXPECT_EQ(item_sel(i), c.sel) << c.k[0];
    EXPECT_EQ(hl_pending(), 0u) << c.k[0];
  }
}

// The key table on text fields: which field a typed 'z' lands in after the
// keys, or how the form ends. Fields A ("ab") and B (empty), with ACCEPT.
TEST_F(forms, text_field_keys) {
  const struct { std::vector<int> k; int16_t result; const char* a; const char* b; } cases[] = {
      {{9, 'z', KEY_F9}, FORM_ACCEPT, "ab", "z"},                   // Tab: next item
      {{KEY_RIGHT, 'z', KEY_F9}, FORM_ACCEPT, "ab", "z"},
      {{KEY_F6, 'z', KEY_F9}, FORM_ACCEPT, "ab", "z"},
      {{KEY_F8, 'z', KEY_F9}, FORM_ACCEPT, "ab", "z"},
      {{KEY_DOWN, 'z', KEY_F9}, FORM_ACCEPT, "ab", "z"},
      {{13, 'z', KEY_F9}, FORM_ACCEPT, "ab", "z"},                  // RETURN: next item
      {{KEY_DOWN, KEY_SHIFT_TAB, 'z', KEY_F9}, FORM_ACCEPT, "abz", ""},  // previous item
      {{KEY_DOWN, KEY_F5, 'z', KEY_F9}, FORM_ACCEPT, "abz", ""},
      {{KEY_DOWN, KEY_F7, 'z', KEY_F9}, FORM_ACCEPT, "abz", ""},
      {{KEY_DOWN, KEY_UP, 'z', KEY_F9}, FORM_ACCEPT, "abz", ""},
      {{KEY_DOWN, KEY_LEFT, 'z', KEY_F9}, FORM_ACCEPT, "abz", ""},  // Left on an empty field
      {{KEY_LEFT, 'z', KEY_F9}, FORM_ACCEPT, "az", ""},             // Left rubs out
      {{KEY_DOWN, KEY_DOWN, KEY_DOWN, 'z', KEY_F9}, FORM_ACCEPT, "abz", ""},  // wraps round
      {{4}, FORM_ACCEPT, "ab", ""},                                 // Ctrl-D
      {{'z', KEY_F10}, FORM_QUIT, "abz", ""},
      {{27}, FORM_QUIT, "ab", ""},
      {{3}, FORM_QUIT, "ab", ""},
      {{KEY_CTRL_2}, FORM_QUIT, "ab", ""},
  };
  for (const auto& c : cases) {
    reset_all();
    int16_t a = text("A:  ", "ab");
    int16_t bi = text("B:  ", "");
    std::string trace;
    for (int k : c.k) trace += std::to_string(k) + " ";
    SCOPED_TRACE(trace);
    hl_keys(c.k);
    EXPECT_EQ(dspmenu(2, 30, 1), c.result);
    EXPECT_STREQ(form.menu[a].text, c.a);
    EXPECT_STREQ(form.menu[bi].text, c.b);
    EXPECT_EQ(hl_pending(), 0u);
  }
}

TEST_F(forms, one_button_group_stays) {
  int16_t i = buttons("ACCEPT", 0x10);
  keys({KEY_RIGHT, KEY_LEFT, 13});
  EXPECT_EQ(dspmenu(1, 20, 0), FORM_ACCEPT);
  EXPECT_EQ(item_sel(i), 0);
}

TEST_F(forms, letters_pick_buttons_or_beep) {
  int16_t i = buttons("Show me (Yes, No)", 0x21);
  keys({'y'});
  keys({'x'});
  keys({13});
  EXPECT_EQ(dspmenu(1, 40, 0), FORM_ACCEPT);
  EXPECT_EQ(item_sel(i), 0);
  EXPECT_TRUE(beeped());
  reset_all();
  i = buttons("Show me (Yes, No)", 0x20);
  keys({'N', 13});
  dspmenu(1, 40, 0);
  EXPECT_EQ(item_sel(i), 1);
  EXPECT_FALSE(beeped());
}

TEST_F(forms, text_typing_and_backspace) {
  int16_t i = text("Name:  ", "ab");
  keys({'c', 'd', 8, 8, 8, 'x', 13});
  keys({13});  // RETURN on ACCEPT after the field wrapped round
  EXPECT_EQ(dspmenu(1, 30, 1), FORM_ACCEPT);
  EXPECT_STREQ(form.menu[i].text, "ax");
  EXPECT_EQ(form.menu[i].textlen, 2);
}

TEST_F(forms, backspace_on_empty_field_goes_back) {
  text("A:  ", "");
  text("B:  ", "");
  // From item 2 back to item 1, then back again to ACCEPT, where RETURN accepts.
  keys({KEY_DOWN, 8, 8, 13});
  EXPECT_EQ(dspmenu(2, 30, 1), FORM_ACCEPT);
  EXPECT_EQ(hl_pending(), 0u);
  // Without ACCEPT the move off the top accepts at once.
  reset_all();
  text("A:  ", "");
  keys({8});
  EXPECT_EQ(dspmenu(1, 30, 0), FORM_ACCEPT);
}

TEST_F(forms, typing_stops_one_column_short_of_the_edge) {
  int16_t i = text("A:  ", "");
  hl_type("abcdefghijklmnopqrst");
  keys({13, 13});
  EXPECT_EQ(dspmenu(1, 16, 1), FORM_ACCEPT);
  EXPECT_STREQ(form.menu[i].text, "abcdefghijk");  // columns 4 to 14 of 16
  EXPECT_TRUE(beeped());
  // Codes above 127 and extended keys are not typed.
  reset_all();
  i = text("A:  ", "");
  keys({200, KEY_INS, 13, 13});
  dspmenu(1, 30, 1);
  EXPECT_STREQ(form.menu[i].text, "");
  EXPECT_TRUE(beeped());
}

TEST_F(forms, escape_skips_the_check_f9_runs_it) {
  text("A:  ", "1", counting);
  keys({'2', 27});
  EXPECT_EQ(dspmenu(1, 30, 1), FORM_QUIT);
  EXPECT_EQ(pr.calls, 1);  // only the first pass
  reset_all();
  pr = probe{};
  text("A:  ", "1", counting);
  keys({'2', KEY_F9});
  EXPECT_EQ(dspmenu(1, 30, 1), FORM_ACCEPT);
  EXPECT_EQ(pr.calls, 2);
  // Leaving an unchanged field runs no check; a key that only beeps
  // changes nothing.
  reset_all();
  pr = probe{};
  text("A:  ", "1", counting);
  keys({KEY_F3, KEY_DOWN, KEY_DOWN, KEY_F9});
  dspmenu(1, 30, 1);
  EXPECT_EQ(pr.calls, 1);
  EXPECT_TRUE(beeped());
}

TEST_F(forms, first_pass_runs_every_check_in_order) {
  text("A:  ", "", counting);
  makemenu("label", nullptr, nullptr, ITEM_LABEL, counting);
  buttons("B (x, y)", 0x20, counting);
  keys({27});
  dspmenu(3, 30, 1);
  EXPECT_EQ(pr.order, (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(forms, check_can_end_the_form) {
  text("A:  ", "", counting);
  pr.result = 0;
  keys({'x', KEY_DOWN});
  // The first pass returns 0; the leave returns FORM_QUIT.
  form.menu[1].check = [](int16_t) -> int16_t { return pr.calls++ ? FORM_QUIT : 0; };
  EXPECT_EQ(dspmenu(1, 30, 1), FORM_QUIT);
  EXPECT_EQ(hl_pending(), 0u);
}

TEST_F(forms, check_redraws_the_items_it_names) {
  text("A:  ", "1");
  int16_t other = text("B:  ", "old");
  form.menu[1].check = [](int16_t) -> int16_t {
    if (form.menu[2].row < 0) return 0;  // first pass: nothing laid out yet to compare
    item_settext(2, "new");
    return 1 << 2;
  };
  keys({'x', KEY_DOWN});
  static std::string seen;
  form.menu[2].check = [](int16_t) -> int16_t {
    seen = hl_row(3).substr(2, 10);
    return 0;
  };
  keys({'y', KEY_DOWN, 27});
  dspmenu(2, 30, 1);
  EXPECT_EQ(seen, "B:  newy  ");
  EXPECT_STREQ(form.menu[other].text, "newy");
}

TEST_F(forms, labels_are_never_current) {
  int16_t a = text("A:  ", "");
  makemenu("----", nullptr, nullptr, ITEM_LABEL, nullptr);
  makemenu("info", nullptr, nullptr, ITEM_LABEL, nullptr);
  // Down from A passes both labels and wraps to ACCEPT; RETURN there accepts.
  keys({KEY_DOWN, 13});
  EXPECT_EQ(dspmenu(3, 30, 1), FORM_ACCEPT);
  EXPECT_EQ(hl_pending(), 0u);
  // Up from ACCEPT wraps backwards over the labels to A, where typing lands.
  reset_all();
  a = text("A:  ", "");
  makemenu("----", nullptr, nullptr, ITEM_LABEL, nullptr);
  keys({KEY_UP, KEY_UP, 'z', KEY_F9});
  dspmenu(2, 30, 1);
  EXPECT_STREQ(form.menu[a].text, "z");
}

TEST_F(forms, home_goes_to_accept) {
  text("A:  ", "");
  text("B:  ", "");
  keys({KEY_DOWN, KEY_HOME, 13});
  EXPECT_EQ(dspmenu(2, 30, 1), FORM_ACCEPT);
  EXPECT_EQ(hl_pending(), 0u);
}

// F1's window read while it waits for its key: the kit's key script runs out
// inside anykey, which throws; the screen then still shows the help.
uint8_t help_border_attr;
std::vector<std::string> helpscreen(int16_t rows, int16_t width, int16_t accept,
                                    std::initializer_list<int> k) {
  keys(k);
  std::vector<std::string> out;
  try {
    dspmenu(rows, width, accept);
  } catch (const hl_keys_exhausted&) {
    for (int r = 0; r < SCR_ROWS; r++) out.push_back(hl_row(r));
    help_border_attr = hl_attr(11, 9);
  }
  drop_form();
  return out;
}

TEST_F(forms, f1_on_accept_shows_the_8_row_general_help) {
  text("A:  ", "", nullptr, "own help");
  auto s = helpscreen(1, 40, 1, {KEY_UP, KEY_F1});
  ASSERT_EQ(s.size(), (size_t)SCR_ROWS);
  EXPECT_EQ((uint8_t)s[11][9], 0xC9);
  EXPECT_EQ(s[12].substr(10, 60), "General help appears when F1 is pressed on ACCEPT, or when  ");
  EXPECT_EQ(s[19].substr(10, 60), "moved-onto by typing it's 1st character." + std::string(20, ' '));
  EXPECT_EQ((uint8_t)s[20][9], 0xC8);  // 8 rows: the bottom border on row 20
  EXPECT_EQ(help_border_attr, 0x0C);
  EXPECT_EQ(s[23].substr(0, 27), "[Press ANY key to continue]");
}

TEST_F(forms, f1_shows_item_help_sized_by_its_lines) {
  text("String to search for:  ", "", nullptr,
       "This can be a Hex or ASCII string; prefix an ASCII string with a ' (single character "
       "quote).   Examples:\r\nString to search for:  4B656C70\r\nString to search for:  'Kelp");
  auto s = helpscreen(1, 46, 1, {KEY_F1});
  ASSERT_EQ(s.size(), (size_t)SCR_ROWS);
  EXPECT_EQ(s[12].substr(10, 4), "This");
  EXPECT_EQ(s[14].substr(10, 32), "String to search for:  4B656C70 ");
  EXPECT_EQ(s[15].substr(10, 29), "String to search for:  'Kelp ");
  EXPECT_EQ((uint8_t)s[16][9], 0xC8);  // 4 rows
}

TEST(helprows, counts_breaks_and_long_lines) {
  EXPECT_EQ(helprows("short"), 1);
  EXPECT_EQ(helprows("a\r\nb\r\nc"), 3);
  EXPECT_EQ(helprows(std::string(60, 'x').c_str()), 2);
  EXPECT_EQ(helprows((std::string(130, 'x') + "\r\nend").c_str()), 4);
}

TEST_F(forms, too_many_items) {
  for (int k = 0; k < 10; k++) ASSERT_EQ(makemenu("x", nullptr, nullptr, ITEM_LABEL, nullptr), k + 1);
  EXPECT_EQ(makemenu("x", nullptr, nullptr, ITEM_LABEL, nullptr), -1);
  EXPECT_EQ(msgline(), "Oops!  Too many menu items requested in makemenu()...");
  EXPECT_EQ(form.nmenu, FORM_ITEMS);
}

TEST_F(forms, window_that_cannot_show_quits) {
  for (int k = 0; k < 10; k++) text("A:  ", "");
  // 10 rows of items each taking a row, plus ACCEPT, fit; 30 rows do not.
  EXPECT_EQ(dspmenu(30, 40, 1), FORM_QUIT);
  ASSERT_FALSE(hl_tones().empty());
  EXPECT_EQ(hl_tones()[0].hz, 523);  // the "Oops!" error was shown
  EXPECT_EQ(hl_pending(), 0u);
  EXPECT_EQ(form.nmenu, 1);
  EXPECT_EQ(line(24), ED_PFKEYS);
}

}  // namespace

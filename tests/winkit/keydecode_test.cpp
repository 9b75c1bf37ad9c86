// Terminal input bytes to PC key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winkit/keydecode.h"
#include "winkit/winkit.h"

namespace {

// Feeds all bytes at time 0, then lets 100 ms pass.
std::vector<int> decode(const std::string& bytes, const std::vector<keyseq>& terminal = {}) {
  keydecoder d;
  kd_init(&d, terminal, 1);
  std::vector<int> out;
  kd_feed(&d, bytes.data(), bytes.size(), 0, &out);
  kd_idle(&d, 100, &out);
  return out;
}

struct key_case {
  const char* name;
  std::string bytes;
  std::vector<int> want;
};

void PrintTo(const key_case& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<key_case> {};

TEST_P(Decode, GivesPcKeyCodes) { EXPECT_EQ(decode(GetParam().bytes), GetParam().want); }

const int CTRL_LEFT = 256 + 0x73, CTRL_UP = 256 + 0x8D;

INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(
        key_case{"letters", "aZ9", {'a', 'Z', '9'}},
        key_case{"enter_tab", "\r\t", {13, 9}},
        key_case{"backspace_del_and_bs", "\x7f\x08", {8, 8}},
        key_case{"ctrl_letters", "\x01\x03\x0c\x13\x1a", {1, 3, 12, 19, 26}},
        key_case{"ctrl_at_is_ctrl_2", std::string("\0", 1), {KEY_CTRL_2}},
        key_case{"ctrl_backslash_is_break", "\x1c", {KEY_CTRL_BREAK}},
        key_case{"esc_alone", "\x1b", {27}},
        key_case{"esc_esc", "\x1b\x1b", {27, 27}},
        // xterm
        key_case{"xterm_f1_f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {KEY_F1, KEY_F2, KEY_F3, KEY_F4}},
        key_case{"xterm_f5_f10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
                 {KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10}},
        key_case{"xterm_arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
        key_case{"app_arrows", "\x1bOA\x1bOD", {KEY_UP, KEY_LEFT}},
        key_case{"xterm_home_end", "\x1b[H\x1b[F\x1bOH\x1bOF", {KEY_HOME, KEY_END, KEY_HOME, KEY_END}},
        key_case{"pages_ins_del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {KEY_PGUP, KEY_PGDN, KEY_INS, KEY_DEL}},
        key_case{"xterm_ctrl_forms", "\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~",
                 {KEY_CTRL_HOME, KEY_CTRL_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}},
        key_case{"ctrl_arrows", "\x1b[1;5D\x1b[1;5A", {CTRL_LEFT, CTRL_UP}},
        key_case{"shift_arrow_is_arrow", "\x1b[1;2B", {KEY_DOWN}},
        key_case{"shift_tab", "\x1b[Z", {KEY_SHIFT_TAB}},
        key_case{"xterm_shift_f9_f10", "\x1b[20;2~\x1b[21;2~", {KEY_SHIFT_F9, KEY_SHIFT_F10}},
        key_case{"xterm_shift_f1", "\x1b[1;2P", {256 + 0x54}},
        key_case{"ctrl_f1_alt_f10", "\x1b[1;5P\x1b[21;3~", {256 + 0x5E, 256 + 0x71}},
        // tmux and screen
        key_case{"tmux_home_end", "\x1b[1~\x1b[4~", {KEY_HOME, KEY_END}},
        // rxvt
        key_case{"rxvt_home_end", "\x1b[7~\x1b[8~", {KEY_HOME, KEY_END}},
        key_case{"rxvt_ctrl", "\x1b[7^\x1b[8^\x1b[5^\x1b[6^",
                 {KEY_CTRL_HOME, KEY_CTRL_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN}},
        key_case{"rxvt_f1", "\x1b[11~\x1b[14~", {KEY_F1, KEY_F4}},
        key_case{"rxvt_ctrl_arrow", "\x1bOd", {CTRL_LEFT}},
        // rxvt's Shift forms end in $: Shift is ignored as in xterm's forms,
        // Shift-Ins and Shift-Del mean nothing here.
        key_case{"rxvt_shift", "\x1b[7$\x1b[8$\x1b[5$\x1b[6$",
                 {KEY_HOME, KEY_END, KEY_PGUP, KEY_PGDN}},
        key_case{"rxvt_shift_ins_del", "\x1b[2$\x1b[3$z", {'z'}},
        // Linux console
        key_case{"linux_f1_f5", "\x1b[[A\x1b[[E", {KEY_F1, KEY_F5}},
        key_case{"linux_shift_f9_f10", "\x1b[33~\x1b[34~", {KEY_SHIFT_F9, KEY_SHIFT_F10}},
        // ESC + digit, Alt-digit
        key_case{"esc_digits", "\x1b" "1\x1b" "9\x1b" "0", {KEY_F1, KEY_F9, KEY_F10}},
        key_case{"alt_p_is_ctrl_prtsc", "\x1bp", {KEY_CTRL_PRTSC}},
        key_case{"alt_shift_p_alone", "\x1bP", {KEY_CTRL_PRTSC}},
        key_case{"alt_shift_p_twice", "\x1bP\x1bP", {KEY_CTRL_PRTSC, KEY_CTRL_PRTSC}},
        // ESC + u, r, Backspace: Alt-U, Alt-R, Alt-Backspace (ROMPAD's undo and redo)
        key_case{"alt_u_r", "\x1bu\x1bU\x1br\x1bR", {KEY_ALT_U, KEY_ALT_U, KEY_ALT_R, KEY_ALT_R}},
        key_case{"alt_backspace", "\x1b\x7f\x1b\x08", {KEY_ALT_BS, KEY_ALT_BS}},
        // Strings (a terminal's reports, pasted junk) give no keys, however
        // long, and the key after them decodes.
        key_case{"dcs_string", "\x1bP1$r0;1m" + std::string(50, 'q') + "\x1b\\\x1b[21~", {KEY_F10}},
        key_case{"osc_ends_at_bel", "\x1b]11;rgb:0000/0000/0000\x07z", {'z'}},
        key_case{"apc_string", "\x1b_Gi=1;OK\x1b\\x", {'x'}},
        key_case{"string_cut_by_a_key", "\x1bP+r6b6631\x1b[21~", {KEY_F10}},
        // An unfinished sequence ends at the next ESC or control, which is
        // a key of its own.
        key_case{"ss3_broken_by_esc", "\x1bO\x1b[21~", {KEY_F10}},
        key_case{"ss3_broken_by_control", "\x1bO5\x03", {3}},
        key_case{"linux_fkey_broken_by_esc", "\x1b[[\x1b[21~", {KEY_F10}},
        // Unknown sequences go whole, never as text.
        key_case{"unknown_csi", "\x1b[99~x", {'x'}},
        key_case{"unknown_csi_letter", "\x1b[2Jy", {'y'}},
        key_case{"private_csi", "\x1b[?1;2cz", {'z'}},
        key_case{"focus_event", "\x1b[I\x1b[Oq", {'q'}},
        key_case{"alt_letter", "\x1bxa", {'a'}},
        key_case{"csi_broken_by_control", "\x1b[1\r", {13}},
        key_case{"unfinished_csi", "\x1b[1;5", {}},
        // More parameters than any key has: the sequence goes whole.
        key_case{"five_params", "\x1b[1;1;1;1;1~x", {'x'}},
        key_case{"nine_params", "\x1b[1;2;3;4;5;6;7;8;9Hy", {'y'}},
        key_case{"empty_params", "\x1b[;;;;;;;;5~v", {'v'}},
        // UTF-8 to the PC character set
        key_case{"utf8_latin", "\xc3\xa9\xc3\xbc", {0x82, 0x81}},
        key_case{"utf8_box", "\xe2\x95\x90", {0xCD}},
        key_case{"utf8_unknown_dropped", "\xe2\x82\xacx", {'x'}},
        key_case{"stray_continuation", "\x80y", {'y'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoder, EscWaitsFiftyMilliseconds) {
  keydecoder d;
  kd_init(&d, {}, 1);
  std::vector<int> out;
  kd_feed(&d, "\x1b", 1, 1000, &out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(kd_deadline(&d, 1000), KD_ESC_MS);
  kd_idle(&d, 1000 + KD_ESC_MS - 1, &out);
  EXPECT_TRUE(out.empty());
  kd_idle(&d, 1000 + KD_ESC_MS, &out);
  EXPECT_EQ(out, std::vector<int>{27});
  EXPECT_EQ(kd_deadline(&d, 2000), -1);
}

TEST(Decoder, SequenceSplitOverReadsStillDecodes) {
  keydecoder d;
  kd_init(&d, {}, 1);
  std::vector<int> out;
  kd_feed(&d, "\x1b[", 2, 0, &out);
  kd_feed(&d, "1;5", 3, 10, &out);
  kd_feed(&d, "H", 1, 20, &out);
  EXPECT_EQ(out, std::vector<int>{KEY_CTRL_HOME});
}

TEST(Decoder, LateBytesAfterAnEscAreNotPartOfIt) {
  keydecoder d;
  kd_init(&d, {}, 1);
  std::vector<int> out;
  kd_feed(&d, "\x1b", 1, 0, &out);
  kd_feed(&d, "1", 1, 200, &out);  // a second later: Esc, then the digit
  EXPECT_EQ(out, (std::vector<int>{27, '1'}));
}

TEST(Decoder, TerminalSequencesComeFirst) {
  // A terminal whose F1 sends ESC [ 1 1 ~ anyway, and an odd Home.
  std::vector<keyseq> term = {{"\x1b[11~", KEY_F1}, {"\x1b[1~", KEY_HOME}, {"\x1bOw", KEY_END}};
  EXPECT_EQ(decode("\x1b[11~\x1bOw\x1b[1~", term), (std::vector<int>{KEY_F1, KEY_END, KEY_HOME}));
}

// A sequence that never ends (a paste of junk, a line past every buffer)
// keeps only a few bytes waiting: past the limit it is dropped up to its
// final byte, and the keys after it decode.
TEST(Decoder, AnEndlessSequenceIsDroppedWhole) {
  for (std::string lead : {"\x1b[", "\x1b[?", "\x1bO"}) {
    SCOPED_TRACE(lead);
    keydecoder d;
    kd_init(&d, {}, 1);
    std::vector<int> out;
    std::string junk = lead + std::string(10000, '1');
    for (char c : junk) {
      kd_feed(&d, &c, 1, 0, &out);
      ASSERT_LE(d.pending.size(), 64u);
    }
    kd_feed(&d, "~q\x1b[A", 5, 10, &out);
    EXPECT_EQ(out, (std::vector<int>{'q', KEY_UP}));
  }
}

TEST(Decoder, AQuietPauseEndsTheDropping) {
  keydecoder d;
  kd_init(&d, {}, 1);
  std::vector<int> out;
  std::string junk = "\x1b[" + std::string(200, '2');
  kd_feed(&d, junk.data(), junk.size(), 0, &out);
  kd_feed(&d, "5", 1, 1000, &out);  // typed a second later: a key of its own
  EXPECT_EQ(out, std::vector<int>{'5'});
}

// A string that is never finished swallows only what comes without a
// pause: the delay counts from its last byte, and after it keys decode.
TEST(Decoder, AnUnfinishedStringEndsAfterAQuietPause) {
  keydecoder d;
  kd_init(&d, {}, 1);
  std::vector<int> out;
  kd_feed(&d, "\x1bP", 2, 0, &out);
  for (int64_t t = 10; t < 400; t += 10) kd_feed(&d, "qq", 2, t, &out);  // still coming
  EXPECT_TRUE(out.empty());
  kd_feed(&d, "\x03", 1, 390 + KD_ESC_MS, &out);
  kd_feed(&d, "\x1b[21~", 5, 500, &out);
  EXPECT_EQ(out, (std::vector<int>{3, KEY_F10}));
}

TEST(Decoder, NonUtf8BytesPassAsTheyAre) {
  keydecoder d;
  kd_init(&d, {}, 0);
  std::vector<int> out;
  kd_feed(&d, "\x82\xcd", 2, 0, &out);
  EXPECT_EQ(out, (std::vector<int>{0x82, 0xCD}));
}

}  // namespace

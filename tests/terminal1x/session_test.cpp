// Whole runs of the program against a scripted KQ-9: keys, the exit key,
// transfers started from the KQ-9's echo, Ctrl-C in a command file.
#include "rig.h"

#include <stdexcept>

namespace {

const std::string WAKE = KQ1X_V105 ? "\r" : " ";

// Sign-on steps, then the given ones.
void kq9(std::vector<pc_script_step> more) {
  std::vector<pc_script_step> s = {{WAKE, RIG_SIGNON}};
  if (KQ1X_V105) s.push_back({"SILENT\r", "SILENT\r\n>"});
  s.insert(s.end(), more.begin(), more.end());
  pc_double_script(1, s);
}

// What the PC sent after the sign-on.
std::string after_signon() {
  std::string s = pc_double_sent(1);
  return s.substr(KQ1X_V105 ? 8 : 1);
}

class kq1x_session : public kq1x_test {};

TEST_F(kq1x_session, keys_reach_kq9_extended_key_as_scan_code) {
  kq9({});
  // F1 is NUL then scan code 59 (';'); Ctrl-S, typed a little later,
  // goes out twice.
  rig_keys_script({{">", std::string("a\0;", 3), RIG_AFTER}, {"", "\x13\x04", 100}});
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_EQ(after_signon(), "a;\x13\x13");
}

TEST_F(kq1x_session, exit_key_ends_at_once) {
  kq9({});
  rig_keys_script({{">", std::string("b\0" "8c", 4), RIG_AFTER}});
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_EQ(after_signon(), "b");
  EXPECT_EQ(kqx.base, 0);
}

TEST_F(kq1x_session, received_bytes_shown_without_bit7) {
  kq9({{"x\r", "x\r\n\xC8\xC9\r\n>"}});
  rig_keys_script({{">", "x\r", RIG_AFTER}, {"HI", "\x04"}});
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_NE(rig.out.find(">x\r\nHI\r\n>"), std::string::npos);
}

TEST_F(kq1x_session, rh_binary_receive_writes_decoded_bytes) {
  std::string out = rig_file("RH.BIN", "old contents");
  kq9({{"RH 0,7FF\r", "RH 0,7FF\r\n0A1B\r\n2C\x04\r\n>"}});
  rig_keys_script({{">", "RH 0,7FF\r", RIG_AFTER},
                   {"Binary file or Hex file [H]:  ", "b\r"},
                   {"Binary file to write:  ", out + "\r"},
                   {"\r\n>", "\x04"}});
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_EQ(readfile(out), "\x0A\x1B\x2C");
  EXPECT_EQ(kqx.xfer_type[0], 'B');
  // The data is not shown; the prompt after it is.
  EXPECT_EQ(rig.out.find("0A1B"), std::string::npos);
}

TEST_F(kq1x_session, ri_hex_receive_keeps_characters) {
  std::string out = rig_file("RI.HEX", "");
  kq9({{"RI\r", "RI\r\n:0100000041BE\r\n\x04\r\n>"}});
  rig_keys_script(
      {{">", "RI\r", RIG_AFTER}, {"Hex file to write:  ", out + "\r"}, {"\r\n>", "\x04"}});
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_EQ(readfile(out), ":0100000041BE\r\n");
}

TEST_F(kq1x_session, p_binary_send_hex_encodes_then_ctrl_z) {
  std::string in = rig_file("P.BIN", std::string("\x00\x10\xFE", 3));
  kq9({{"P\r", "P\r\n"}, {"\x1A", "\r\n>"}});
  rig_keys_script({{">", "P\r", RIG_AFTER},
                   {"Binary file or Hex file [H]:  ", "B\r"},
                   {"Binary file to read:  ", in + "\r"},
                   {"\r\n>", "\x04"}});
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_EQ(after_signon(), "P\r0010FE\r\x1A");
}

TEST_F(kq1x_session, p_hex_send_text_rules) {
  std::string in = rig_file("P.HEX", std::string("S1\x01\r\nX\x1AY", 8));
  kq9({{"P\r", "P\r\n"}, {"\x1A", "\r\n>"}});
  rig_keys_script({{">", "P\r", RIG_AFTER},
                   {"Binary file or Hex file [H]:  ", "\r"},
                   {"Hex file to read:  ", in + "\r"},
                   {"\r\n>", "\x04"}});
  EXPECT_EQ(rig_run({"1"}), 0);
  // V1.05: every byte but NUL up to Ctrl-Z; V1.19: CR and printable
  // bytes to the end of the file.
  EXPECT_EQ(after_signon(), KQ1X_V105 ? std::string("P\rS1\x01\r\nX\x1A") : std::string("P\rS1\rXY\x1A"));
}

TEST_F(kq1x_session, empty_names_and_missing_file) {
  // Empty name to write: nothing sent. Missing file to read: Ctrl-Z.
  kq9({{"RI\r", "RI\r\n>"}, {"P\r", "P\r\n"}, {"\x1A", "\r\n>"}});
  rig_keys_script({{">", "RI\r", RIG_AFTER},
                   {"Hex file to write:  ", "\x1b"},
                   {"\r\n", "P\r"},
                   {"[H]:  ", "\r"},
                   {"Hex file to read:  ", "NOSUCH.HEX\r"},
                   {"Cannot open NOSUCH.HEX\r\n", ""},
                   {"\r\n>", "\x04"}});
  // The KQ-9 got an empty file for the one named: status 1.
  EXPECT_EQ(rig_run({"1"}), 1);
  EXPECT_EQ(after_signon(), "RI\rP\r\x1A");
}

TEST_F(kq1x_session, cannot_create_receive_file_aborts) {
  kq9({{"RI\r", "RI\r\n>"}, {"\x03", "\r\n>"}});
  rig_keys_script({{">", "RI\r", RIG_AFTER}, {"Hex file to write:  ", "/NO/SUCH/DIR/X\r"}, {"X\r\n>", "\x04"}});
  // The download is lost: the run ends with status 1.
  EXPECT_EQ(rig_run({"1"}), 1);
  EXPECT_NE(rig.out.find("Cannot open /NO/SUCH/DIR/X\r\n"), std::string::npos);
  // V1.05 gives the receive up with Ctrl-C, V1.19 without.
  EXPECT_EQ(after_signon(), KQ1X_V105 ? "RI\r\x03" : "RI\r");
}

TEST_F(kq1x_session, write_failure_ends_receive) {
  kq9({{"RI\r", "RI\r\nDATA\x04\r\n>"}});
  rig_keys_script({{">", "RI\r", RIG_AFTER}, {"Hex file to write:  ", "/dev/full\r"}, {"\r\n>", "\x04"}});
  EXPECT_EQ(rig_run({"1"}), 1);
  EXPECT_NE(rig.out.find("Error writing to file\r\n"), std::string::npos);
}

TEST_F(kq1x_session, command_file_answers_questions) {
  std::string data = rig_file("CF.BIN", std::string("\x7F\x80", 2));
  std::string back = rig_file("CFBACK.BIN", "");
  std::string cmds =
      rig_file("cmds.txt", "P\r\nB\r" + data + "\rRH 0,1\r\nB\r" + back + "\r");
  kq9({{"P\r", "P\r\n"}, {"\x1A", "\r\n>"}, {"RH 0,1\r", "RH 0,1\r\n7F80\r\n\x04\r\n>"}});
  EXPECT_EQ(rig_run({"1", cmds}), 0);
  EXPECT_EQ(readfile(back), std::string("\x7F\x80", 2));
}

TEST_F(kq1x_session, ctrl_c_in_command_file_sends_it_and_ends) {
  // A KQ-9 that answers every character of the file; Ctrl-C stops the
  // file and, as a command-line file is being sent, the program.
  std::string cmds = rig_file("long.txt", std::string(5000, 'L') + "\r\n");
  pc_double_peer(1, [got = std::string()](uint8_t c) mutable {
    got.push_back(char(c));
    if (got == WAKE) pc_double_send(1, RIG_SIGNON);
    if (got == "\rSILENT\r") pc_double_send(1, "SILENT\r\n>");
    if (c == 'L') pc_double_send(1, "busy\r\n");
  });
  rig_keys_script({{"busy", "\x03"}});
  EXPECT_EQ(rig_run({"1", cmds, "con"}), 0);
  std::string sent = after_signon();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), '\x03');
  EXPECT_LT(sent.size(), 5000u);
  EXPECT_EQ(kqx.base, 0);
}

TEST_F(kq1x_session, ended_console_input_ends_keyboard_loops) {
  // Standard input at its end and no terminal: every keyboard loop ends as
  // after Ctrl-D, and the items after it are still worked through.
  std::string a = rig_file("end.txt", "Q\r\n");
  struct {
    bool kq9;
    std::vector<std::string> words;
    int code;
    const char* last_sent;
  } cases[] = {
      {false, {"1"}, 1, ""},
      {true, {"1"}, 0, ""},
      {true, {"1", "con", a, "con"}, 0, "Q\r\n"},
      {false, {"1", a}, 1, "Q\r\n"},
  };
  for (auto& c : cases) {
    rig_start();
    if (c.kq9) kq9({});
    rig_keys_end();
    EXPECT_EQ(rig_run(c.words), c.code) << c.words.size();
    std::string sent = pc_double_sent(1);
    std::string want = c.last_sent;
    EXPECT_EQ(sent.substr(sent.size() - std::min(sent.size(), want.size())), want) << c.words.size();
    EXPECT_EQ(kqx.base, 0);
  }
}

TEST_F(kq1x_session, question_at_ended_console_gives_up) {
  // The typed RH is the last key; the type question then gives up as after
  // Ctrl-C, which goes to the KQ-9.
  kq9({{"RH\r", "RH\r\n>"}, {"\x03", "\r\n>"}});
  rig_keys_script({{">", "RH\r", RIG_AFTER}});
  rig_keys_end();
  EXPECT_EQ(rig_run({"1"}), 0);
  EXPECT_NE(rig.out.find("Binary file or Hex file [H]:  \r\n"), std::string::npos);
  EXPECT_EQ(after_signon(), "RH\r\x03");
}

TEST_F(kq1x_session, dsr_lost_during_session) {
  pc_double_peer(1, [got = std::string()](uint8_t c) mutable {
    got.push_back(char(c));
    if (got == WAKE) pc_double_send(1, RIG_SIGNON);
    if (got == "\rSILENT\r") pc_double_send(1, "SILENT\r\n>");
    if (c == 'x') pc_double_modem(1, 1, 0, 1, 0);
  });
  rig_keys_script({{">", "x", RIG_AFTER}});
  int code = rig_run({"1"});
  if (KQ1X_V105) {
    // The keyboard loop ends at the time-out; the code stays 3.
    EXPECT_EQ(code, 3);
    size_t at = rig.out.find("\r\nTimeout:  DSR is inactive\r\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(rig.out.find("Timeout", at + 10), std::string::npos);
  } else {
    EXPECT_EQ(code, 1);
    EXPECT_NE(rig.out.find("\aCommunication error:  DSR is inactive\r\n"), std::string::npos);
  }
  EXPECT_EQ(kqx.base, 0);
}

#if KQ1X_VERSION == 105
// The DSR and CTS time-outs of the keyboard loop have their calibrated
// length on the model's clock: a round stands for the reads and polls it
// counted (a read with the line off 50 us, an empty poll 500 us until the
// silence's 300 x factor), not for a millisecond's wait. DSR at factor 2:
// 600 rounds of a poll and a read, 3400 of a read alone (0.5 s); CTS: 600
// and 19400 (1.3 s); then the pause before closing, 1000 units (0.5 s).
TEST_F(kq1x_session, line_timeouts_of_the_loop_have_their_calibrated_length) {
  const struct {
    const char* f;
    int cts, dsr;         // the lines after the drop
    const char* message;
    int64_t counted_ms;   // the reads and polls to the time-out
    int64_t close_ms;     // finish's pause
  } cases[] = {
      {"-f2", 1, 0, "\r\nTimeout:  DSR is inactive\r\n", 500, 500},
      {"-f1", 1, 0, "\r\nTimeout:  DSR is inactive\r\n", 250, 250},
      {"-f4", 1, 0, "\r\nTimeout:  DSR is inactive\r\n", 1000, 1000},
      {"-f2", 0, 1, "\r\nTimeout:  CTS is inactive\r\n", 1300, 500},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.f) + (k.dsr ? " CTS" : " DSR"));
    rig_start();
    int64_t dropped = -1;
    pc_double_peer(1, [got = std::string(), &dropped, cts = k.cts, dsr = k.dsr](uint8_t c) mutable {
      got.push_back(char(c));
      if (got == WAKE) pc_double_send(1, RIG_SIGNON);
      if (got == "\rSILENT\r") pc_double_send(1, "SILENT\r\n>");
      if (c == 'x') {
        pc_double_modem(1, cts, dsr, 1, 0);
        dropped = rig.vt;
      }
    });
    rig_keys_script({{">", "x", RIG_AFTER}});
    EXPECT_EQ(rig_run({"1", k.f}), 3);
    EXPECT_NE(rig.out.find(k.message), std::string::npos);
    ASSERT_GE(dropped, 0);
    // The line drops during the loop's wait for news (up to KQ1X_NEWS_MS),
    // which a modem line's change does not cut short.
    int64_t took = rig.vt - dropped, want = k.counted_ms + k.close_ms;
    EXPECT_GE(took, want);
    EXPECT_LE(took, want + KQ1X_NEWS_MS + 10);
  }
}

// A question asked while DSR is off and its reads are being counted (the
// KQ-9 echoed a receive command and went) waits its rounds rather than
// spin: the model's clock moves while the answer is awaited.
int (*spin_getter)();
int64_t spin_vt;
int spin_calls;
int spin_get() {
  if (rig.vt != spin_vt) {
    spin_vt = rig.vt;
    spin_calls = 0;
  }
  if (++spin_calls > 10000) throw std::runtime_error("the console asked again and again with no time passing");
  return spin_getter();
}

TEST_F(kq1x_session, question_while_dsr_counts_does_not_spin) {
  std::string out = rig_file("Q.HEX", "");
  std::string got;   // out here: the double calls a copy of the peer each time
  pc_double_peer(1, [&got](uint8_t c) {
    got.push_back(char(c));
    if (got == WAKE) pc_double_send(1, RIG_SIGNON);
    if (got == "\rSILENT\r") pc_double_send(1, "SILENT\r\n>");
    if (got == "\rSILENT\rRI") {
      pc_double_send(1, "RI\r\n");
      pc_double_modem(1, 1, 0, 1, 0);
    }
  });
  rig_keys_script({{">", "RI", RIG_AFTER}, {"Hex file to write:  ", out + "\r", 100}});
  spin_getter = kqx.con_get;
  kqx.con_get = spin_get;
  EXPECT_EQ(rig_run({"1"}), 3);
  // The answer was typed (after its 100 ms) and taken.
  EXPECT_EQ(rig.step, rig.steps.size());
  EXPECT_TRUE(rig.queue.empty());
  EXPECT_NE(rig.out.find("Timeout:  DSR is inactive"), std::string::npos) << rig.out;
}
#endif

// The KQ-9 answers and goes away (DSR off) while its answer still waits in
// the receive ring: the answer reaches the screen, and a transfer it
// starts its file, before the program ends.
TEST_F(kq1x_session, what_came_before_dsr_went_is_kept) {
  const std::string hex = ":0100000041BE\r\n";
  const struct {
    std::string typed, answer;
  } cases[] = {
      {"x\r", "x\r\nHELLO THERE\r\n>"},
      {"RI\r", "RI\r\n" + hex + "\x04\r\n>"},
  };
  std::string got;   // out here: the double calls a copy of the peer each time
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    rig_start();
    got.clear();
    std::string out = rig_file("GONE.HEX", "");
    pc_double_peer(1, [&got, &k](uint8_t c) {
      got.push_back(char(c));
      if (got == WAKE) pc_double_send(1, RIG_SIGNON);
      if (got == "\rSILENT\r") pc_double_send(1, "SILENT\r\n>");
      if (got.size() >= k.typed.size() && got.compare(got.size() - k.typed.size(), k.typed.size(), k.typed) == 0) {
        pc_double_send(1, k.answer);   // unpaced: all of it is in the ring at once
        pc_double_modem(1, 1, 0, 1, 0);
      }
    });
    rig_keys_script({{">", k.typed, RIG_AFTER}, {"Hex file to write:  ", out + "\r"}});
    rig.deadline = rig.vt + 60000;
    EXPECT_EQ(rig_run({"1"}), KQ1X_V105 ? 3 : 1);
    if (k.typed == "x\r") {
      EXPECT_NE(rig.out.find(">x\r\nHELLO THERE\r\n>"), std::string::npos);
    } else {
      EXPECT_EQ(readfile(out), hex);
      // The prompt after the data is shown, after the question.
      EXPECT_GT(rig.out.rfind("\r\n>"), rig.out.find("Hex file to write:  "));
    }
    size_t end = rig.out.find(KQ1X_V105 ? "Timeout:  DSR is inactive" : "Communication error:  DSR is inactive");
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, rig.out.rfind(">")) << "the message comes after the answer";
  }
}

TEST_F(kq1x_session, unechoed_transfer_command_frees_the_keyboard) {
  // No programmer answers: the typed P (V1.05 ends a typed line with LF)
  // waits for an echo that never comes. After a short silence the keys act
  // again: E goes out and Ctrl-D ends the session.
  rig.deadline = rig.vt + 120000;
  rig_keys_script({{"Cannot access programmer", KQ1X_V105 ? "P\n" : "P\r", RIG_AFTER},
                   {"", "E\r\x04", 3000}});
  EXPECT_EQ(rig_run({"1"}), 1);
  std::string sent = pc_double_sent(1);
  EXPECT_EQ(sent.substr(1), KQ1X_V105 ? "P\nE\r" : "P\rE\r");
  EXPECT_LT(rig.vt, rig.deadline);
}

}  // namespace

namespace {

// SIGTERM (or SIGHUP) in the middle of a receive: the program ends in good
// order with status 128 + the signal, and the bytes that had arrived, also
// those still in the receive ring, are in the file.
int (*rig_getter)();
size_t ring_wants;
int signal_once_received() {
  int waiting = (kqx.put.load() - kqx.take.load()) & (KQ1X_RING - 1);
  if (kqx.outfile && ring_wants && size_t(waiting) >= ring_wants) {
    ring_wants = 0;
    kq1x_stop = SIGTERM;   // as the machine's handler notes it
  }
  return rig_getter();
}

TEST_F(kq1x_session, signal_in_a_receive_keeps_what_arrived) {
  for (bool binary : {false, true}) {
    rig_start();
    std::string out = rig_file(binary ? "SIG.BIN" : "SIG.HEX", "");
    std::string data = "0102030405060708090A0B0C0D0E0F10\r\n1112131415161718\r\n";   // no Ctrl-D
    std::string cmd = binary ? "RH" : "RI";
    kq9({{cmd + "\r", cmd + "\r\n" + data}});
    std::vector<rig_keys> keys = {{">", cmd + "\r", RIG_AFTER}};
    if (binary) keys.push_back({"Binary file or Hex file [H]:  ", "b\r"});
    keys.push_back({binary ? "Binary file to write:  " : "Hex file to write:  ", out + "\r"});
    rig_keys_script(keys);
    rig_getter = kqx.con_get;
    kqx.con_get = signal_once_received;
    ring_wants = data.size() - 4;   // most of it waits in the ring, not yet taken
    EXPECT_EQ(rig_run({"1"}), 128 + SIGTERM) << binary;
    EXPECT_EQ(ring_wants, 0u) << binary;   // the signal came
    std::string want = binary ? std::string("\1\2\3\4\5\6\7\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
                                            "\x11\x12\x13\x14\x15\x16\x17\x18", 24)
                              : data;
    EXPECT_EQ(readfile(out), want) << binary;
  }
}

}  // namespace

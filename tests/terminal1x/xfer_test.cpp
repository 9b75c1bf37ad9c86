// File transfer: line buffers, the recogniser, the answer input, the hex
// encoding and decoding, and receives and sends against the line double.
#include "rig.h"

#include <cstring>

namespace {

// Opens port 0 because several tests check which bytes a transfer sends down the line. The text
// under test does not arrive through the port: feed hands it straight to cmdmatch, so no scripted
// KQ-9 is needed. The base class closes the port again in TearDown.
class kq1x_xfer : public kq1x_test {
 protected:
  void SetUp() override {
    kq1x_test::SetUp();
    ASSERT_EQ(port_open(0), 0);
    set_divisor(12);
  }
  // Side 0 is the typed line and side 1 the KQ-9's output. A line end that starts a transfer runs
  // its questions inside this call, so the console script has to be set before feeding. The cast
  // keeps bytes above 0x7F from turning negative.
  void feed(const std::string& s, int side) {
    for (char c : s) cmdmatch(uint8_t(c), side);
  }
  // Searches all output since the last clear, so it stays true once the question has appeared.
  bool asked() { return rig.out.find("Binary file or Hex file [H]:  ") != std::string::npos; }
};

// The typed line's end and the KQ-9's line end of each variant.
const std::string TYPED_END = KQ1X_V105 ? "\n" : "\r";

TEST_F(kq1x_xfer, recogniser_table) {
  // Start 1 takes a command at the head of the line; start 0 first skips to a '>', so "xyz >RH"
  // ends in 6 while "RH 0,7FF" without a prompt stays at 0. Once a command has begun a later '>'
  // does not restart it: "RH>" from 1 ends in 5, like the other lines that match no command.
  struct {
    const char* line;
    int start;
    int end;  // 2 send, 4 receive, 6 receive with type question
  } cases[] = {
      {"RH 0,7FF", 1, 6},  {">RH 0,7FF", 0, 6}, {"> rh 0,7ff", 0, 6}, {"xyz >RH", 0, 6},
      {"R H", 1, 5},       {"RX", 1, 5},        {"P 10G", 1, 5},      {"P", 1, 2},
      {"V 0,FFFF", 1, 2},  {"RI", 1, 4},        {"RM 100", 1, 4},     {"RT", 1, 4},
      {"rt,,  1", 1, 4},   {"RH 0,7FF", 0, 0},  {"R", 1, 3},          {"PV", 1, 5},
      {">>  P 1", 0, 2},   {"", 1, 1},          {"RHH", 1, 5},        {"RI R", 1, 5},
      {"P,P", 1, 5},       {"RH>", 1, 5},
  };
  for (auto& c : cases) EXPECT_EQ(recognise(c.line, c.start), c.end) << c.line;
}

TEST_F(kq1x_xfer, line_buffers) {
  // On side 1 the CR is dropped, the backspace takes back 'b' and bit 7 is cleared from 'c', so
  // the LF completes "ac".
  EXPECT_EQ(lineadd('a', 1), 0);
  EXPECT_EQ(lineadd('\r', 1), 0);
  EXPECT_EQ(lineadd('b', 1), 0);
  EXPECT_EQ(lineadd('\b', 1), 0);
  EXPECT_EQ(lineadd('c' | 0x80, 1), 0);
  EXPECT_EQ(lineadd('\n', 1), 1);
  EXPECT_STREQ(kqx.linebuf[1].text, "ac");
  // The count restarts at 0 while the text stays readable, so a completed line must be used before
  // the next character is added.
  EXPECT_EQ(kqx.linebuf[1].count, 0);
  // The 512th character completes a line.
  for (int i = 0; i < 511; i++) ASSERT_EQ(lineadd('x', 1), 0);
  // After 511 characters 'y' lands at index 511 and ends the line without any line end; the
  // terminator then needs index 512.
  EXPECT_EQ(lineadd('y', 1), 1);
  EXPECT_EQ(std::strlen(kqx.linebuf[1].text), 512u);
  EXPECT_EQ(kqx.linebuf[1].text[511], 'y');
  // Typed side.
  if (KQ1X_V105) {
    EXPECT_EQ(lineadd('\r', 0), 0);
    EXPECT_EQ(lineadd('\n', 0), 1);
  } else {
    // CR, Ctrl-Z and Ctrl-C each end a typed line here and are not stored in it. LF, which ends
    // the line in V1.05, does nothing.
    for (int end : {13, 0x1A, 3}) {
      lineadd('P', 0);
      lineadd(1, 0);  // other control characters are left out
      EXPECT_EQ(lineadd(end, 0), 1);
      EXPECT_STREQ(kqx.linebuf[0].text, "P");
    }
    EXPECT_EQ(lineadd('\n', 0), 0);
  }
}

TEST_F(kq1x_xfer, echo_alone_starts_transfer_only_in_v105) {
  rig_keys_script({{"[H]:  ", "\x1b"}});  // Escape: empty answer, nothing more
  feed(">RH 0,7FF\r\n", 1);
  // V1.05 acts on a prompt and command in the echo alone. The other variant also needs the typed
  // line, which sets cmd_pending first.
  EXPECT_EQ(asked(), KQ1X_V105);
}

TEST_F(kq1x_xfer, typed_line_then_echo_starts_transfer) {
  rig_keys_script({{"[H]:  ", "\x1b"}});
  feed("RH 0,7FF" + TYPED_END, 0);
  // Typing only marks the command as pending; the question waits for the line end of the echo,
  // which also clears the mark.
  EXPECT_EQ(kqx.cmd_pending, 1);
  EXPECT_FALSE(asked());
  feed(">RH 0,7FF\r\n", 1);
  EXPECT_TRUE(asked());
  EXPECT_EQ(kqx.cmd_pending, 0);
  EXPECT_EQ(kqx.xfer_type[0], 0);
  // Bytes still under way have to reach the double first, or the empty result would prove nothing.
  pc_settle();
  EXPECT_EQ(pc_double_sent(1), "");  // an empty answer sends nothing
}

TEST_F(kq1x_xfer, typed_line_corrected_with_del_is_recognised) {
  // A Linux terminal's backspace is DEL; the KQ-9 echoes the corrected line.
  rig_keys_script({{"[H]:  ", "\x1b"}});
  feed("RX\x7fH" + TYPED_END, 0);
  EXPECT_STREQ(kqx.linebuf[0].text, "RH");
  EXPECT_EQ(kqx.cmd_pending, 1);
  // The echo rubs out on screen: the first \b removes X, the space is added, the second \b removes
  // the space, and H then gives ">RH".
  feed(">RX\b \bH\r\n", 1);
  EXPECT_TRUE(asked());
}

TEST_F(kq1x_xfer, type_answers) {
  struct {
    const char* keys;
    const char* sent;
  } cases[] = {{"\x03", "\x03"}, {"x\r", "\x03"}, {"\x1b", ""}};
  for (auto& c : cases) {
    // The type is kept as the default for the next question and Escape empties it, so each case
    // sets it again to start alike.
    kqx.xfer_type[0] = 'H';
    pc_double_take(1);
    rig.out.clear();
    rig_keys_script({{"[H]:  ", c.keys}});
    feed("P" + TYPED_END, 0);
    feed(">P\r\n", 1);
    pc_settle();
    EXPECT_EQ(pc_double_take(1), c.sent) << c.keys;
    EXPECT_EQ(rig.out.find("file to read"), std::string::npos) << c.keys;
  }
}

TEST_F(kq1x_xfer, ask_edits_and_keeps_defaults) {
  // Answers are stored and shown in upper case. Leading blanks are shown but not stored, and a
  // character past max is neither. Ctrl-C returns 3 and leaves the default alone, while Escape
  // returns 0, empties it and rubs out each character shown, so "xy" is followed by two "\b \b".
  struct {
    const char* def;
    const char* keys;
    int ret;
    const char* after;
    const char* shown;
  } cases[] = {
      {"", "   ab\r", 0, "AB", ":     AB\r\n"},
      {"OLD", "\r", 0, "OLD", " [OLD]:  \r\n"},
      {"OLD", "x\x03", 3, "OLD", " [OLD]:  X\r\n"},
      {"OLD", "xy\x1b", 0, "", " [OLD]:  XY\b \b\b \b\r\n"},
      {"", "ab\bc\x01\r", 0, "AC", ":  AB\b \bC\r\n"},
      {"", "abc\r", 0, "AB", ":  AB\r\n"},  // max 2
      {"", "abx\x7f\r", 0, "AB", ":  ABX\b \b\r\n"},  // DEL, a Linux terminal's backspace
  };
  for (auto& c : cases) {
    char def[KQ1X_NAME + 1];
    std::strcpy(def, c.def);
    // Clear before setting the script: the script notes the output's present length as its search
    // start, and a start beyond the shortened output would never match, not even for an empty
    // expect.
    rig.out.clear();
    rig_keys_script({{"", c.keys}});
    int max = std::string(c.keys) == "abc\r" ? 2 : KQ1X_NAME;
    EXPECT_EQ(ask(def, max), c.ret) << c.keys;
    EXPECT_STREQ(def, c.after) << c.keys;
    EXPECT_EQ(rig.out, c.shown) << c.keys;
  }
}

TEST_F(kq1x_xfer, ask_from_ended_file_gives_up) {
  std::string p = rig_file("ans.txt", "N");
  FILE* f = std::fopen(p.c_str(), "rb");
  // With both pointers set the answer is read from the file. It ends after "N" without a CR, which
  // counts as giving up: 3 is returned and the default survives.
  kqx.srcfile = kqx.argfile = f;
  char def[KQ1X_NAME + 1] = "KEEP";
  EXPECT_EQ(ask(def, KQ1X_NAME), 3);
  EXPECT_STREQ(def, "KEEP");
  EXPECT_EQ(rig.out, " [KEEP]:  N\r\n");
  kqx.srcfile = kqx.argfile = nullptr;
  std::fclose(f);
}

TEST_F(kq1x_xfer, hexnext_encodes) {
  struct {
    std::string bytes;
    std::string want;
  } cases[] = {
      {std::string("\x01\xAB\xFF", 3), "01ABFF\r"},
      {std::string(16, '\x5A'), "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A\r\r"},
      {std::string(17, '\x00'), std::string(32, '0') + "\r00\r"},
      {"", "\r"},
  };
  for (auto& c : cases) {
    FILE* f = std::fopen(rig_file("h.bin", c.bytes).c_str(), "rb");
    kqx.srcfile = f;
    // Both fields carry the position within a line and the digit still owed from one call to the
    // next, so each file starts from zero.
    kqx.hex_count = kqx.hex_due = 0;
    std::string got;
    // The longest expected result is 36 characters; the limit of 100 stops an encoder that never
    // reports the end.
    for (int ch, n = 0; (ch = hexnext()) != -1 && n < 100; n++) got.push_back(char(ch));
    EXPECT_EQ(got, c.want);
    kqx.srcfile = nullptr;
    std::fclose(f);
  }
}

TEST_F(kq1x_xfer, hexpair_decodes) {
  std::string p = rig_file("pair.bin", "");
  struct {
    std::string in;
    std::string bytes;
    bool error;
  } cases[] = {
      {"0A1B\r\n2C", "\x0A\x1B\x2C", false},
      {"0g12", "\x12", true},
      {"0G12", "\x12", true},
      {"ab", "", false},  // lower case is no digit
      {"\r\n\r\n", "", false},
  };
  for (auto& c : cases) {
    kqx.outfile = std::fopen(p.c_str(), "wb");
    // The first digit of a pair waits here between calls. In "0g12" the g spoils the pair begun by
    // 0, which is dropped with a message, and 12 still decodes. Outside a pair a non-digit is
    // skipped silently, as with "ab" or the line ends.
    kqx.hex_pending = 0;
    rig.out.clear();
    for (char ch : c.in) EXPECT_EQ(hexpair(ch), 0);
    std::fclose(kqx.outfile);
    kqx.outfile = nullptr;
    EXPECT_EQ(readfile(p), c.bytes) << c.in;
    EXPECT_EQ(rig.out, c.error ? "Hex transfer error\r\n" : "") << c.in;
  }
}

TEST_F(kq1x_xfer, dos_names_match_any_case) {
  std::string p = rig_file("MiXed.Bin", "1");
  // The folders are put in upper case too, so each part of the path has to be matched, not just
  // the file name. A name with no match comes back as given.
  std::string up = p;
  for (char& c : up) c = char(std::toupper(uint8_t(c)));
  EXPECT_EQ(dos_path(up.c_str()), p);
  std::string dir = p.substr(0, p.rfind('/') + 1);
  EXPECT_EQ(dos_path((dir + "NEWFILE.BIN").c_str()), dir + "NEWFILE.BIN");
}

}  // namespace

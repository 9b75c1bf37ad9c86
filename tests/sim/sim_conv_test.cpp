// The simulator's records and its KQ 2.05a conversation, in-process.
#include <gtest/gtest.h>
#include <string>

#include "sim/sim.h"
#include "tests/sim/conv_fixture.h"

namespace {

struct Conv : ConvOf<SIM_CONV_205> {
  // The attention NUL and then a blank. The length must be given, since a plain C string would end
  // at the NUL.
  static std::string wake() { return type(std::string("\0 ", 2)); }
};

// The three bytes abc show each checksum. Intel: 03+61+62+63 is 129 hex, and the negative of 29 is
// D7. Motorola: 06+61+62+63 is 12C, and the complement of 2C is D3. In the T form the digits are
// added one by one: the address and count give 03, the data 6+1+6+2+6+3 = 24, or 18 hex.
TEST(SimRecords, KnownRecordsOfEachForm) {
  mem_reset(0x10000);
  for (int i = 0; i < 3; i++) mem_put(uint32_t(i), uint8_t("abc"[i]));
  std::string err;
  EXPECT_EQ(down_text('I', 0, 2, &err), ":03000000616263D7\r\n:00000001FF\r\n\x04");
  EXPECT_EQ(down_text('M', 0, 2, &err), "S0030000FC\r\nS1060000616263D3\r\nS9030000FC\r\n\x04");
  EXPECT_EQ(down_text('T', 0, 2, &err), "/0000030361626318\r\n/00000000\r\n\x04");
  EXPECT_EQ(down_text('H', 0, 2, &err), "616263\r\n\x04");
  mem_reset(0x20000);
  // A T record has four address digits, so 10000 hex cannot be written. The failure shows as an
  // empty text with err filled in.
  EXPECT_EQ(down_text('T', 0, 0x10000, &err), "");
  EXPECT_FALSE(err.empty());
}

TEST(SimRecords, EachFormReadsBackWhatWasWritten) {
  for (char form : {'I', 'M', 'T', 'H'}) {
    uint32_t size = form == 'T' ? 0x10000 : 0x20000;
    mem_reset(size);
    // The T range ends at the last address four digits can hold. The other forms get 51 bytes that
    // cross 64 KiB, so their records must carry the higher address too. Neither FFF3 nor 10025
    // lies on a 16-byte boundary.
    uint32_t from = form == 'T' ? 0xFF00 : 0xFFF3, to = form == 'T' ? 0xFFFF : 0x10025;
    for (uint32_t a = from; a <= to; a++) mem_put(a, uint8_t(a * 7 + 3));
    std::string err, text = down_text(form, from, to, &err);
    ASSERT_FALSE(text.empty()) << form;
    std::vector<uint8_t> want(simmem.bytes);
    mem_reset(size);
    sim_upload u;
    u.next = from;  // plain hex lines carry no address
    std::string line;
    for (char c : text) {
      // CR and LF each end a line here, so the reader also gets an empty line for every CR LF.
      // These must not count as bad.
      if (c == '\r' || c == '\n' || c == 0x04) {
        up_line(&u, line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
    EXPECT_EQ(u.bad, 0u) << form;
    EXPECT_EQ(u.bytes, to - from + 1) << form;
    EXPECT_EQ(u.lo, from) << form;
    EXPECT_EQ(u.hi, to) << form;
    // The whole memory is compared, so a byte stored outside the range fails the test as well.
    EXPECT_TRUE(simmem.bytes == want) << form;
  }
}

TEST(SimRecords, BadChecksumsAndStrayLinesAreCounted) {
  mem_reset(0x100);
  sim_upload u;
  for (const char* l : {":03000000616263D8", "S1060000616263D4", "/0000030361626319",
                        "/0000040361626318", "hello", "0A1", ":0300"})
    up_line(&u, l);
  // All seven lines count, including 0A1, although its first pair is stored. The first three have
  // a data checksum one too high. The fourth has a count of 04 under a header checksum made for
  // 03.
  EXPECT_EQ(u.bad, 7u);
  EXPECT_EQ(u.bytes, 1u);  // the lone last digit of 0A1 is dropped
  EXPECT_EQ(simmem.bytes[0], 0x0A);
  up_line(&u, ":00000001FF");
  // The checksum is right (01+20+11 is 32 hex, its negative CE), so only the end record before it
  // keeps this byte out.
  up_line(&u, ":0100200011CE");
  EXPECT_TRUE(u.ended);
  EXPECT_EQ(simmem.bytes[0x20], 0xFF);  // nothing after the end record
  // A new upload is needed, because the first one has ended and takes no more records.
  sim_upload v;
  up_line(&v, ":020000021000EC");  // segment 0x1000: outside a 256-byte memory
  up_line(&v, ":01000000AA55");
  EXPECT_EQ(v.outside, 1u);
}

// A file whose line feeds were dropped on the way arrives as one line.
TEST(SimRecords, RecordsRunTogetherOnOneLineAreEachRead) {
  // H is left out: its lines are bare digits, with no mark to show where a record begins.
  for (char form : {'I', 'M', 'T'}) {
    mem_reset(0x10000);
    for (uint32_t a = 0x1F0; a < 0x260; a++) mem_put(a, uint8_t(a * 5 + 1));
    std::string err, text = down_text(form, 0x1F0, 0x25F, &err), line;
    for (char c : text)
      if (c != '\r' && c != '\n' && c != 0x04) line.push_back(c);
    std::vector<uint8_t> want(simmem.bytes);
    mem_reset(0x10000);
    sim_upload u;
    up_line(&u, line);
    EXPECT_EQ(u.bad, 0u) << form;
    EXPECT_EQ(u.bytes, 0x70u) << form;
    EXPECT_EQ(u.lo, 0x1F0u) << form;
    EXPECT_EQ(u.hi, 0x25Fu) << form;
    EXPECT_TRUE(u.ended) << form;
    EXPECT_TRUE(simmem.bytes == want) << form;
  }
  // The counts expected after one line. Address and end records count in records but add no bytes,
  // so the first case has 3 bytes in 2 records.
  struct line_case {
    const char* line;
    uint32_t bytes, records, bad;
  };
  const line_case cases[] = {
      {":020000040000FA:03000000616263D7", 3, 2, 0},  // extended address first
      {":03000000616263D7:03000300646566CB", 6, 2, 0},
      {"S1060000616263D3S1060003646566C7", 6, 2, 0},
      {"/0000030361626318/0003030664656621", 6, 2, 0},
      {"S1060000616263D3:03000300646566CB", 6, 2, 0},  // forms may mix
      {":03000000616263D7:0300030064656", 3, 1, 1},    // cut short
      {":03000000616263D7:03000300646566FF", 3, 1, 1},  // second checksum wrong
      {":03000000616263D7xyz", 3, 1, 1},                // junk after a record
      {":03000000616263D7 :03000300646566CB", 3, 1, 1},  // a space is junk too
      {":03000000616263D7:00000001FFjunk", 3, 2, 0},   // nothing read after the end
  };
  for (const line_case& c : cases) {
    mem_reset(0x100);
    sim_upload u;
    up_line(&u, c.line);
    EXPECT_EQ(u.bad, c.bad) << c.line;
    EXPECT_EQ(u.bytes, c.bytes) << c.line;
    EXPECT_EQ(u.records, c.records) << c.line;
    EXPECT_EQ(simmem.bytes[0], 'a') << c.line;
    // The second record holds def for address 3. When it is cut short or its checksum is wrong
    // nothing of it is stored, and the byte stays FF as after the reset.
    EXPECT_EQ(simmem.bytes[3], c.bytes == 6 ? 'd' : 0xFF) << c.line;
  }
}

TEST_F(Conv, WakeUpSignOnAndEcho) {
  // After a reset any character wakes the programmer, and it is used up by that: no x is echoed.
  EXPECT_EQ(type("x"), "\r\nKQ-9 Universal Programmer (simulator)  V1.0\r\nType H for help.\r\n>");
  // The backspace rubs out the l, so the command is heLP, which also shows that case does not
  // matter. The echo of the backspace is backspace, blank, backspace.
  std::string s = type("hel\bLP\r");
  EXPECT_EQ(s.substr(0, 10), "hel\b \bLP\r\n");
  EXPECT_NE(s.find("RH [from[,to]]"), std::string::npos);
  EXPECT_EQ(s.back(), '>');
  EXPECT_EQ(type("zz\r"), "zz\r\nUnknown command.  Type H for help.\r\n>");
  // A new attention pulse starts over.
  EXPECT_EQ(type(std::string("\0", 1)), "");
  EXPECT_NE(type(" ").find("KQ-9"), std::string::npos);
}

TEST_F(Conv, BellOptionRingsInTheSignOn) {
  // The option must be set after SetUp, which puts all options back to their defaults, and before
  // the wake-up that prints the sign-on.
  sim.bell = true;
  std::string s = wake();
  EXPECT_NE(s.find("V1.0\a\r\n"), std::string::npos);
}

TEST_F(Conv, CommandFileHandshake) {
  wake();
  EXPECT_EQ(type("\x05"), "\x1bs");
  // The ENQ after a command line is answered after its output.
  EXPECT_EQ(type("C\r\x05"), "C\r\nChecksum 0000, no data.\r\n>\x1bs");
  // A quit is its own answer: the ENQ after it gets none.
  EXPECT_EQ(type("Q\r\x05"), "Q\r\n\x1bq>");
  // Only the one ENQ right after the quit goes unanswered; the next gets its answer again.
  EXPECT_EQ(type("\x05"), "\x1bs");
}

TEST_F(Conv, UploadThenDownloadEveryForm) {
  wake();
  // The answer to a transfer command is ESC and a letter for the command, p here. For the
  // downloads below it comes just before the data.
  EXPECT_EQ(type("P\r"), "P\r\n\x1bp");
  EXPECT_EQ(type("\x05"), "\x1bs");  // the upload starts on it in a command file
  EXPECT_EQ(type("00112233445566778899AABBCCDDEEFF\r\n0102\r\n\x1a"),
            "\r\n18 bytes loaded, 0000-0011.\r\n>");
  // Without a range the download covers what was loaded, 0000 to 0011: a full line of 16 bytes and
  // one of 2.
  std::string rh = type("RH\r");
  EXPECT_EQ(rh, "RH\r\n\x1bh00112233445566778899AABBCCDDEEFF\r\n0102\r\n\x04\r\n>");
  // With only a start given, the end is the last loaded address, 0011, so two bytes come.
  EXPECT_EQ(type("RI 10\r"), "RI 10\r\n\x1bi:020010000102EB\r\n:00000001FF\r\n\x04\r\n>");
  EXPECT_EQ(type("RM 10,10\r").substr(0, 12), "RM 10,10\r\n\x1bm");
  // One byte, 02, at 0011. The digits 0+0+1+1+0+1 give the header checksum 03, and 0+2 gives the
  // data checksum 02.
  EXPECT_EQ(type("RT 11\r"), "RT 11\r\n\x1bt/001101030202\r\n/00000000\r\n\x04\r\n>");
  EXPECT_EQ(type("RH 5,3\r"), "RH 5,3\r\nBad address range.\r\n>");
  EXPECT_EQ(type("V 100\r"), "V 100\r\n\x1bv");
  EXPECT_EQ(type("AB\r\x03"), "\r\nUpload aborted, 1 byte loaded, 0100-0100.\r\n>");
  // Ctrl-C ends the upload but does not take back what was already stored.
  EXPECT_EQ(simmem.bytes[0x100], 0xAB);
}

// A terminal may send CR, LF or CR LF for Enter: each ends one line, and the
// line end is echoed as CR LF.
TEST_F(Conv, CrLfAndCrLfEachEndOneLine) {
  // With CR LF the LF must vanish in each state: it may not run an empty command, add a line to
  // the upload, or use up the quit's claim on the ENQ that follows.
  for (std::string end : {"\r", "\n", "\r\n"}) {
    wake();
    EXPECT_EQ(type("zz" + end), "zz\r\nUnknown command.  Type H for help.\r\n>") << end.size();
    EXPECT_EQ(type("P" + end), "P\r\n\x1bp") << end.size();
    EXPECT_EQ(type("0102" + end + "\x1a"), "\r\n2 bytes loaded, 0000-0001.\r\n>") << end.size();
    EXPECT_EQ(type("Q" + end + "\x05"), "Q\r\n\x1bq>") << end.size();   // the ENQ after Q: no answer
  }
  wake();
  EXPECT_EQ(type("\n\r"), "\r\n>\r\n>");   // LF CR is two line ends
}

TEST_F(Conv, UploadAndChecksumReports) {
  // Only the end of the output is compared, as the echo comes before it. The last case splits its
  // string because the C is a hex digit and would otherwise join the escape before it.
  struct Case {
    const char* typed;
    const char* answer;
  } cases[] = {
      {"P\r:0300\r\x1a", "\r\nNo data loaded, 1 bad record.\r\n>"},
      {"P\r:0300\r:0300\r\x1a", "\r\nNo data loaded, 2 bad records.\r\n>"},
      {"P\r\x03", "\r\nUpload aborted.\r\n>"},
      {"P\r0102\r:0300\r\x03", "\r\nUpload aborted, 2 bytes loaded, 0000-0001, 1 bad record.\r\n>"},
      {"P FFFF\r0102\r\x1a", "\r\n1 byte loaded, FFFF-FFFF, 1 byte outside the memory.\r\n>"},
      {"E\rC\r", "Checksum 0000, no data.\r\n>"},
      {"P\r0102\r\x1a" "C\r", "Checksum 0003 over 0000-0001.\r\n>"},
  };
  for (const Case& k : cases) {
    // Each case starts from a reset conversation, so no upload or count carries over from the one
    // before.
    SetUp();
    wake();
    std::string out = type(k.typed);
    std::string want = k.answer;
    // Without this check a short output would make the start position below wrap round, and substr
    // would throw.
    ASSERT_GE(out.size(), want.size()) << k.typed;
    EXPECT_EQ(out.substr(out.size() - want.size()), want) << k.typed;
  }
}

TEST_F(Conv, CtrlCDropsTheRestOfADownload) {
  wake();
  type("P\r");
  type(std::string(64, 'A') + "\r\x1a");
  // A command file's RH: the answer to its ENQ waits behind the download.
  for (unsigned char c : std::string("RH\r\x05")) SIM_CONV_205.byte(c);
  // The download is thrown away, but the answer to the ENQ queued behind it is kept and comes out
  // ahead of the abort message.
  EXPECT_EQ(type("\x03"), "\x1bs\r\nDownload aborted.\r\n>");
  EXPECT_EQ(sim_take_output(), "");
}

// The result is 0 for options to run with, -1 for a mistake and 1 for help. The rows show that a
// link, a device and a network port exclude each other, and that an unplug time is refused with a
// link and must be a number above zero.
TEST(SimOptions, Table) {
  struct row {
    std::vector<const char*> args;
    int result;
  };
  const row rows[] = {
      {{"link"}, 0},
      {{"--device", "/dev/ttyUSB0"}, 0},
      {{"--log=/tmp/x", "--bell", "--silent", "--ignore-xoff", "link"}, 0},
      {{"--baud", "9600", "--size", "0x800", "link"}, 0},
      {{}, -1},
      {{"a", "b"}, -1},
      {{"link", "--device", "/dev/ttyS0"}, -1},
      {{"--baud", "0", "link"}, -1},
      {{"--size", "0x200000", "link"}, -1},
      {{"--what", "link"}, -1},
      {{"--log"}, -1},
      {{"--help"}, 1},
      {{"--listen", "7000"}, 0},
      {{"--rfc2217", "0.0.0.0:7000", "--unplug-after", "1.5"}, 0},
      {{"--listen", "7000", "link"}, -1},
      {{"--rfc2217", "7000", "--device", "/dev/ttyS0"}, -1},
      {{"--unplug-after", "1", "link"}, -1},
      {{"--rfc2217", "7000", "--unplug-after", "0"}, -1},
      {{"--rfc2217", "7000", "--unplug-after", "soon"}, -1},
  };
  for (const row& r : rows) {
    std::vector<char*> argv{const_cast<char*>("kq9sim")};
    for (const char* a : r.args) argv.push_back(const_cast<char*>(a));
    // Fresh options for every row, so that a link or port set by one cannot make the next look
    // like a conflict.
    sim_opts o;
    std::string err;
    EXPECT_EQ(sim_parse(int(argv.size()), argv.data(), &o, &err), r.result)
        << (r.args.empty() ? "(none)" : r.args[0]) << " " << err;
  }
  sim_opts o;
  std::string err;
  char* argv[] = {const_cast<char*>("kq9sim"), const_cast<char*>("--size=2048"),
                  const_cast<char*>("--bell"), const_cast<char*>("L")};
  // Here the values are checked, not only the result. The size is given in decimal, where the
  // table has the same number as 0x800, and the conversation is the default one, as no option
  // names it.
  ASSERT_EQ(sim_parse(4, argv, &o, &err), 0);
  EXPECT_EQ(o.size, 2048u);
  EXPECT_TRUE(o.bell);
  EXPECT_EQ(o.link, "L");
  EXPECT_EQ(o.conv, &SIM_CONV_205);
}

}  // namespace

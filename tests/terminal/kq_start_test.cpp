// Start-up: the command line and KQ9, the refusals, the opening and wake-up.
#include <gtest/gtest.h>

#include <string>

#include "kq_rig.h"
#include "pc/double.h"
#include "pc/pc.h"
#include "terminal/kq.h"
#include "winkit/headless.h"

namespace {

// Runs KQ from its words to its exit status and compares standard error, the screen and the bytes
// sent. Words from KQ9 are taken before those of the command line, then come the checks on port,
// interrupt and baud rate, and only then the opening, the attention pulse and the wake-up space. A
// script plays the programmer's answers. The last tests skip the run and call optnum and take_word
// directly, after kq_reset where the kq fields matter.
const std::string USAGE =
    "KQ-9 Communication program, V2.05a\n\nUseage:\n"
    "   KQ n [-ixx] [-byyyy] [-q] [-v] [file...]\n"
    "where:\n"
    "   n      is the COM port number (i.e. 1 for COM1:) or\n"
    "   n      is the port number in hex (i.e. 3f8)\n"
    "   xx     is the interrupt number in decimal (0..15)\n"
    "   yyyy   is the baud rate (300 .. 38400)\n"
    "   -q     quit if an error is encountered\n"
    "   -s     silent:  no video output\n"
    "   -v     use BIOS video services\n"
    "   file   will be sent to the programmer instead of keyboard input\n"
    "\nExample for COM1:\n   KQ 1\n";

const std::string SIGNON = "KQ-9 V3.1\r\n>";

struct Start : ::testing::Test {
  void SetUp() override { rig_begin(); }
};

// Refusals before the port is opened: message on standard error, status 1.
TEST_F(Start, Refusals) {
  // A null kq9 means no KQ9 words; when there are some, the joined command line is echoed first.
  // The rate 1000 fails because it does not divide 38400, and 70000 is reported as 4464 because it
  // wraps at 65536. With -s the baud refusal is still printed, as it carries no usage text. In the
  // last case 3 from KQ9 is the port, so 1 becomes a file, and the unrecognized options are
  // reported without stopping KQ.
  struct Case {
    std::vector<std::string> words;
    const char* kq9;
    std::string err;
  } cases[] = {
      {{}, nullptr, USAGE},
      // -s silences a refusal that ends in the usage text.
      {{"-s"}, nullptr, ""},
      {{"3f8"}, nullptr, "You have selected a port, but no interrupt.\n\n" + USAGE},
      {{"-b9600"}, nullptr, "You have not selected a port.\n\n" + USAGE},
      {{"-b9600", "-s", "3"}, nullptr, ""},
      {{"-s", "1", "-b1000"}, nullptr, "1000 is not a valid baud rate.\n\n"},
      {{"1", "-i16"}, nullptr, "You have selected an invalid interrupt.\n\n" + USAGE},
      {{"1", "-b1000"}, nullptr, "1000 is not a valid baud rate.\n\n"},
      {{"1", "-b250"}, nullptr, "250 is not a valid baud rate.\n\n"},
      {{"1", "-b70000"}, nullptr, "4464 is not a valid baud rate.\n\n"},
      {{"3", "-b9600"}, nullptr, "There is no port at 3\n\n" + USAGE},
      {{"abc", "1", "-i4", "-b9600"}, nullptr, "There is no port at abc\n\n" + USAGE},
      {{"1", "-r7", "-b9600"}, nullptr, "ASYOPEN=-5\n\n" + USAGE},
      {{"1", "-t16385", "-b9600"}, nullptr, "ASYOPEN=-5\n\n" + USAGE},
      {{"-b9600"}, "3", "KQ 3 -b9600\nThere is no port at 3\n\n" + USAGE},
      {{"1", "-b9600", "-x", "/Z5"}, "3", "KQ 3 1 -b9600 -xNot recognized:  -x.\n /Z5Not recognized:  /Z5.\nThere is no port at 3\n\n" + USAGE},
  };
  for (const Case& k : cases) {
    SetUp();
    rig_result r = rig_run(k.words, k.kq9);
    // The joined words serve only to name the failing case.
    std::string line;
    for (auto& w : k.words) line += " " + w;
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.err, k.err) << line;
    EXPECT_EQ(rig_sent(), "") << line;   // the port was never touched
  }
}

// The port word in KQ9 does not count as a word here: the first run stops at the refusal. With
// words on the command line the same message is printed, but KQ goes on and reaches the baud
// check.
TEST_F(Start, PcJuniorRefusedOnlyWithoutWords) {
  hl_machine(0xFD);
  rig_result r = rig_run({}, "1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Sorry, you cannot run KQ.EXE on the PC-Junior.\n");
  SetUp();
  hl_machine(0xFD);
  r = rig_run({"1", "-b1000"});
  EXPECT_EQ(r.err, "Sorry, you cannot run KQ.EXE on the PC-Junior.\n1000 is not a valid baud rate.\n\n");
}

TEST_F(Start, LinesThatNeedConfirmation) {
  struct Case {
    std::string line;
    std::string answer;
    bool asks;
    bool goes_on;
  } cases[] = {
      {"-i9", "n\r", true, false},  {"-i9", "\r", true, false},  {"-i0", "\x1b", true, false},
      {"-i13", "yes\r", true, true}, {"-i2", "Y\r", true, true}, {"-i5", "", false, true},
      {"-i15", "", false, true},  {"-i14", "yx\x7f\x7f\x7fn\r", true, false},
      {"-i1", "", true, false},   // no answer at all
      {"-i6", "\x1c", true, false},   // Ctrl-\ stands for Ctrl-Break
  };
  for (const Case& k : cases) {
    SetUp();
    pc_con_feed(k.answer);
    // An answer that goes on reaches the baud check, which stops KQ here.
    rig_result r = rig_run({"2", k.line, "-b1000"});
    std::string ask = "You have selected interrupt " + k.line.substr(2) + ".\nAre you sure you want to use it?  ";
    EXPECT_EQ(r.status, 1) << k.line << k.answer;
    EXPECT_EQ(r.err.find(ask) != std::string::npos, k.asks) << k.line << r.err;
    EXPECT_EQ(r.err.find("1000 is not a valid") != std::string::npos, k.goes_on) << k.line << r.err;
    EXPECT_EQ(hl_row(0).find_first_not_of(' '), std::string::npos) << "the screen stays untouched";
    // The final CR of the answer is dropped and CR LF expected in its place, so yes is echoed as
    // yes plus a line end.
    if (k.goes_on && k.asks) {
      // The typed answer is echoed on standard error.
      std::string echo = ask + k.answer.substr(0, k.answer.size() - 1) + "\r\n";
      EXPECT_NE(r.err.find(echo), std::string::npos) << r.err;
    }
  }
}

// KQ does not echo keys itself: the V after the prompt on row 1 comes from the script's reply, and
// a local echo would show it twice.
TEST_F(Start, KeyboardSessionShowsSignOnAndEndsOnEscQ) {
  rig_script({{" ", SIGNON}, {"V\r", "V\r\nKQ-9 V3.1\r\n>"}, {"Q\r", "Q\r\n\x1bq"}});
  hl_type("V\rQ\r");
  rig_result r = rig_run({"1", "-b9600"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(rig_left(), 0u);
  // Attention pulse (a NUL), then one space, then the typed keys.
  EXPECT_EQ(rig_sent(), std::string("\0 V\rQ\r", 6));
  EXPECT_EQ(rig_row(0), "KQ-9 V3.1");
  EXPECT_EQ(rig_row(1), ">V");
  EXPECT_EQ(rig_row(2), "KQ-9 V3.1");
  EXPECT_EQ(rig_row(3), ">Q");
  EXPECT_EQ(rig_row(4), "");
}

// Every divisor of 38400 from 300 up is a baud rate: the port opens and the
// wake-up goes out.
TEST_F(Start, AcceptedBaudRates) {
  for (const char* b : {"-b300", "-b320", "-b1600", "-b2400", "-b38400"}) {
    SetUp();
    rig_script({{" ", ">\x1bq"}});
    rig_result r = rig_run({"1", b});
    EXPECT_EQ(r.status, 0) << b << r.err;
    EXPECT_EQ(r.err, "") << b;
    EXPECT_EQ(rig_sent(), std::string("\0 ", 2)) << b;
    // optnum returns a signed 16-bit value, so 38400 comes back as -27136 and the cast restores
    // it.
    EXPECT_EQ(kq.baud, (uint16_t)optnum(b + 2)) << b;
  }
}

// KQ 1 abc: COM1, command file abc. KQ abc 1: port 0xABC, command file 1.
TEST_F(Start, FirstHexWordIsThePortTheRestAreFiles) {
  rig_dir();
  // The file's CR LF goes out as CR alone, and a 0x05 byte follows the text, as the expected bytes
  // below show.
  writefile("abc", "X\r\n");
  rig_script({{" ", "KQ-9\r\n>"}, {"X\r\x05", "X\r\n>\x1bs"}});
  rig_result r = rig_run({"1", "-b9600", "abc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rig_sent(), std::string("\0 X\r\x05", 5));
  SetUp();
  // The address needs -i4, since a port given by address without an interrupt is refused earlier
  // with another message.
  r = rig_run({"abc", "1", "-i4", "-b9600"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "There is no port at abc\n\n" + USAGE);
  EXPECT_EQ(kq.port, 0xABC);
  EXPECT_EQ(kq.nfiles, 1);   // the word 1 (the run's words are gone by now)
}

TEST_F(Start, PortByAddressWithLine) {
  rig_script({{" ", ">\x1bq"}});
  rig_result r = rig_run({"3f8", "-i4", "-b9600"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rig_sent(), std::string("\0 ", 2));
}

// The comma separates words just as a space does, and the echo joins them with spaces. The later
// -b19200 replaces the rate from KQ9.
TEST_F(Start, Kq9WordsComeFirstAndAreOverridden) {
  rig_script({{" ", SIGNON + "\x1bq"}});
  rig_result r = rig_run({"-b19200"}, "1,-b9600");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "KQ 1 -b9600 -b19200\n");
  EXPECT_EQ(kq.baud, 19200);
}

TEST_F(Start, TooManyWordsAreReportedAndIgnored) {
  std::string kq9 = "-b9600";
  // With -b9600 this makes 25 words, of which the first 21 are kept, so -d words 21 to 24 are
  // reported.
  for (int i = 1; i < 25; i++) kq9 += " -d" + std::string(60, '0') + std::to_string(i);
  std::vector<std::string> files;
  // The letter g is no hex digit, so none of these names can be taken for a port. Of the 22 names,
  // g0 to g19 fill the list of 20.
  for (int i = 0; i < 22; i++) files.push_back("g" + std::to_string(i));
  rig_script({});
  rig_result r = rig_run(files, kq9.c_str());
  // No port word: KQ stops there; the lists held.
  // A long value (here 1.5 kB) is split whole.
  for (int i = 21; i < 25; i++)
    EXPECT_NE(r.err.find("KQ9 has too many words, ignored:  -d" + std::string(60, '0') + std::to_string(i) + ".\n"),
              std::string::npos)
        << i;
  EXPECT_EQ(r.err.find("0020."), std::string::npos);
  EXPECT_NE(r.err.find("Too many files, ignored:  g21.\n"), std::string::npos);
  EXPECT_NE(r.err.find("Too many files, ignored:  g20.\n"), std::string::npos);
  EXPECT_EQ(r.err.find("ignored:  g19."), std::string::npos);
  EXPECT_NE(r.err.find("You have not selected a port."), std::string::npos);
  EXPECT_EQ(kq.nfiles, 20);
  EXPECT_EQ(r.status, 1);
}

// The word con makes KQ wait for a prompt, which never comes from the empty script.
TEST_F(Start, SilentProgrammerCannotBeAccessed) {
  rig_script({});
  int64_t t0 = kit_now_ms();
  rig_result r = rig_run({"1", "-b9600", "con"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot access programmer.\n");
  EXPECT_GT(kit_now_ms() - t0, 2300);   // 300 ms wake-up and 2 s of silence
  EXPECT_LT(kit_now_ms() - t0, 2600);
}

// CON: with capitals and a colon works like con. The wait ends at the prompt, and the session
// shows the rest on the same row.
TEST_F(Start, ConWaitsForThePromptThenRunsTheSession) {
  rig_script({{" ", SIGNON + "ok\x1bq"}});
  rig_result r = rig_run({"1", "-b9600", "CON:"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rig_row(0), "KQ-9 V3.1");
  EXPECT_EQ(rig_row(1), ">ok");
}

TEST_F(Start, WrongInterruptLineIsNoticed) {
  // COM2 is wired to line 3: with -i5 no interrupt arrives.
  struct Case {
    std::vector<std::string> words;
    const char* row0;
  } cases[] = {
      {{"2", "-i5", "-b9600"}, "Interrupts are not working properly."},
      {{"2", "-b9600"}, ""},
  };
  for (const Case& k : cases) {
    rig_begin(true);
    hl_keys({KEY_CTRL_BREAK});
    rig_result r = rig_run(k.words);
    // Both runs end with status 1, so only row 0 tells the wrong line from the right one.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(rig_row(0), k.row0);
  }
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit. Values wrap to 16 bits: 65537 gives 1.
TEST_F(Start, OptionNumbers) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {{"9600", 9600}, {" -5", -5}, {"+12x", 12}, {"", 0}, {"65537", 1}, {"38400", -27136}, {"x1", 0}};
  for (const Case& k : cases) EXPECT_EQ(optnum(k.text), k.value) << k.text;
}

TEST_F(Start, WordsSortedIntoPortAndFiles) {
  kq_reset();
  // The first hex word, abc, takes the port, so 1 is left as a file. Option letters match in
  // either case after - or /, and each -m adds one to speed_display.
  for (const char* w : {"abc", "1", "-b2400", "/I5", "-Q", "-v", "-m", "-m", "-h4", "-r512", "-t64", "Con"}) take_word(w);
  EXPECT_EQ(kq.port, 0xABC);
  ASSERT_EQ(kq.nfiles, 2);
  EXPECT_STREQ(kq.files[0], "1");
  EXPECT_STREQ(kq.files[1], "Con");
  EXPECT_EQ(kq.baud, 2400);
  EXPECT_EQ(kq.line, 5);
  EXPECT_TRUE(kq.quit_on_error);
  EXPECT_TRUE(kq.use_bios_video);
  EXPECT_EQ(kq.speed_display, 2);
  EXPECT_EQ(kq.handshake, 4);
  EXPECT_EQ(kq.rxsize, 512);
  EXPECT_EQ(kq.txsize, 64);
}

// A device path stands in for the port (COM1); it is never an option, and
// once a port is chosen further paths are file names.
TEST_F(Start, DevicePathIsThePort) {
  // A slash alone does not make a path: /b9600 and /i4 are read as options, /dev/ttyUSB0 as the
  // port. After ../kq9 has set port 1, the word 2 is a file; after 2 has set the port, both paths
  // are files and portpath stays null.
  struct Case {
    std::vector<const char*> words;
    int port;
    const char* path;
    std::vector<const char*> files;
  } cases[] = {
      {{"/dev/ttyUSB0", "-b9600", "job.txt"}, 1, "/dev/ttyUSB0", {"job.txt"}},
      {{"-q", "./link"}, 1, "./link", {}},
      {{"../kq9", "2"}, 1, "../kq9", {"2"}},
      {{"2", "/tmp/job.txt", "./b.txt"}, 2, nullptr, {"/tmp/job.txt", "./b.txt"}},
      {{"/b9600", "/q", "3f8", "/i4"}, 0x3F8, nullptr, {}},   // options, as on DOS
  };
  for (const Case& k : cases) {
    kq_reset();
    for (const char* w : k.words) take_word(w);
    EXPECT_EQ(kq.port, k.port) << k.words[0];
    EXPECT_STREQ(kq.portpath, k.path) << k.words[0];
    ASSERT_EQ(kq.nfiles, (int)k.files.size()) << k.words[0];
    for (size_t i = 0; i < k.files.size(); i++) EXPECT_STREQ(kq.files[i], k.files[i]) << k.words[0];
  }
}

}  // namespace

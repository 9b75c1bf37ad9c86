// File transfers: downloads (rcvfile, hexdecode) and uploads (sendfile).
#include <gtest/gtest.h>

#include <string>

#include "kq_rig.h"
#include "pc/double.h"
#include "terminal/asy.h"
#include "terminal/kq.h"
#include "winkit/headless.h"

namespace {

struct Transfer : ::testing::Test {
  void SetUp() override {
    rig_begin();
    rig_open();
    rig_dir();
  }
  void peer(const std::string& s) {
    pc_double_send(1, s);
    pc_settle();
  }
  std::string sent() {
    pc_settle();
    return rig_sent();
  }
  bool shows(const std::string& text) { return rig_screen().find(text) != std::string::npos; }
};

TEST_F(Transfer, BinaryDownloads) {
  struct Case {
    std::string data;
    std::string file;
    int errors;
  } cases[] = {
      {"41 42\r\n43\x04", "ABC", 0},
      {"4 1\x04", "", 2},   // the 4, then the 1 left over at the end
      {"4a\x04", "", 1},
      {"414\x04", "A", 1},   // a digit left over at the end
      {"00FF7e\x04", std::string("\0\xFF", 2), 1},
  };
  for (const Case& k : cases) {
    SetUp();
    peer(k.data + "after");
    hl_type("b\rout.bin\r");
    rcvfile('h');
    EXPECT_EQ(readfile("out.bin"), k.file) << k.data;
    EXPECT_EQ(kq.error_count, k.errors) << k.data;
    EXPECT_EQ(shows("Hex transfer error"), k.errors > 0) << k.data;
    EXPECT_EQ(kq.xferfile, 0);
    EXPECT_EQ(sent(), "") << k.data;   // nothing goes back after a good end
    uint8_t* s;
    int n;
    rcvtoken(kq.handle, 40, 27, &s, &n);
    EXPECT_EQ(std::string((char*)s, n), "after");   // the rest is left for the session
  }
}

// The line double does not hold back for flow control, so these tests take
// a receive ring that holds all they send.
void bigring() {
  rig_begin();
  rig_open(4096);
  rig_dir();
}

TEST_F(Transfer, DecodedBytesAreWrittenInPiecesOf1024) {
  bigring();
  std::string data;
  for (int i = 0; i < 1025; i++) data += "5A";
  data += "\x04";
  // The second write fails: the first piece held exactly 1024 bytes, the
  // second (written at the Ctrl-D) the one left.
  fil_fault(FIL_FAULT_DISKFULL, 1, 1);
  peer(data);
  hl_type("b\rout.bin\r");
  rcvfile('h');
  EXPECT_EQ(readfile("out.bin"), std::string(1024, 'Z'));
  EXPECT_TRUE(shows("Cannot write file."));
  EXPECT_EQ(kq.error_count, 1);
  EXPECT_EQ(sent(), "");   // the failed piece was the last, after the Ctrl-D
  bigring();
  peer(data);
  hl_type("b\rout.bin\r");
  rcvfile('h');
  EXPECT_EQ(readfile("out.bin"), std::string(1025, 'Z'));
}

// A write that fails in the middle of a download breaks it off (Ctrl-C)
// while the KQ-9 is still sending. When its Ctrl-D has come already (in
// rcvbuf, or still in the driver's ring), and always for the last write,
// after the Ctrl-D, it only tells: the download is over, and what the KQ-9
// sent after its Ctrl-D stays for the session.
TEST_F(Transfer, WriteFailure) {
  struct Case {
    const char* what;
    const char* type;
    std::string data;   // all of it in the ring before the first write
    bool breaks;
  } cases[] = {
      {"hex, still sending", "h", std::string(2100, '1'), true},   // the first 1024 bytes fail
      {"binary, still sending", "b", std::string(2100, '1'), true},
      {"hex, Ctrl-D in rcvbuf", "h", std::string(1100, '1') + "\x04\x1bs", false},
      {"hex, Ctrl-D in the ring", "h", std::string(2100, '1') + "\x04\x1bs", false},
      {"binary, Ctrl-D in rcvbuf", "b", std::string(2100, '1') + "\x04\x1bs", false},
      {"binary, Ctrl-D in the ring", "b", std::string(3000, '1') + "\x04\x1bs", false},
      {"hex, written at the Ctrl-D", "h", "S1\r\n\x04\x1bs", false},
      {"binary, written at the Ctrl-D", "b", "4142\x04\x1bs", false},
  };
  for (const Case& k : cases) {
    bigring();
    fil_fault(FIL_FAULT_DISKFULL, 0, 1);
    peer(k.data);
    hl_type(std::string(k.type) + "\rout.dat\r");
    rcvfile('h');
    EXPECT_TRUE(shows("Cannot write file.")) << k.what;
    EXPECT_EQ(kq.error_count, 1) << k.what;
    EXPECT_TRUE(kq.file_lost) << k.what;
    EXPECT_EQ(sent(), k.breaks ? "\x03" : "") << k.what;
    EXPECT_EQ(kq.xferfile, 0);
    if (!k.breaks) {
      uint8_t* s;
      int n;
      EXPECT_EQ(rcvtoken(kq.handle, 40, 27, &s, &n), -3) << k.what;   // the ESC s is still there
      EXPECT_EQ(rcvtoken(kq.handle, 40, 27, &s, &n), 0) << k.what;
      EXPECT_EQ(std::string((char*)s, n), "s") << k.what;
    }
  }
}

// A small hex download onto a full disk in a command file: the file is
// short (status 1), but the command file goes on with the ESC s that came
// after the Ctrl-D, where it waited for ever.
TEST(TransferEnds, FullDiskAtTheCtrlDKeepsTheCommandFileGoing) {
  rig_begin();
  rig_dir();
  hl_idle_limit(60 * 1000);
  writefile("cmds.txt", "RI\r\nout.hex\r\nQ\r\n");
  fil_fault(FIL_FAULT_DISKFULL, 0, 1);
  rig_script({{" ", ">"}, {"RI\r\x05", "\x1bi:00000001FF\r\n\x04\x1bs"}, {"Q\r\x05", "\x1bq"}});
  rig_result r = rig_run({"1", "-b9600", "cmds.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(rig_left(), 0u);
  EXPECT_EQ(rig_sent().find('\x03'), std::string::npos) << rig_sent();
  EXPECT_NE(rig_screen().find("Cannot write file."), std::string::npos);
}


// The same in the middle of a download whose Ctrl-D and ESC s had come
// already when the disk filled: the command file goes on, no Ctrl-C is
// sent, the run ends with status 1.
TEST(TransferEnds, FullDiskMidwayAfterTheKq9FinishedKeepsTheCommandFileGoing) {
  for (const char* type : {"h", "b"}) {
    rig_begin();
    rig_dir();
    hl_idle_limit(60 * 1000);   // a file that waits for ever ends the test in a minute
    writefile("cmds.txt", std::string("RH\r\n") + type + "\r\nout.dat\r\nQ\r\n");
    fil_fault(FIL_FAULT_DISKFULL, 0, 1);
    std::string data;
    for (int i = 0; i < 200; i++) data += "0102030405060708\r\n";   // 3600 bytes, 1600 decoded
    rig_script({{" ", ">"}, {"RH\r\x05", "\x1bh" + data + "\x04\x1bs"}, {"Q\r\x05", "\x1bq"}});
    rig_result r = rig_run({"1", "-b9600", "-r4096", "cmds.txt"});
    EXPECT_EQ(r.status, 1) << type;
    EXPECT_EQ(rig_left(), 0u) << type;
    EXPECT_EQ(rig_sent().find('\x03'), std::string::npos) << type;
    EXPECT_NE(rig_screen().find("Cannot write file."), std::string::npos) << type;
  }
}

// Run from a script (no screen), a download that lost bytes says so on
// standard error and ends the run with status 1, as the other lost files
// do: a broken digit pair, and a download cut short by silence.
bool silence_seen;
void answer_after_silence() {
  if (kq.error_count > 0 && !silence_seen) {
    silence_seen = true;
    pc_double_send(1, "\x1bs");   // the KQ-9 answers the ENQ at last
  }
  pc_settle(2000);
  kit_wait_key(2);
}

TEST(TransferEnds, LostBytesWithoutAScreenGiveStatus1) {
  struct Case {
    const char* name;
    const char* cmds;
    std::string reply;
    const char* file;
    std::string content;
    const char* err;
  } cases[] = {
      {"broken pair", "RH\r\nb\r\nout.bin\r\nQ\r\n", "\x1bh" "414\x04\x1bs", "out.bin", "A",
       "Hex transfer error\n"},
      {"silence", "RI\r\nout.hex\r\nQ\r\n", "\x1bi" "abc", "out.hex", "abc",
       "Not receiving any data...\n"},
  };
  for (const Case& k : cases) {
    rig_begin();
    rig_dir();
    hl_idle_limit(60 * 1000);
    writefile("cmds.txt", k.cmds);
    std::string first = std::string(k.cmds).substr(0, 2) + "\r\x05";
    rig_script({{" ", ">"}, {first, k.reply}, {"Q\r\x05", "\x1bq"}});
    silence_seen = false;
    kq_idle = answer_after_silence;
    kq_noscreen = true;
    rig_result r = rig_run({"1", "-b9600", "cmds.txt"});
    kq_noscreen = false;
    kq_idle = nullptr;
    EXPECT_EQ(r.status, 1) << k.name;
    EXPECT_EQ(r.err, k.err) << k.name;
    EXPECT_EQ(readfile(k.file), k.content) << k.name;
    EXPECT_EQ(rig_left(), 0u) << k.name;
  }
}

TEST_F(Transfer, HexDownloadStoresWhatArrives) {
  std::string data = ":10000000\x1bq\r\n\x07S9\r\n";
  peer(data + "\x04");
  hl_type("dump.hex\r");
  rcvfile('i');
  EXPECT_EQ(readfile("dump.hex"), data);
  EXPECT_TRUE(shows("Hex file to write:  dump.hex"));
  EXPECT_FALSE(shows("Binary file or Hex file"));
  EXPECT_EQ(kq.bell_count, 0);   // nothing received is shown
}

TEST_F(Transfer, SilentDownloadEndsWithWhatArrived) {
  peer("abc");
  hl_type("t.hex\r");
  rcvfile('m');
  EXPECT_EQ(readfile("t.hex"), "abc");
  EXPECT_TRUE(shows("Not receiving any data..."));
  EXPECT_EQ(kq.error_count, 1);
  EXPECT_EQ(sent(), "");
}

TEST_F(Transfer, RefusedDownloads) {
  struct Case {
    const char* keys;
    const char* type_after;
    int errors;
  } cases[] = {
      {"x\r", "H", 0},         // neither b nor h: type back to H
      {"\x1b", "H", 0},        // cancelled
      {"h\r\r", "h", 0},       // empty name
      {"b\rno/such/dir/f\r", "b", 1},
  };
  for (const Case& k : cases) {
    SetUp();
    peer("0102");
    hl_type(k.keys);
    rcvfile('h');
    EXPECT_STREQ(kq.xfertype, k.type_after) << k.keys;
    EXPECT_EQ(kq.error_count, k.errors) << k.keys;
    EXPECT_EQ(sent(), "\x03") << k.keys;
    uint8_t* s;
    int n;
    rcvtoken(kq.handle, 40, 27, &s, &n);
    EXPECT_EQ(n, 0) << k.keys;   // what was received is thrown away
  }
  EXPECT_TRUE(shows("Cannot create no/such/dir/f."));
}

TEST_F(Transfer, CtrlCBreaksOffADownload) {
  peer("4142");
  hl_type("b\rout.bin\r");
  hl_keys({3});
  rcvfile('h');
  EXPECT_EQ(sent(), "\x03");
  EXPECT_EQ(kq.xferfile, 0);
  EXPECT_EQ(kq.error_count, 0);
}

std::string rep(const std::string& s, int n) {
  std::string r;
  while (n-- > 0) r += s;
  return r;
}

TEST_F(Transfer, BinaryUploads) {
  struct Case {
    std::string file;
    std::string wire;
  } cases[] = {
      {"\x01\x23\x45\x67\x89", "0123456789\r\n\x1a"},
      {std::string(32, '\xAB'), rep(rep("AB", 16) + "\r\n", 2) + "\x1a"},
      {std::string(17, '\x0F'), rep("0F", 16) + "\r\n0F\r\n\x1a"},
      {"", "\x1a"},
  };
  for (const Case& k : cases) {
    SetUp();
    writefile("up.bin", k.file);
    hl_type("b\rup.bin\r");
    sendfile();
    EXPECT_EQ(sent(), k.wire) << k.file.size();
    EXPECT_EQ(kq.xferfile, 0);
    EXPECT_EQ(kq.error_count, 0);
  }
}

TEST_F(Transfer, HexUploadSendsControlBytesAsCr) {
  writefile("up.hex", ":00\r\n:01\tX\r\n");
  hl_type("h\rup.hex\r");
  sendfile();
  EXPECT_EQ(sent(), ":00\r\r:01\rX\r\r\x1a");
  EXPECT_TRUE(shows("Hex file to read:  up.hex"));
}

TEST_F(Transfer, EnterTwiceReusesTypeAndName) {
  writefile("up.bin", "\x10");
  hl_type("b\rup.bin\r");
  sendfile();
  hl_type("\r\r");
  sendfile();
  EXPECT_EQ(sent(), "10\r\n\x1a" "10\r\n\x1a");
  EXPECT_TRUE(shows("Binary file or Hex file [b]:"));
  EXPECT_TRUE(shows("Binary file to read [up.bin]:"));
}

TEST_F(Transfer, RefusedUploads) {
  struct Case {
    const char* keys;
    const char* type_after;
    int errors;
    const char* message;
  } cases[] = {
      {"x\r", "x", 0, nullptr},
      {"\x1b", "H", 0, nullptr},
      {"b\r\r", "b", 0, nullptr},
      {"h\rmissing.hex\r", "h", 1, "Cannot open missing.hex."},
  };
  for (const Case& k : cases) {
    SetUp();
    hl_type(k.keys);
    sendfile();
    EXPECT_STREQ(kq.xfertype, k.type_after) << k.keys;
    EXPECT_EQ(kq.error_count, k.errors) << k.keys;
    EXPECT_EQ(sent(), "\x1a") << k.keys;
    if (k.message) {
      EXPECT_TRUE(shows(k.message)) << k.keys;
    }
  }
  // The next download prompt shows the type left by a refused upload.
  SetUp();
  hl_type("x\r");
  sendfile();
  hl_type("\x1b");
  rcvfile('h');
  EXPECT_TRUE(shows("Binary file or Hex file [x]:")) << rig_screen();
}

TEST_F(Transfer, ReadFailureEndsTheUpload) {
  writefile("up.hex", "abc");
  fil_fault(FIL_FAULT_READ, 0, 1);
  hl_type("h\rup.hex\r");
  sendfile();
  EXPECT_EQ(sent(), "\x1a");
  EXPECT_EQ(kq.error_count, 1);
  EXPECT_EQ(rig_row(2).rfind("flread rtnd ", 0), 0u) << rig_screen();
  EXPECT_TRUE(kq.file_lost);   // the KQ-9 has a short file: status 1 at the end
}

TEST_F(Transfer, QuitOnErrorBreaksOffAnUpload) {
  kq.quit_on_error = true;
  kq.error_count = 1;
  writefile("up.bin", std::string(40, 'x'));
  hl_type("b\rup.bin\r");
  sendfile();
  // One line was offered, then the break-off discards what the ring still
  // held and sends Ctrl-C, no Ctrl-Z.
  std::string wire = sent();
  std::string line = rep("78", 16) + "\r\n";
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.back(), '\x03');
  EXPECT_EQ(line.compare(0, wire.size() - 1, wire, 0, wire.size() - 1), 0) << wire;
  EXPECT_EQ(wire.find('\x1a'), std::string::npos);
  EXPECT_EQ(kq.xferfile, 0);
}

TEST_F(Transfer, LongNameIsCutToTheField) {
  std::string name(80, 'n');
  hl_type("h\r" + name + "\r");
  sendfile();
  EXPECT_EQ(std::string(kq.xfername), std::string(59, 'n'));
}

}  // namespace

namespace {

// While the upload's closing Ctrl-Z waits for room behind an XOFF, every
// key is taken: a Ctrl-C behind another key breaks the upload off (Ctrl-C
// in place of the Ctrl-Z), a Ctrl-\ ends KQ. Should the wait take no keys,
// the KQ-9's XON ends it after a while and the test fails.
int zwait_rounds;
int zwait_key;
void in_zwait() {
  asyparm p{};
  if (kq.xferfile == 0 && asyctl(kq.handle, ASY_TXFREE, &p) == 0) {
    if (zwait_rounds++ == 0) hl_keys({'a', zwait_key});
    if (zwait_rounds == 200) pc_double_send(1, "\x11");
  }
  pc_settle(2000);
  kit_wait_key(2);
}

TEST(TransferKeys, KeysAreTakenWhileTheClosingCtrlZWaits) {
  for (int key : {3, int(KEY_CTRL_BREAK)}) {
    rig_begin();
    rig_open();
    rig_dir();
    pc_double_send(1, "\x13");   // XOFF: nothing goes out
    pc_settle();
    asyparm p{};
    int room = asyctl(kq.handle, ASY_TXFREE, &p);
    ASSERT_GT(room, 0);
    writefile("up.hex", std::string(size_t(room), 'x'));   // fills the ring to the last byte
    hl_type("h\rup.hex\r");
    zwait_rounds = 0;
    zwait_key = key;
    kq_idle = in_zwait;
    int status = rig_exit([] { sendfile(); });
    kq_idle = nullptr;
    EXPECT_GT(zwait_rounds, 0) << key;
    EXPECT_LT(zwait_rounds, 200) << key;
    EXPECT_EQ(hl_pending(), 0u) << key;
    if (key == 3) {
      EXPECT_EQ(status, -1);
      pc_double_send(1, "\x11");   // XON
      pc_settle();
      std::string wire = rig_sent();
      EXPECT_EQ(wire, "\x03");   // the upload's tail and its Ctrl-Z dropped
    } else {
      EXPECT_EQ(status, 1);
    }
  }
}

TEST(TransferKeys, CtrlCBreaksOffAnUpload) {
  rig_begin();
  rig_open();
  rig_dir();
  writefile("up.bin", std::string(100, 'x'));
  hl_type("b\rup.bin\r");
  hl_keys({'a', 3});   // other keys are taken and ignored
  sendfile();
  pc_settle();
  std::string wire = rig_sent();
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.back(), '\x03');
  EXPECT_EQ(wire.find('\x1a'), std::string::npos);
  EXPECT_EQ(hl_pending(), 0u);
  EXPECT_EQ(kq.xferfile, 0);
  EXPECT_EQ(kq.error_count, 0);
}

}  // namespace

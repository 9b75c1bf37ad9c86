// How KQ ends in the middle of things: what a broken-off download keeps,
// what reaches the KQ-9 before the port closes, and where -q stops.
#include <gtest/gtest.h>

#include <string>

#include "kq_rig.h"
#include "pc/double.h"
#include "pc/pc.h"
#include "terminal/asy.h"
#include "terminal/kq.h"
#include "winkit/headless.h"

namespace {

const std::string WAKE("\0 ", 2);

// What the idle hook does once the download has taken every byte that came.
enum { END_DSR, END_BREAK };
int end_how;

void end_when_decoded() {
  if (kq.idle) {
    if (end_how == END_DSR) pc_double_modem(1, 0, 0, 0, 0);   // cable pulled
    if (end_how == END_BREAK && hl_pending() == 0) hl_keys({KEY_CTRL_BREAK});
  }
  pc_settle(2000);
  kit_wait_key(2);
}

// Ctrl-Break or the KQ-9 gone in the middle of a download: the bytes that
// arrived (decoded, for a binary file) are in the file, though KQ gathers
// them before it writes.
TEST(Ends, BrokenOffDownloadKeepsWhatArrived) {
  struct Case {
    const char* type;
    const char* file;
  } cases[] = {{"b", "ABCD"}, {"h", "41 42\r\n43444"}};
  for (const Case& k : cases) {
    for (int how : {END_DSR, END_BREAK}) {
      rig_begin();
      rig_open(4096);
      rig_dir();
      end_how = how;
      kq_idle = end_when_decoded;
      pc_double_send(1, "41 42\r\n43444");   // four bytes and half of one more
      pc_settle();
      hl_type(std::string(k.type) + "\rout.dat\r");
      testing::internal::CaptureStderr();
      int status = rig_exit([] { rcvfile('h'); });
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 1) << k.type << how;
      EXPECT_EQ(readfile("out.dat"), k.file) << k.type << how;
      EXPECT_EQ(kq.xferfile, 0) << k.type << how;
      if (how == END_DSR) {
        EXPECT_EQ(err, "KQ-9 not present.\n");
      }
    }
  }
}

// Under -q an error in the middle of an upload breaks it off with Ctrl-C;
// that byte reaches the KQ-9 before KQ closes the port, on a line that
// takes its time (paced at 4800 baud). The file is longer than the ring
// holds, so the upload is still going when the BEL line comes.
TEST(Ends, QuitOnErrorCtrlCReachesTheKq9) {
  rig_begin();
  rig_dir();
  pc_set_pacing(1);
  writefile("up.bin", std::string(2048, 'x'));
  writefile("cmds.txt", "P\r\nb\r\nup.bin\r\nE\r\n");
  rig_script({{" ", ">"}, {"P\r\x05", "\x1bp\x1bs"}, {"7878", "\a\r\n"}});
  rig_result r = rig_run({"1", "-b4800", "-q", "cmds.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error detected... quitting\n");
  std::string wire = rig_sent();
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(wire.back(), '\x03') << wire;
  EXPECT_EQ(wire.find('\x1a'), std::string::npos) << wire;
  EXPECT_EQ(wire.find("E\r"), std::string::npos) << wire;
}

// Under -q a command file stops at an error also while it waits for the
// KQ-9's ESC s, which after an error may never come.
TEST(Ends, QuitOnErrorStopsACommandFileThatWaits) {
  struct Case {
    const char* name;
    std::string file;
    std::string reply;   // to the first line; no ESC s follows
  } cases[] = {
      {"a BEL line", "A\r\nB\r\n", "A\r\n\a error\r\n>"},
      {"a refused download", "RH\r\nb\r\nno/such/dir/f\r\nB\r\n", "\x1bh" "0102\x04"},
      {"a hex transfer error", "RH\r\nb\r\nout.bin\r\nB\r\n", "\x1bh" "4 1\x04"},
  };
  for (const Case& k : cases) {
    rig_begin();
    hl_idle_limit(60 * 1000);   // a file that waits for ever ends the test in a minute
    rig_dir();
    writefile("cmds.txt", k.file);
    std::string first = k.file.substr(0, k.file.find('\r')) + "\r\x05";
    rig_script({{" ", ">"}, {first, k.reply}});
    rig_result r = rig_run({"1", "-b9600", "-q", "cmds.txt"});
    EXPECT_EQ(r.status, 1) << k.name;
    EXPECT_EQ(r.err, "Error detected... quitting\n") << k.name;
    EXPECT_EQ(rig_sent().find("B\r"), std::string::npos) << k.name;
  }
}

}  // namespace

namespace {

// The KQ-9 goes away (DSR off, as when the far end closes) right after its
// last bytes, or a signal asks KQ to end, in the middle of a download:
// every byte that had arrived (still on its way into the receiver, in the
// driver's ring or in rcvbuf) reaches the file.
int stop_after;   // idle rounds before the signal comes
void signal_later() {
  if (stop_after-- == 0) kq_stop = SIGTERM;
  pc_settle(2000);
  kit_wait_key(2);
}

TEST(Ends, DownloadTailReachesTheFile) {
  std::string digits;
  for (int i = 0; i < 300; i++) digits += "0102030405060708\r\n";   // 5400 characters
  std::string bytes;
  for (int i = 0; i < 300; i++) bytes += std::string("\1\2\3\4\5\6\7\x08", 8);
  enum { BY_DSR, BY_SIGNAL };
  struct Case {
    const char* type;
    int how;
    int status;
  } cases[] = {{"h", BY_DSR, 1}, {"b", BY_DSR, 1}, {"h", BY_SIGNAL, 128 + SIGTERM},
               {"b", BY_SIGNAL, 128 + SIGTERM}};
  for (const Case& k : cases) {
    std::string what = std::string(k.type) + (k.how == BY_DSR ? " DSR off" : " SIGTERM");
    rig_begin();
    rig_open(8192);   // the line double does not hold back for flow control
    rig_dir();
    testing::internal::CaptureStderr();
    pc_double_send(1, digits);
    if (k.how == BY_DSR) {
      pc_double_modem(1, 0, 0, 0, 0);   // gone, with its last bytes still coming in
    } else {
      pc_settle();   // all in the ring, none taken yet
      stop_after = 0;
      kq_idle = signal_later;
    }
    hl_type(std::string(k.type) + "\rout.dat\r");
    int status = rig_exit([] { rcvfile('h'); });
    kq_idle = nullptr;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, k.status) << what;
    std::string got = readfile("out.dat");
    EXPECT_EQ(got.size(), (k.type[0] == 'h' ? digits : bytes).size()) << what;
    EXPECT_TRUE(got == (k.type[0] == 'h' ? digits : bytes)) << what;
    EXPECT_EQ(kq.xferfile, 0) << what;
  }
}

}  // namespace

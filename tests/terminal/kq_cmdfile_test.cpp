// Command files: one line per ESC s, answers to prompts from the file.
#include <gtest/gtest.h>

#include <string>

#include "kq_rig.h"
#include "terminal/kq.h"
#include "winkit/headless.h"

namespace {

// The explicit length keeps the leading NUL, which would end a plain C string at once.
const std::string WAKE("\0 ", 2);

struct Cmdfile : ::testing::Test {
  void SetUp() override {
    rig_begin();
    rig_dir();
  }
};

TEST_F(Cmdfile, LinesGoOutOnePerAnswer) {
  // Literals are split after \xfe, \xff and \x1a because a following B or D would be read as a
  // further hex digit. In sent, a line that has an end goes out as text, CR and ENQ, while an
  // unfinished last line goes out bare.
  struct Case {
    const char* name;
    std::string file;
    std::vector<rig_step> kq9;
    std::string sent;   // after the wake-up
  } cases[] = {
      {"two DOS lines", "A\r\nB\r\n", {{"A\r\x05", "A\r\n>\x1bs"}, {"B\r\x05", "B\r\n>\x1bs"}}, "A\r\x05" "B\r\x05"},
      {"last line without end", "A\r\nB", {{"A\r\x05", "\x1bs"}}, "A\r\x05" "B"},
      {"FE skipped, FF ends", "A\xfe" "B\r\nC\xff" "D\r\n", {{"AB\r\x05", "\x1bs"}}, "AB\r\x05" "C"},
      {"ENQ in the file dropped", "A\x05\r\n", {{"A\r\x05", "\x1bs"}}, "A\r\x05"},
      {"Ctrl-Z ends", "A\r\n\x1a" "B\r\n", {{"A\r\x05", "\x1bs"}}, "A\r\x05"},
      {"ESC q stops", "A\r\nB\r\n", {{"A\r\x05", "\x1bq"}}, "A\r\x05"},
  };
  for (const Case& k : cases) {
    // Each case needs its own reset, since rig_sent collects everything since rig_begin and would
    // otherwise still hold the previous case's bytes.
    SetUp();
    writefile("cmds.txt", k.file);
    // The space of the wake-up matches this first step, and its reply brings the prompt before the
    // case's own steps begin.
    std::vector<rig_step> steps{{" ", "KQ-9\r\n>"}};
    steps.insert(steps.end(), k.kq9.begin(), k.kq9.end());
    rig_script(steps);
    rig_result r = rig_run({"1", "-b9600", "cmds.txt"});
    EXPECT_EQ(r.status, 0) << k.name << r.err;
    EXPECT_EQ(rig_sent(), WAKE + k.sent) << k.name;
    // No step left means that every expected line was seen, in order.
    EXPECT_EQ(rig_left(), 0u) << k.name;
  }
}

TEST_F(Cmdfile, MissingFileCountsAnErrorAndTheNextIsTaken) {
  writefile("b.txt", "B\r\n");
  rig_script({{" ", ">"}, {"B\r\x05", "\x1bs"}});
  rig_result r = rig_run({"1", "-b9600", "nofile.txt", "b.txt"});
  // Nothing of the missing file reached the KQ-9: status 1 at the end.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(rig_row(1), "Cannot open nofile.txt.");
  EXPECT_EQ(kq.error_count, 1);
  EXPECT_EQ(rig_sent(), WAKE + "B\r\x05");
}

TEST_F(Cmdfile, QuitOnErrorStopsBeforeTheNextFile) {
  writefile("b.txt", "B\r\n");
  rig_script({{" ", ">"}});
  // With -q the missing file alone ends the run, so b.txt is never sent and only the wake-up is on
  // the line.
  rig_result r = rig_run({"1", "-b9600", "-q", "nofile.txt", "b.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error detected... quitting\n");
  EXPECT_EQ(rig_sent(), WAKE);
}

TEST_F(Cmdfile, UploadRequestRunsAtTheAnswer) {
  writefile("data.bin", "\x01\x02\xAB");
  // P and X are lines for the KQ-9. The b and data.bin between them answer the two upload prompts
  // and must not appear on the line as commands.
  writefile("cmds.txt", "P\r\nb\r\ndata.bin\r\nX\r\n");
  // Two ESC p, one ESC s: one upload, and the ESC s also answers the line.
  rig_script({{" ", ">"}, {"P\r\x05", "\x1bp\x1bp\x1bs"}, {"X\r\x05", "\x1bs"}});
  rig_result r = rig_run({"1", "-b9600", "cmds.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The three bytes travel as hex digits, then CR LF and Ctrl-Z close the upload, and only then
  // does X follow.
  EXPECT_EQ(rig_sent(), WAKE + "P\r\x05" "0102AB\r\n\x1a" "X\r\x05");
  EXPECT_NE(rig_screen().find("Binary file or Hex file [H]:  b"), std::string::npos) << rig_screen();
  EXPECT_NE(rig_screen().find("Binary file to read:  data.bin"), std::string::npos) << rig_screen();
}

TEST_F(Cmdfile, DownloadAnswersFromTheFile) {
  writefile("cmds.txt", "RH\r\nb\r\nout.bin\r\n");
  // ESC h starts the download, the CR LF between the digits is skipped in decoding, and \x04 ends
  // the data. Answer b makes the file binary, so 0102 and FF become three bytes.
  rig_script({{" ", ">"}, {"RH\r\x05", "\x1bh" "0102\r\nFF\x04" "\x1bs"}});
  rig_result r = rig_run({"1", "-b9600", "cmds.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readfile("out.bin"), "\x01\x02\xFF");
}

}  // namespace

// The simulator's conversation with KQ 1.05 and 1.19, in-process: wake-up,
// echo, SILENT, uploads up to Ctrl-Z, downloads ended by Ctrl-D, Ctrl-C.
#include <gtest/gtest.h>
#include <string>

#include "sim/conv1x.h"

namespace {

struct Conv1x : ::testing::Test {
  void SetUp() override {
    sim = sim_opts{};
    sim.conv = &SIM_CONV_1X;
    sim_take_output();
    SIM_CONV_1X.reset();
  }
  static std::string type(const std::string& s) {
    for (unsigned char c : s) SIM_CONV_1X.byte(c);
    return sim_take_output();
  }
  // Wakes the programmer with a CR (as V1.05 does) and gives its sign-on.
  static std::string wake() { return type("\r"); }
};

TEST_F(Conv1x, FirstCharacterSignsOnWithPrompt) {
  for (const std::string& w : {std::string("\r"), std::string(" "), std::string(1, '\0'), std::string("x")}) {
    SetUp();
    std::string s = type(w);
    EXPECT_NE(s.find("KQ-9"), std::string::npos) << int(w[0]);
    EXPECT_EQ(s.back(), '>') << int(w[0]);
  }
}

TEST_F(Conv1x, EchoesCommandLinesAfterThePrompt) {
  wake();
  EXPECT_EQ(type("rh"), "rh");
  EXPECT_EQ(type("\b"), "\b \b");
  EXPECT_EQ(type("x\r"), "x\r\nUnknown command.\r\n>");
  EXPECT_EQ(type(" \r"), " \r\n>");  // a blank line: a new prompt only
}

TEST_F(Conv1x, UploadOfHexDigitsUpToCtrlZ) {
  wake();
  type("P 10\r");
  // As KQ sends a file hex-encoded: digits, a CR after 16 bytes and at the end.
  EXPECT_EQ(type("01AB\rFF\r\x1A"), "\r\nLoaded 3 bytes at 0010-0012.\r\n>");
  EXPECT_EQ(simmem.bytes[0x10], 0x01);
  EXPECT_EQ(simmem.bytes[0x11], 0xAB);
  EXPECT_EQ(simmem.bytes[0x12], 0xFF);
  // After SILENT an upload ends without its report.
  EXPECT_EQ(type("SILENT\r"), "SILENT\r\n>");
  type("V\r");
  EXPECT_EQ(type(":0100000042BD\r\n\x1A"), "\r\n>");
  EXPECT_EQ(simmem.bytes[0], 0x42);
}

TEST_F(Conv1x, CtrlCEndsAnUploadAsAborted) {
  wake();
  type("P\r");
  std::string s = type("0102\r\x03");
  EXPECT_NE(s.find("Upload aborted."), std::string::npos);
  EXPECT_EQ(s.back(), '>');
  EXPECT_EQ(simmem.bytes[1], 0x02);
}

TEST_F(Conv1x, DownloadsEndWithCtrlD) {
  wake();
  type("P\r0A1B2C\r\x1A");
  struct {
    const char* cmd;
    const char* want;
  } cases[] = {
      {"RH 0,2\r", "RH 0,2\r\n0A1B2C\r\n\x04\r\n>"},
      {"ri 1,1\r", "ri 1,1\r\n:010001001BE3\r\n:00000001FF\r\n\x04\r\n>"},
      {"RH 2,1\r", "RH 2,1\r\nBad address range.\r\n>"},
      {"RH 0,1,2\r", "RH 0,1,2\r\nBad address range.\r\n>"},
  };
  for (auto& c : cases) EXPECT_EQ(type(c.cmd), c.want) << c.cmd;
}

TEST_F(Conv1x, CtrlCDropsTheDownloadNotYetSent) {
  wake();
  for (unsigned char c : std::string("RH\r")) SIM_CONV_1X.byte(c);
  EXPECT_EQ(type("\x03"), "\r\nDownload aborted.\r\n>");
}

TEST_F(Conv1x, LoneWakeUpAfterQuietSignsOnAgain) {
  wake();
  SIM_CONV_1X.idle(X1_WAKE_QUIET_MS);
  EXPECT_EQ(type("\r"), "");  // it may yet be typed
  SIM_CONV_1X.idle(X1_WAKE_ALONE_MS);
  EXPECT_NE(sim_take_output().find("KQ-9"), std::string::npos);
  // A blank after quiet that a command follows is typed, not a wake-up.
  SIM_CONV_1X.idle(X1_WAKE_QUIET_MS);
  EXPECT_EQ(type(" E"), " E");
  EXPECT_EQ(type("\r"), "\r\nErased.\r\n>");
  // An upload left waiting for its Ctrl-Z does not keep a new KQ out.
  type("P\r");
  SIM_CONV_1X.idle(X1_WAKE_QUIET_MS);
  EXPECT_EQ(type(" "), "");
  SIM_CONV_1X.idle(X1_WAKE_ALONE_MS);
  EXPECT_NE(sim_take_output().find("KQ-9"), std::string::npos);
  EXPECT_EQ(type("E\r"), "E\r\nErased.\r\n>");
  // Without the quiet before it a lone CR is an empty command line.
  SIM_CONV_1X.idle(X1_WAKE_QUIET_MS - 1);
  EXPECT_EQ(type("\r"), "\r\n>");
}

TEST_F(Conv1x, NewConnectionForgetsTheHalfTypedLine) {
  ASSERT_NE(SIM_CONV_1X.connect, nullptr);
  // Left by an earlier KQ: a command half typed. V1.05 wakes with CR, V1.19
  // with a blank; either must bring the sign-on, not run or join the line.
  for (const char* w : {"\r", " "}) {
    wake();
    type("RH");
    SIM_CONV_1X.connect();
    std::string s = type(w);
    EXPECT_EQ(s.substr(0, 6), "\r\nKQ-9") << int(w[0]);
    EXPECT_EQ(s.find("RH"), std::string::npos) << int(w[0]);
    EXPECT_EQ(type("E\r"), "E\r\nErased.\r\n>");
  }
  // An upload left waiting ends with the connection; the memory stays.
  wake();
  type("P\r0102\r");
  SIM_CONV_1X.connect();
  type("\r");
  EXPECT_EQ(type("RH 0,1\r"), "RH 0,1\r\n0102\r\n\x04\r\n>");
}

TEST_F(Conv1x, LoneWakeUpAfterALongSilenceForgetsTheHalfTypedLine) {
  wake();
  type("RH");
  SIM_CONV_1X.idle(X1_RESET_QUIET_MS);
  EXPECT_EQ(type("\r"), "");
  SIM_CONV_1X.idle(X1_WAKE_ALONE_MS);
  EXPECT_EQ(sim_take_output().substr(0, 6), "\r\nKQ-9");
  EXPECT_EQ(type("E\r"), "E\r\nErased.\r\n>");
  // A shorter pause in a line is typing: the line goes on.
  type("R");
  SIM_CONV_1X.idle(X1_RESET_QUIET_MS - 1);
  EXPECT_EQ(type(" "), " ");
  EXPECT_EQ(type("X\r"), "X\r\nUnknown command.\r\n>");
}

}  // namespace

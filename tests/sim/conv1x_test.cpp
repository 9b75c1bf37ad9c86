// The simulator's conversation with KQ 1.05 and 1.19, in-process: wake-up,
// echo, SILENT, uploads up to Ctrl-Z, downloads ended by Ctrl-D, Ctrl-C.
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>

#include "sim/conv1x.h"
#include "tests/sim/conv_fixture.h"

namespace {

struct Conv1x : ConvOf<SIM_CONV_1X> {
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

// Intel data records of 16 bytes for addresses from..from+n-1, byte i = i * 7.
std::string intel_records(uint32_t from, uint32_t n) {
  std::string s;
  char buf[16];
  for (uint32_t a = from; a < from + n; a += 16) {
    uint8_t sum = uint8_t(16 + (a >> 8) + (a & 0xFF));
    std::snprintf(buf, sizeof buf, ":10%04X00", unsigned(a));
    s += buf;
    for (uint32_t i = a; i < a + 16; i++) {
      uint8_t b = uint8_t(i * 7);
      sum = uint8_t(sum + b);
      std::snprintf(buf, sizeof buf, "%02X", b);
      s += buf;
    }
    std::snprintf(buf, sizeof buf, "%02X", uint8_t(-sum));
    s += buf;
  }
  return s;
}

TEST_F(Conv1x, RecordsRunTogetherOnOneLineLoadWhole) {
  // A 2 KiB Intel file whose line ends were dropped (KQ 1.19 sending an
  // LF-only file): one line of 5.6 KiB.
  wake();
  type("P\r");
  EXPECT_EQ(type(intel_records(0, 0x800) + ":00000001FF\r\x1A"),
            "\r\nLoaded 2048 bytes at 0000-07FF.\r\n>");
  for (uint32_t i = 0; i < 0x800; i++) ASSERT_EQ(simmem.bytes[i], uint8_t(i * 7)) << i;
  // A long line of plain digit pairs, split anywhere, loads whole too.
  std::string digits;
  for (int i = 0; i < 1500; i++) digits += "5A";
  type("P 1000\r");
  EXPECT_EQ(type(digits + "\r\x1A"), "\r\nLoaded 1500 bytes at 1000-15DB.\r\n>");
  // Junk after a record far into the line: one bad line, the rest of it
  // dropped, the next line read again.
  type("E\r");
  type("P\r");
  EXPECT_EQ(type(intel_records(0, 0x400) + " x" + intel_records(0x400, 0x400) + "\r" +
                 intel_records(0x800, 0x10) + "\r\x1A"),
            "\r\nLoaded 1040 bytes at 0000-080F; 1 bad lines.\r\n>");
  EXPECT_EQ(simmem.bytes[0x400], 0xFF);
}

TEST_F(Conv1x, LongLinesReadPieceByPieceAsIfWhole) {
  // Random long lines of records, blanks, junk and records cut short: the
  // conversation, which reads them in pieces, loads what the reader loads
  // from the whole line, with the same count of bad records.
  std::mt19937 rnd(11);
  const std::string part[] = {":00000001FF", " ", "x", "S", ":10", "/12"};
  for (int t = 0; t < 200; t++) {
    std::string line;
    for (int k = int(rnd() % 300); k > 0; k--) {
      uint32_t c = rnd() % 100;
      line += c < 97 ? intel_records(rnd() % 0xF000 & ~0xFu, 16) : part[rnd() % 6];
    }
    if (rnd() % 4 == 0) line += "   ";
    mem_reset(0x10000);
    sim_upload whole;
    up_line(&whole, line);
    std::vector<uint8_t> want = simmem.bytes;
    wake();
    type("P\r");
    std::string report = type(line + "\r\x1A");
    EXPECT_EQ(simmem.bytes, want) << t;
    std::string n = "Loaded " + std::to_string(whole.bytes) + " bytes";
    EXPECT_EQ(report.find(n), 2u) << t << report;
    EXPECT_EQ(report.find("; " + std::to_string(whole.bad) + " bad lines") != std::string::npos,
              whole.bad != 0) << t << report;
  }
}

}  // namespace

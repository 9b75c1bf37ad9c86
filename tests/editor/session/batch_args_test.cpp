// Batch mode's numbers: one wider than its field is refused with the
// field's message and the option's name, never taken as the number it
// wraps to.
#include <gtest/gtest.h>

#include <string>

#include "batch_cli.h"

namespace {

class BatchArgs : public batch_cli {
 protected:
  void SetUp() override {
    batch_cli::SetUp();
    if (HasFatalFailure()) return;
    put("a.bin", "\x01\x02\x03\x04");
  }
};

TEST_F(BatchArgs, NumbersWiderThanTheirFieldAreRefused) {
  const std::string num = "Failed to recognize input as a number";
  const std::string addr = "Failed to recognize input as a valid address";
  const std::string count = "Failed to recognize input as a valid number (1 - 0xFFFF)";
  const std::string countd = "Failed to recognize input as a valid number (1 - 65535)";
  const std::string byte = "Failed to recognize input as a valid byte (0 - 0xFF)";
  const std::string byted = "Failed to recognize input as a valid byte (0 - 255)";
  const std::string range = "Invalid range specification";
  struct row {
    const char* args;    // a save of w.bin follows each
    std::string err;     // after "rompad: "
  } rows[] = {
      {"--load a.bin --offset 100000010", "--offset '100000010': " + num},
      {"--load a.bin --offset -80000001", "--offset '-80000001': " + num},
      {"--decimal --load a.bin --offset 2147483648", "--offset '2147483648': " + num},
      {"--decimal --load a.bin --offset -2147483649", "--offset '-2147483649': " + num},
      {"--load a.bin --range 0,100000000", "--range '0,100000000': " + range},
      {"--load a.bin --range 100000001,100000002", "--range '100000001,100000002': " + range},
      {"--load a.bin --save w.bin --offset 100000000", "--offset '100000000': " + num},
      {"--load a.bin --save w.bin --range 0,100000003", "--range '0,100000003': " + range},
      {"--fill 100000005,1,AA", "--fill '100000005,1,AA': " + addr},
      {"--fill 0,10001,AA", "--fill '0,10001,AA': " + count},
      {"--fill 0,-1,AA", "--fill '0,-1,AA': " + count},
      {"--fill 0,1,100AA", "--fill '0,1,100AA': " + byte},
      {"--fill 0,1,-1", "--fill '0,1,-1': " + byte},
      {"--insert 0,10001,0", "--insert '0,10001,0': " + count},
      {"--insert 0,1,100AA", "--insert '0,1,100AA': " + byte},
      {"--delete 0,10001", "--delete '0,10001': " + count},
      {"--delete 100000000,1", "--delete '100000000,1': " + addr},
      {"--checksum 0,100000005", "--checksum '0,100000005': " + range},
      {"--checksum 100000000,100000005", "--checksum '100000000,100000005': " + range},
      {"--checksum 0,3 --force 100FF --at 3", "--force '100FF': " + byte},
      {"--checksum 0,3 --at 100000003", "--at '100000003': " + addr},
      {"--decimal --fill 4294967296,1,170", "--fill '4294967296,1,170': " + addr},
      {"--decimal --fill 0,65537,1", "--fill '0,65537,1': " + countd},
      {"--decimal --fill 0,1,65706", "--fill '0,1,65706': " + byted},
      {"--decimal --delete 0,-65535", "--delete '0,-65535': " + countd},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    ran got = run(std::string(r.args) + " --save w.bin --type binary");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "rompad: " + r.err + "\n");
    EXPECT_FALSE(exists("w.bin"));
  }
}

// The widest numbers each field takes still go through, as what they say.
TEST_F(BatchArgs, TheWidestNumbersStillPass) {
  struct row {
    const char* args;
    std::string file;    // w.bin afterwards
  } rows[] = {
      // FFFFFFFF is the offset -1 as the field shows it: a's first byte
      // would land below 0, so the range starts at its second.
      {"--load a.bin --offset FFFFFFFF", "\x02\x03\x04"},
      {"--load a.bin --offset -80000000", ""},
      {"--decimal --load a.bin --offset -2147483648", ""},
      {"--fill 0,FFFF,AA", std::string(0xFFFF, '\xAA')},
      {"--decimal --fill 0,65535,170", std::string(0xFFFF, '\xAA')},
      {"--fill 0,1,0FF --fill 1,1,+1", "\xFF\x01"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    std::remove((dir + "/w.bin").c_str());
    ran got = run(std::string(r.args) + " --save w.bin --type binary");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(read("w.bin"), r.file);
  }
}

// A forcing byte with nowhere to go would be dropped unseen.
TEST_F(BatchArgs, ForceNeedsAt) {
  ran got = run("--load a.bin --checksum 0,3 --force 0 --save w.bin --type binary");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "rompad: --force: needs --at ADDR, where the byte that forces the sum is stored\n");
  EXPECT_EQ(got.out, "");
  EXPECT_FALSE(exists("w.bin"));
}

}  // namespace

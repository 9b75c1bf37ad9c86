// Batch mode's exit status: every read error, a sum that cannot be written,
// and data lost past the buffer's end fail the run, with a message that
// names the file or option and the reason; nothing after it runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "batch_cli.h"

namespace {

class BatchStatus : public batch_cli {
 protected:
  void SetUp() override {
    batch_cli::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(mkdir((dir + "/fold").c_str(), 0700), 0);
    put("a.bin", "\x01\x02\x03\x04");
    put("r16.bin", "0123456789abcdef");
    put("s.txt", "0102030405060708\r\n");
    put("top.s37", "S3092000000001020304CC\r\nS70500000000FA\r\n");
    put("top.hex", ":0400000001020304F2\r\n:020000042000DA\r\n:0400000001020304F2\r\n:00000001FF\r\n");
    put("half.hex", ":020000041000EA\r\n:0400000001020304F2\r\n:00000001FF\r\n");
  }
};

TEST_F(BatchStatus, Table) {
  const std::string past = "tran2bin:  data past the buffer's end (1FFFFFFF) dropped, from ";
  struct row {
    const char* args;    // a save of w.bin follows each
    std::string err;     // the whole of standard error
    const char* redirect;
  } rows[] = {
      {"--load fold --type intel", "rompad: fold: tran2bin:  read error: Is a directory\n", ">out"},
      {"--load fold --type motorola", "rompad: fold: tran2bin:  read error: Is a directory\n",
       ">out"},
      {"--load fold --type tek", "rompad: fold: tran2bin:  read error: Is a directory\n", ">out"},
      {"--load fold --type straight", "rompad: fold: tran2bin:  read error: Is a directory\n",
       ">out"},
      {"--load fold --type binary", "rompad: fold: tran2bin:  read error: Is a directory\n",
       ">out"},
      {"--load fold", "rompad: fold: guesstype:  read error: Is a directory\n", ">out"},
      {"--load a.bin --checksum 0,3",
       "rompad: --checksum '0,3': failed to write the sum to standard output: No space left on "
       "device\n",
       ">/dev/full"},
      {"--load a.bin --checksum 0,3 --force 0",
       "rompad: --force: needs --at ADDR, where the byte that forces the sum is stored\n", ">out"},
      {"--load top.s37", "rompad: top.s37:1: " + past + "20000000: S3092000000001020304CC\n", ">out"},
      {"--load top.hex", "rompad: top.hex:3: " + past + "20000000: :0400000001020304F2\n", ">out"},
      {"--load half.hex --positions 1/2",
       "rompad: half.hex:2: " + past + "20000000: :0400000001020304F2\n", ">out"},
      {"--load r16.bin --type binary --offset 1FFFFFF8", "rompad: r16.bin: " + past + "20000000\n", ">out"},
      {"--load s.txt --type straight --offset 1FFFFFFC", "rompad: s.txt: " + past + "20000000\n",
       ">out"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    ran got = run(std::string(r.args) + " --save w.bin --type binary", r.redirect);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, r.err);
    EXPECT_FALSE(exists("w.bin"));
  }
  // A range that keeps the data inside the buffer loses nothing.
  ran got = run("--load r16.bin --type binary --offset 1FFFFFF8 --range 0,7 --save w.bin "
                "--type binary --range 1FFFFFF8,1FFFFFFF");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(read("w.bin"), "01234567");
}

}  // namespace

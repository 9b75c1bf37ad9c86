// Batch mode's command lines that go wrong: the exit status, the message
// on standard error, and what must not be left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch_cli.h"

namespace {

class BatchMsg : public batch_cli {
 protected:
  void SetUp() override {
    batch_cli::SetUp();
    if (HasFatalFailure()) return;
    put("a.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
    put("bad.hex", ":0400000001020304F2\r\n:040010000102\r\n:00000001FF\r\n");
    put("sum.hex", ":0400000001020304F3\r\n:00000001FF\r\n");
    // Three bytes at 0xFFFE..0x10000: the last one is past Tektronix's reach.
    put("high.s28", "S20700FFFE010203F5\r\nS804000000FB\r\n");
  }
};

TEST_F(BatchMsg, Table) {
  struct row {
    const char* args;
    int status;
    const char* err;       // the whole of standard error
    const char* absent;    // a file that must not exist afterwards, or ""
  } rows[] = {
      {"--load none.hex --save x.bin", 1, "rompad: chkfile:  'none.hex', file does not exist\n",
       "x.bin"},
      {"--load none.hex --type intel", 1, "rompad: chkfile:  'none.hex', file does not exist\n", ""},
      {"--load a.hex --offset 1zz", 1,
       "rompad: --offset '1zz': Failed to recognize input as a number\n", ""},
      {"--load a.hex --offset 0x10 --range 5,1", 1,
       "rompad: --range '5,1': Invalid range specification\n", ""},
      {"--load a.hex --range 10", 1, "rompad: --range '10': Failed to recognize input as numbers\n",
       ""},
      {"--load a.hex --type ram --range 0,100000", 1,
       "rompad: --range '0,100000': Memory range too high, can't read or write extended RAM\n", ""},
      {"--load a.hex --positions 3/2", 1,
       "rompad: --positions '3/2': not one of all, 1/2, 2/2, 1/4, 2/4, 3/4, 4/4\n", ""},
      {"--load a.hex --type hex", 1,
       "rompad: --type 'hex': not one of binary, intel, motorola, tek, straight, ram\n", ""},
      {"--fill 10,0,FF", 1,
       "rompad: --fill '10,0,FF': Failed to recognize input as a valid number (1 - 0xFFFF)\n", ""},
      {"--decimal --fill 10,0,255", 1,
       "rompad: --fill '10,0,255': Failed to recognize input as a valid number (1 - 65535)\n", ""},
      {"--fill 10,1,100", 1,
       "rompad: --fill '10,1,100': Failed to recognize input as a valid byte (0 - 0xFF)\n", ""},
      {"--insert 20000000,1,0", 1,
       "rompad: --insert '20000000,1,0': Failed to recognize input as a valid address\n", ""},
      {"--fill 1FFFFFFF,2,0", 1,
       "rompad: --fill '1FFFFFFF,2,0': Failed to recognize input as a valid number (1 - 0xFFFF)\n",
       ""},
      {"--checksum 0,3 --force 1FF --at 3", 1,
       "rompad: --force '1FF': Failed to recognize input as a valid byte (0 - 0xFF)\n", ""},
      {"--load a.hex --ff", 1,
       "rompad: --ff: unknown option, or not one of this operation's (see --help)\n", ""},
      {"--type intel", 1,
       "rompad: --type: unknown option, or one that must follow an operation (see --help)\n", ""},
      {"--load", 1, "rompad: --load: a value must follow\n", ""},
      {"--decimal", 1, "rompad: no operation given (see --help)\n", ""},
      // A bad option stops everything: nothing is saved.
      {"--load a.hex --save y.bin --fill zz", 1,
       "rompad: --fill 'zz': Failed to recognize input as a valid address\n", "y.bin"},
      // A bad record: its file and line; what follows does not run.
      {"--load bad.hex --save z.bin", 1,
       "rompad: bad.hex:2: tran2bin:  bad INTEL record format: :040010000102\n", "z.bin"},
      {"--load sum.hex", 1,
       "rompad: sum.hex:1: tran2bin:  warning, bad INTEL checksum - :0400000001020304F3\n", ""},
      {"--load high.s28 --save t.tek --type tek", 1,
       "rompad: t.tek: hexflush:  address too large for Tekhex format\n", ""},
      {"--load a.hex --save nodir/x.hex", 1,
       "rompad: hexopen:  failed to open 'nodir/x.hex': No such file or directory\n", "nodir"},
      // The program's own files, which it replaces and deletes: no save.
      {"--load a.hex --save rom-pad.CKP", 1,
       "rompad: 'rom-pad.CKP' is ROMPAD's own spill or checkpoint file; save under another name\n",
       "rom-pad.BAK"},
      {"--load a.hex --save ./rom-pad.TMP", 1,
       "rompad: './rom-pad.TMP' is ROMPAD's own spill or checkpoint file; save under another name\n",
       "rom-pad.TMP"},
      {"--load a.hex --delete 10,1", 0, "rompad: --delete '10,1': Past end-of-file; nothing to delete.\n",
       ""},
      {"--load a.hex --save ok.bin --type binary", 0, "", ""},
      // An input that never ends: the load stops where nothing more can land.
      {"--load /dev/zero --type binary --range 0,FFF --save zero.bin", 0, "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    ran got = run(r.args);
    EXPECT_EQ(got.status, r.status);
    EXPECT_EQ(got.err, r.err);
    if (*r.absent) {
      EXPECT_FALSE(exists(r.absent));
    }
  }
  EXPECT_EQ(read("ok.bin"), std::string("\x01\x02\x03\x04"));
  EXPECT_EQ(read("zero.bin"), std::string(0x1000, '\0'));
}

// A save that fails half-way leaves nothing under the target's name, and an
// old file there gets its name back.
TEST_F(BatchMsg, FailedSaveLeavesNoPartFile) {
  ran got = run("--load high.s28 --save t.tek --type tek");
  EXPECT_EQ(got.status, 1);
  EXPECT_FALSE(exists("t.tek")) << read("t.tek");
  put("old.tek", "/00000000\r\n");
  got = run("--load high.s28 --save old.tek --type tek");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(read("old.tek"), "/00000000\r\n");
}

// A load that condenses and spills under a small memory budget: the buffer's
// "please standby" lines are not for a script, and the data comes out whole.
TEST_F(BatchMsg, SpillSaysNothing) {
  std::string img(300000, '\0');
  for (size_t i = 0; i < img.size(); i++) img[i] = static_cast<char>(i * 7 + (i >> 9));
  put("big.bin", img);
  setenv("ROMPAD_MEMORY", "64k", 1);
  ran got = run("--load big.bin --type binary --save big.s37 --type motorola --save back.bin "
                "--type binary");
  unsetenv("ROMPAD_MEMORY");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(read("back.bin") == img);
  EXPECT_FALSE(exists("rom-pad.CKP"));
}

// A line longer than the reader's piece is read in pieces, but a report
// names the file's own line: each piece of the first line is line 1, and
// the bad record after it is line 2, where a user will look for it.
TEST_F(BatchMsg, LongLineKeepsItsNumber) {
  const std::string first = ":" + std::string(4200, 'G');
  put("long.hex", first + "\r\n:040010000102\r\n:00000001FF\r\n");
  ran got = run("--load long.hex");
  EXPECT_EQ(got.status, 1);
  const std::string bad = "tran2bin:  bad INTEL record format: ";
  EXPECT_EQ(got.err, "rompad: long.hex:1: " + bad + first.substr(0, 4095) + "\n" +
                         "rompad: long.hex:1: " + bad + first.substr(4095) + "\n" +
                         "rompad: long.hex:2: " + bad + ":040010000102\n");
}

// The type of a pipe is not guessed: reading its first byte would take it
// from the load (binary data shifted by one byte, "abc" read as the
// Straight hex "bc"), and a named pipe with no writer would never answer.
// With --type the pipe loads whole.
TEST_F(BatchMsg, PipeTypeIsNotGuessed) {
  put("z.bin", std::string("\0\1\2\3", 4));
  ASSERT_EQ(mkfifo((dir + "/p.fifo").c_str(), 0600), 0);
  struct {
    const char* cmd;
    int status;
    const char* err;
    bool saved;          // w.bin holds z.bin's bytes afterwards (else: no w.bin)
  } cases[] = {
      {"cat z.bin | timeout 20 '@' --load /dev/stdin --save w.bin --type binary", 1,
       "rompad: guesstype:  '/dev/stdin' is no plain file; its type is not guessed\n", false},
      {"printf abc | timeout 20 '@' --load /dev/stdin --save w.bin --type binary", 1,
       "rompad: guesstype:  '/dev/stdin' is no plain file; its type is not guessed\n", false},
      {"timeout 20 '@' --load p.fifo --save w.bin --type binary </dev/null", 1,
       "rompad: guesstype:  'p.fifo' is no plain file; its type is not guessed\n", false},
      {"cat z.bin | timeout 20 '@' --load /dev/stdin --type binary --save w.bin", 0, "", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    std::string cmd = c.cmd;
    cmd.replace(cmd.find('@'), 1, ROMPAD);
    remove((dir + "/w.bin").c_str());
    int s = system(("cd '" + dir + "' && " + cmd + " >out 2>err").c_str());
    EXPECT_EQ(WIFEXITED(s) ? WEXITSTATUS(s) : -1, c.status);
    EXPECT_EQ(read("err"), c.err);
    EXPECT_EQ(exists("w.bin"), c.saved);
    if (c.saved) {
      EXPECT_EQ(read("w.bin"), read("z.bin"));
    }
  }
}

// A save into a named pipe: a reader that takes it all gets every byte; a
// reader that leaves early fails the save (the write is refused) instead
// of leaving ROMPAD writing into a pipe nobody reads, or ending it by
// SIGPIPE. The pipe stays a pipe either way.
TEST_F(BatchMsg, SaveIntoANamedPipe) {
  std::string img;
  for (int i = 0; i < 3 << 20; i++) img += static_cast<char>(i * 7 + i / 4096);
  put("z.bin", img);
  ASSERT_EQ(mkfifo((dir + "/p.fifo").c_str(), 0600), 0);
  struct {
    const char* reader;
    int status;
    const char* err;
  } cases[] = {
      {"cat p.fifo > got", 0, ""},
      {"head -c 100 p.fifo > got", 1,
       "rompad: p.fifo: hexflush:  error writing to disk, cause unkown, file not saved: Broken pipe\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.reader);
    const std::string cmd = "cd '" + dir + "' && { " + c.reader + " & } && timeout 20 '" + ROMPAD +
                            "' --load z.bin --type binary --save p.fifo --type binary >out 2>err; "
                            "st=$?; wait; exit $st";
    const int s = system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(s) ? WEXITSTATUS(s) : -1, c.status);
    EXPECT_EQ(read("err"), c.err);
    struct stat st;
    EXPECT_TRUE(lstat((dir + "/p.fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    if (c.status == 0) {
      EXPECT_TRUE(read("got") == img) << read("got").size() << " bytes came";
    }
  }
}

// Straight hex that never ends (a pipe that goes on for ever): its bytes
// follow on, so the load stops where nothing more can land.
TEST_F(BatchMsg, EndlessStraightInputStops) {
  std::string c = "cd '" + dir + "' && yes A5A5A5A5A5A5A5A5 | timeout 30 '" + ROMPAD +
                  "' --load /dev/stdin --type straight --range 0,FFF --save s.bin --type binary"
                  " >out 2>err";
  const int s = system(c.c_str());
  EXPECT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << s << " " << read("err");
  EXPECT_EQ(read("s.bin"), std::string(0x1000, '\xA5'));
}

TEST_F(BatchMsg, HelpAndNoTerminal) {
  ran got = run("--help");
  EXPECT_EQ(got.status, 0);
  for (const char* o : {"--load", "--save", "--type", "--offset", "--range", "--positions", "--ff",
                        "--fill", "--insert", "--delete", "--checksum", "--force", "--at",
                        "--decimal"})
    EXPECT_NE(got.out.find(o), std::string::npos) << o;
  EXPECT_EQ(got.err, "");
  // No terminal at all, and none wanted: TERM unset, no tty on any stream.
  std::string c = "cd '" + dir + "' && env -u TERM setsid '" + ROMPAD +
                  "' --load a.hex --save n.s19 --type motorola </dev/null >out 2>err";
  EXPECT_EQ(system(c.c_str()), 0) << read("err");
  EXPECT_EQ(read("err"), "");
  EXPECT_EQ(read("n.s19").substr(0, 4), "S003");
}

}  // namespace

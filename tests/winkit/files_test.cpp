// DOS handle files, their fault switch and the text-mode streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tmpfs.h"
#include "tests/peer.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a folder of its own, named from the process id and the test name, so parallel
// runs don't meet. The members are public because three_calls, a free function, uses the folder
// and its helpers through a Files pointer.
class Files : public ::testing::Test {
 public:
  fs::path dir;
  void SetUp() override {
    hl_begin();
    // A parameterised test's name holds a '/': one folder, not a folder in
    // another that the clean-up would leave behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir = fs::temp_directory_path() / ("winkit_files_" + std::to_string(getpid()) + "_" + name);
    // A folder left by an earlier process with the same id would otherwise hand its files to this
    // test.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The fault switch lives outside the fixture object, and a count of -1 never runs out by
    // itself, so it is turned off here whether or not the test armed it.
    fil_fault(FIL_FAULT_NONE, 0, 0);
    fs::remove_all(dir);
  }
  std::string path(const char* name) { return (dir / name).string(); }
  void write_file(const char* name, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // bytes are in the file before any handle opens it.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
};

TEST_F(Files, CreateWriteSeekRead) {
  int h = -1;
  ASSERT_EQ(fil_create(path("a.bin").c_str(), &h, 0), 0);
  uint32_t done = 0;
  EXPECT_EQ(fil_write(h, "hello world", 11, &done), 0);
  EXPECT_EQ(done, 11u);
  // The position goes in and comes back through pos. From 6 in an 11-byte file only 5 bytes are
  // left, so the 16-byte read is short without being an error, and the zeroed buffer ends the
  // string.
  int64_t pos = 6;
  EXPECT_EQ(fil_seek(h, 0, &pos), 0);
  char buf[16] = {};
  EXPECT_EQ(fil_read(h, buf, 16, &done), 0);
  EXPECT_EQ(done, 5u);
  EXPECT_STREQ(buf, "world");
  // Origin 2 counts from the end: 11 - 5 = 6, which the call stores back in pos.
  pos = -5;
  EXPECT_EQ(fil_seek(h, 2, &pos), 0);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(fil_close(h), 0);
  // Create truncates.
  ASSERT_EQ(fil_create(path("a.bin").c_str(), &h, 0), 0);
  fil_close(h);
  EXPECT_EQ(fs::file_size(path("a.bin")), 0u);
}

TEST_F(Files, OpenModesAndMissingFiles) {
  // A start value that is no failure value shows that the failed open itself stores -1. The code 2
  // is DOS's "file not found".
  int h = 7;
  EXPECT_EQ(fil_open(path("none").c_str(), &h, 0), 2);
  EXPECT_EQ(h, -1);
  write_file("r.txt", "abc");
  ASSERT_EQ(fil_open(path("r.txt").c_str(), &h, 0), 0);
  // Starting at 1 proves that the refused write sets the count to 0.
  uint32_t done = 1;
  fil_write(h, "x", 1, &done);
  EXPECT_EQ(done, 0u);  // read-only handle
  fil_close(h);
  EXPECT_NE(fil_open(path("r.txt").c_str(), &h, 5), 0);
  EXPECT_NE(fil_create((dir / "no" / "such" / "dir").string().c_str(), &h, 0), 0);
  EXPECT_EQ(h, -1);
}

TEST_F(Files, RenameRefusesAnExistingTarget) {
  write_file("old", "1");
  write_file("taken", "2");
  // POSIX rename would silently replace the target, so the refusal has to come from fil_rename.
  EXPECT_NE(fil_rename(path("old").c_str(), path("taken").c_str()), 0);
  EXPECT_EQ(fil_rename(path("old").c_str(), path("new").c_str()), 0);
  EXPECT_TRUE(fs::exists(path("new")));
  EXPECT_FALSE(fs::exists(path("old")));
  // The source moved away in the rename before, so this one fails for want of a file.
  EXPECT_NE(fil_rename(path("old").c_str(), path("x").c_str()), 0);
}

// Disk set aside past a file's end leaves its size and bytes alone, and
// the trim gives it back; a pipe refuses it.
TEST_F(Files, ReserveSetsDiskAsideAndTrimGivesItBack) {
  int h = -1;
  ASSERT_EQ(fil_create(path("out").c_str(), &h, 0), 0);
  uint32_t done = 0;
  ASSERT_EQ(fil_write(h, "0123456789", 10, &done), 0);
  struct stat st;
  // The reservation starts at offset 10, the file's present end. The size must stay 10 while the
  // blocks grow; st_blocks counts units of 512 bytes whatever the file system's block size.
  ASSERT_EQ(fil_reserve(h, 10, 8 << 20), 0);
  ASSERT_EQ(fstat(h, &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_GE(st.st_blocks * 512, 8 << 20);
  // These two bytes must land at offset 10, which the read-back below confirms: reserving may not
  // move the handle's position.
  ASSERT_EQ(fil_write(h, "ab", 2, &done), 0);
  EXPECT_EQ(fil_trim(h), 0);
  ASSERT_EQ(fstat(h, &st), 0);
  // The bound is loose because file systems round up to whole blocks; it need only be far below
  // the 8 MiB set aside.
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  fil_close(h);
  std::ifstream in(path("out"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0123456789ab");

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(fil_reserve(fds[1], 0, 1 << 20), -1);
  EXPECT_EQ(fil_trim(fds[1]), -1);
  close(fds[0]);
  close(fds[1]);
}

// fil_createnew makes the program's own files, new: anything under the
// name (a plain file, which may be another run's, a planted link whether
// its target exists or not, a folder) is refused and left as it is.
TEST_F(Files, CreateNewNeverFollowsALink) {
  struct { const char* name; const char* there; int rc; } cases[] = {
      {"nothing there", "", 0},
      {"a plain file", "file", FIL_EEXIST},
      {"a link to a file", "link", FIL_EEXIST},
      {"a link to nowhere", "dangling", FIL_EEXIST},
      {"a folder", "folder", FIL_EEXIST},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = path("own.TMP"), victim = path("victim"), nowhere = path("nowhere");
    // remove_all takes away a link itself, not its target, and also clears the file or folder of
    // the round before.
    fs::remove_all(p);
    fs::remove(nowhere);
    write_file("victim", "keep me");
    const std::string there = c.there;
    if (there == "file") write_file("own.TMP", "stale bytes");
    if (there == "link") fs::create_symlink(victim, p);
    if (there == "dangling") fs::create_symlink(nowhere, p);
    if (there == "folder") fs::create_directory(p);
    int h = 7;
    EXPECT_EQ(fil_createnew(p.c_str(), &h), c.rc);
    if (c.rc == 0) {
      ASSERT_GE(h, 0);
      uint32_t done = 0;
      EXPECT_EQ(fil_write(h, "new", 3, &done), 0);
      fil_close(h);
      // symlink_status does not follow links, so a link to a regular file would fail here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
      EXPECT_EQ(fs::file_size(p), 3u);
      // The mask keeps the nine permission bits, so equality means exactly 0600: nothing for group
      // or others.
      EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    } else {
      EXPECT_EQ(h, -1);
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(p)), there == "link" || there == "dangling");
      if (there == "file") {
        std::ifstream old(p, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "stale bytes");
      }
    }
    // Checked in every round: a create that followed the link would have truncated the victim, and
    // one through the dangling link would have brought the missing target into being.
    std::ifstream in(victim, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");
    EXPECT_FALSE(fs::exists(nowhere));
  }
}

TEST_F(Files, FindReportsSizeNameAndWildcards) {
  write_file("DATA.HEX", std::string(300, 'x'));
  fs::create_directory(path("sub"));
  fil_info info{};
  ASSERT_EQ(fil_find(path("DATA.HEX").c_str(), 0, &info), 0);
  EXPECT_EQ(info.size, 300);
  EXPECT_STREQ(info.name, "DATA.HEX");
  EXPECT_EQ(info.attribute & 0x10, 0);
  EXPECT_NE(info.date, 0);
  // The pattern is lower case and the file upper case: matching ignores case, as in DOS.
  ASSERT_EQ(fil_find(path("*.hex").c_str(), 0, &info), 0);
  EXPECT_STREQ(info.name, "DATA.HEX");
  EXPECT_NE(fil_find(path("*.bin").c_str(), 0, &info), 0);
  EXPECT_NE(fil_find(path("missing").c_str(), 0, &info), 0);
  // 0x10 is the DOS directory attribute. A search without it passes folders by, and the same name
  // is found once it is asked for.
  EXPECT_NE(fil_find(path("sub").c_str(), 0, &info), 0);
  ASSERT_EQ(fil_find(path("sub").c_str(), 0x10, &info), 0);
  EXPECT_EQ(info.attribute & 0x10, 0x10);
}

TEST_F(Files, DiskFreeIsPositive) { EXPECT_GT(fil_diskfree(0), 0); }

struct fault_case {
  const char* name;
  int kind, after, count;
  // The switch lets "after" calls through, then fails "count" of them, or all later ones for -1.
  // After 1 and count -1 fail calls 1 and 2, giving 0b110; after 0 and count 2 give 0b011.
  int fail_at;  // which of three calls fail: bit i for call i
};

class FaultSwitch : public Files, public ::testing::WithParamInterface<fault_case> {};

// Runs three creates or renames and returns which failed.
static int run_three(int kind, const std::string& dir) {
  int failed = 0;
  for (int i = 0; i < 3; i++) {
    std::string f = dir + "/f" + std::to_string(i);
    int h = -1;
    bool bad = false;
    if (kind == FIL_FAULT_CREATE) {
      bad = fil_create(f.c_str(), &h, 0) != 0 || h < 0;
      if (h >= 0) fil_close(h);
    } else {
      // The source is made with a plain stream, so only the rename itself can meet the armed
      // fault.
      std::ofstream(f) << "x";
      bad = fil_rename(f.c_str(), (f + ".new").c_str()) != 0;
    }
    if (bad) failed |= 1 << i;
  }
  return failed;
}

// Makes three calls of the fault's kind; bit i is set when call i failed.
static int three_calls(Files* t, int kind) {
  if (kind == FIL_FAULT_CREATE || kind == FIL_FAULT_RENAME) return run_three(kind, t->dir.string());
  int failed = 0;
  int h = -1;
  // The fault is armed now; the file is set up with plain streams.
  t->write_file("data", "0123456789abcdef");
  // Mode 2 opens for reading and writing, as one handle serves all the kinds below. In the spec
  // that arms seek and create together, opening an existing file must not trip the create fault.
  EXPECT_EQ(fil_open(t->path("data").c_str(), &h, 2), 0);
  for (int i = 0; i < 3; i++) {
    uint32_t done = 0;
    char buf[4];
    bool bad = false;
    switch (kind) {
      // A short count is a failure too. Three reads of 4 take 12 of the 16 bytes, so the end of
      // the file never causes one.
      case FIL_FAULT_READ: bad = fil_read(h, buf, 4, &done) != 0 || done != 4; break;
      case FIL_FAULT_SEEK: {
        int64_t pos = i;
        bad = fil_seek(h, 0, &pos) != 0;
        break;
      }
      case FIL_FAULT_DISKFULL:
      // The count is what gives a full disk away, since that write returns 0 as if all were well.
      case FIL_FAULT_SHORTWRITE: bad = fil_write(h, "wxyz", 4, &done) != 0 || done != 4; break;
    }
    if (bad) failed |= 1 << i;
  }
  fil_close(h);
  return failed;
}

TEST_P(FaultSwitch, FailsTheRightCalls) {
  const fault_case& p = GetParam();
  fil_fault(p.kind, p.after, p.count);
  EXPECT_EQ(three_calls(this, p.kind), p.fail_at);
}

// Each row fails a different pattern of calls, so an off-by-one in either number shows: seek with
// after 1 and count 1 passes call 0, fails call 1 and passes call 2, which is 0b010.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultSwitch,
    ::testing::Values(fault_case{"read_now_once", FIL_FAULT_READ, 0, 1, 0b001},
                      fault_case{"read_after_one_forever", FIL_FAULT_READ, 1, -1, 0b110},
                      fault_case{"seek_second", FIL_FAULT_SEEK, 1, 1, 0b010},
                      fault_case{"diskfull_third", FIL_FAULT_DISKFULL, 2, 1, 0b100},
                      fault_case{"shortwrite_all", FIL_FAULT_SHORTWRITE, 0, -1, 0b111},
                      fault_case{"create_first_two", FIL_FAULT_CREATE, 0, 2, 0b011},
                      fault_case{"rename_second", FIL_FAULT_RENAME, 1, 1, 0b010}),
    [](const auto& info) { return std::string(info.param.name); });

// The text form of the fault switch (ROMPAD_FAULT): what it arms, and that
// a malformed text arms nothing at all.
struct spec_case {
  // Items are kind:after or kind:after:count, joined by commas. Without a count the fault has no
  // end.
  const char* text;
  int result;
  int kind;     // the kind whose three calls are then made
  int fail_at;
};

class FaultSpec : public Files, public ::testing::WithParamInterface<spec_case> {};

TEST_P(FaultSpec, ArmsWhatItSays) {
  const spec_case& p = GetParam();
  EXPECT_EQ(fil_fault_spec(p.text), p.result);
  // For a refused text the expected mask is 0, so three clean calls prove that nothing was armed.
  EXPECT_EQ(three_calls(this, p.kind), p.fail_at);
}

// "diskfull:0" gives 0b111 because the missing count means forever. The seek and create text
// stands twice, once for each kind it arms. A count of -1 is accepted, but a count of 0, a
// negative "after" and a trailing space are refused. Cases are named by index because gtest allows
// no colons or commas in names.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultSpec,
    ::testing::Values(spec_case{"diskfull:2", 0, FIL_FAULT_DISKFULL, 0b100},
                      spec_case{"diskfull:0", 0, FIL_FAULT_DISKFULL, 0b111},
                      spec_case{"shortwrite:1:1", 0, FIL_FAULT_SHORTWRITE, 0b010},
                      spec_case{"read:0:-1", 0, FIL_FAULT_READ, 0b111},
                      spec_case{"seek:1:1,create:0", 0, FIL_FAULT_SEEK, 0b010},
                      spec_case{"seek:1:1,create:0", 0, FIL_FAULT_CREATE, 0b111},
                      spec_case{"rename:2", 0, FIL_FAULT_RENAME, 0b100},
                      spec_case{"", -1, FIL_FAULT_DISKFULL, 0},
                      spec_case{"diskfull", -1, FIL_FAULT_DISKFULL, 0},
                      spec_case{"diskfull:", -1, FIL_FAULT_DISKFULL, 0},
                      spec_case{"diskfull:x", -1, FIL_FAULT_DISKFULL, 0},
                      spec_case{"diskfull:-1", -1, FIL_FAULT_DISKFULL, 0},
                      spec_case{"diskfull:1:0", -1, FIL_FAULT_DISKFULL, 0},
                      spec_case{"diskfull:1 ", -1, FIL_FAULT_DISKFULL, 0},
                      spec_case{"floppy:1", -1, FIL_FAULT_DISKFULL, 0},
                      // One bad item arms none of the good ones before it.
                      spec_case{"diskfull:0,seek:z", -1, FIL_FAULT_DISKFULL, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Files, DiskFullWritesNothingAndTheDiskReadsFull) {
  int h = -1;
  ASSERT_EQ(fil_create(path("full").c_str(), &h, 0), 0);
  fil_fault(FIL_FAULT_DISKFULL, 0, -1);
  uint32_t done = 99;
  EXPECT_EQ(fil_write(h, "abcd", 4, &done), 0);  // as DOS: no error, nothing written
  EXPECT_EQ(done, 0u);
  // The armed fault also lowers the reported free space, so a program that asks after an empty
  // write gets a matching answer; clearing it brings the real figure back.
  EXPECT_LT(fil_diskfree(0), 4096);
  fil_close(h);
  EXPECT_EQ(fs::file_size(path("full")), 0u);
  fil_fault(FIL_FAULT_NONE, 0, 0);
  EXPECT_GT(fil_diskfree(0), 4096);
}

// The free space of the file system a file goes to, not the current
// directory's: a full 64 KiB tmpfs reads as full through the handle and the
// path, while the current directory has room.
TEST_F(Files, FreeSpaceOfTheFileSystemWrittenTo) {
  EXPECT_EQ(fil_handlefree(-1), -1);
  fs::create_directories(path("small"));
  if (!tmpfs_mount(path("small"), "64k")) PEER_MISSING("no tmpfs mount allowed here");
  const std::string f = path("small/f");
  // Asked before the file exists, so the path need not name an existing file.
  EXPECT_LE(fil_pathfree(f.c_str()), 64 * 1024);
  int h = -1;
  ASSERT_EQ(fil_create(f.c_str(), &h, 0), 0);
  EXPECT_LE(fil_handlefree(h), 64 * 1024);
  std::string block(4096, 'x');
  uint32_t done = 4096;
  // 64 blocks of 4096 are 256 KiB, four times the mount, so the loop must meet a short write; the
  // bound ends it if the size limit does not hold.
  for (int i = 0; i < 64 && done == 4096; i++) fil_write(h, block.data(), 4096, &done);
  EXPECT_LT(done, 4096u);   // the file system filled up
  EXPECT_LT(fil_handlefree(h), 4096);
  EXPECT_LT(fil_pathfree(f.c_str()), 4096);
  EXPECT_GT(fil_diskfree(0), 4096);
  fil_close(h);
  // The unmount has to come before TearDown, whose remove_all cannot delete a folder that is still
  // a mount point.
  tmpfs_umount(path("small"));
}

TEST_F(Files, ShortWriteWritesPart) {
  int h = -1;
  ASSERT_EQ(fil_create(path("short").c_str(), &h, 0), 0);
  fil_fault(FIL_FAULT_SHORTWRITE, 0, 1);
  uint32_t done = 0;
  fil_write(h, "abcdefgh", 8, &done);
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, 8u);
  fil_close(h);
  // The reported count must be what really reached the file, since callers have only that to go
  // by.
  EXPECT_EQ(fs::file_size(path("short")), done);
}

struct text_case {
  const char* name;
  // A std::string with an explicit length where needed, not a C string, so the byte count is
  // exact.
  std::string bytes;
  const char* mode;
  std::string want;
};

class TextMode : public Files, public ::testing::WithParamInterface<text_case> {};

TEST_P(TextMode, ReadsAsDosDoes) {
  const text_case& p = GetParam();
  write_file("t", p.bytes);
  FILE* f = kit_fopen(path("t").c_str(), p.mode);
  ASSERT_NE(f, nullptr);
  std::string got;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = fgetc(f)) != EOF) got += (char)c;
  fclose(f);
  EXPECT_EQ(got, p.want);
}

// Only a CR directly before an LF is dropped: "a\r\r\nb" keeps its first CR and reads as "a\r\nb".
// Byte 0x1A ends a text stream, but in "rb" mode it and the CR come through. The literal is split
// after \x1a because a following b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, TextMode,
    ::testing::Values(
        text_case{"crlf", ":00\r\n:01\r\n", "r", ":00\n:01\n"},
        text_case{"ctrl_z_ends", "ab\r\n\x1a" "junk", "r", "ab\n"},
        text_case{"lone_cr_stays", "a\rb\r", "r", "a\rb\r"},
        text_case{"lf_only", "a\nb\n", "r", "a\nb\n"},
        text_case{"cr_cr_lf", "a\r\r\nb", "r", "a\r\nb"},
        text_case{"binary_untouched", std::string("a\r\n\x1a" "b", 5), "rb", std::string("a\r\n\x1a" "b", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, TextStreamTellsAndRewinds) {
  std::string big;
  for (int i = 0; i < 3000; i++) big += "S1\r\n";  // beyond one raw buffer
  write_file("t", big);
  FILE* f = kit_fopen(path("t").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[16];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "S1\n");
  // Positions count characters as read, not raw bytes: "S1\n" is 3, though 4 bytes were used up in
  // the file.
  EXPECT_EQ(ftell(f), 3);
  rewind(f);
  EXPECT_EQ(fgetc(f), 'S');
  // Putting the S back makes the first line whole again, so the loop below counts all 3000 lines.
  EXPECT_EQ(ungetc('S', f), 'S');
  int lines = 0;
  while (fgets(line, sizeof line, f)) {
    EXPECT_STREQ(line, "S1\n");
    lines++;
  }
  EXPECT_EQ(lines, 3000);
  // Offset 4 in the text is the '1' of the second line, after "S1\n" and 'S'. A raw offset of 4
  // would land on the 'S' instead.
  fseek(f, 4, SEEK_SET);
  EXPECT_EQ(fgetc(f), '1');
  fclose(f);
  EXPECT_EQ(kit_fopen(path("missing").c_str(), "r"), nullptr);
}

}  // namespace

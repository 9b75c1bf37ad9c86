// The spill to rom-pad.TMP / rom-pad.CKP, the checkpoint's life and the
// failures on the way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bufcase.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/seg.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "winkit/winkit.h"

using Spill = BufCase;

// Data at 0..0xFF, hole 0x100..0x1FF, data at 0x200..0x2FF.
static void holed() {
  for (int i = 0; i < 0x100; ++i) put(i, static_cast<uint8_t>(i));
  for (int i = 0; i < 0x100; ++i) put(0x200 + i, static_cast<uint8_t>(0xFF - i));
  packdat();
}

static std::vector<uint8_t> image() { return read(0, 0x300); }

static int fatal(void (*fn)()) {
  try {
    fn();
  } catch (const kit_exit_signal& e) {
    return e.status;
  }
  return -1;
}

TEST_F(Spill, HoleTakesNoRoom) {
  holed();
  auto before = image();
  int32_t size = buf_size(), begin = buf_begin();
  flushdat(0);
  EXPECT_TRUE(logged({"Creating spill file, please standby...", " "}));
  EXPECT_EQ(filesize("rom-pad.CKP"), 0x200);
  EXPECT_FALSE(exists("rom-pad.TMP"));
  EXPECT_NE(store.ckp, -1);
  EXPECT_EQ(image(), before);
  EXPECT_EQ(buf_size(), size);
  EXPECT_EQ(buf_begin(), begin);
  EXPECT_EQ(kindat(0x150), SEG_UNSET);
  EXPECT_EQ(kindat(0x250), SEG_FILE);
  EXPECT_EQ(get(0x250), 0xFF - 0x50);
  for (const segment* s = store.cur; s; s = s->prev) EXPECT_NE(s->kind, SEG_MEM);
  for (const segment* s = store.cur; s; s = s->next) EXPECT_NE(s->kind, SEG_MEM);
}

TEST_F(Spill, TwoSpillsInARow) {
  holed();
  flushdat(1);
  put(0x180, 0x77);  // into the hole, in memory
  auto before = image();
  flushdat(1);
  EXPECT_EQ(filesize("rom-pad.CKP"), 0x201);
  EXPECT_EQ(image(), before);
  EXPECT_EQ(get(0x180), 0x77);
  EXPECT_EQ(get(0x17F), 0xFF);
  EXPECT_EQ(kindat(0x17F), SEG_UNSET);
}

TEST_F(Spill, DelckpRemovesTheCheckpoint) {
  holed();
  flushdat(1);
  ASSERT_TRUE(exists("rom-pad.CKP"));
  delckp();
  freedat();
  EXPECT_EQ(store.ckp, -1);
  EXPECT_FALSE(exists("rom-pad.CKP"));
  EXPECT_FALSE(exists("rom-pad.TMP"));
}

TEST_F(Spill, OldCheckpointIsReplaced) {
  {
    FILE* f = std::fopen("rom-pad.CKP", "wb");  // left by an earlier run
    std::fputs("stale data from before", f);
    std::fclose(f);
  }
  put(0, 1);
  flushdat(1);
  EXPECT_EQ(filesize("rom-pad.CKP"), 1);
  EXPECT_EQ(get(0), 1);
}

// 2 MiB in 512 memory segments of 4096 bytes, each its own value: the spill
// writes it in two batches of 1 MiB.
static const int32_t BIG_SEGS = 512, BIG = BIG_SEGS * 4096;
static uint8_t bigbyte(int32_t a) { return static_cast<uint8_t>((a / 4096) * 7 + 1 + (a & 3)); }
static void big() {
  for (int32_t i = 0; i < BIG_SEGS; ++i) {
    posdat(i * 4096);
    store.fill_byte = static_cast<uint16_t>(i * 7 + 1);
    ASSERT_EQ(insdat(store.cur, store.cur_off, 4096, 1), 0);
  }
  store.fill_byte = 0xFF;
  for (int32_t a = 0; a < BIG; a += 4096)
    for (int k = 1; k < 4; ++k) put(a + k, bigbyte(a + k));
  packdat();
}

// The whole buffer from 0, through fillbuf.
static std::vector<uint8_t> whole() {
  std::vector<uint8_t> v;
  for (int32_t a = 0, n = buf_size(); a < n; a += 4096) {
    auto part = read(a, n - a < 4096 ? n - a : 4096);
    v.insert(v.end(), part.begin(), part.end());
  }
  return v;
}

static std::vector<uint8_t> filebytes(const std::string& path) {
  std::vector<uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  uint8_t b[65536];
  for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) v.insert(v.end(), b, b + n);
  std::fclose(f);
  return v;
}

static int memsegs() {
  int n = 0;
  for (const segment* s = firstseg(); s; s = s->next) n += s->kind == SEG_MEM;
  return n;
}

// A write of the new checkpoint that fails gives the spill up: rom-pad.TMP
// goes, the old checkpoint and every segment stay as they were, and the
// next spill that succeeds holds every byte. Cases: the memory segments'
// first or second batch, and the pieces copied out of an earlier checkpoint
// (after a first spill, with bytes typed since).
TEST_F(Spill, FailedWriteGivesTheSpillUp) {
  struct { const char* name; bool spilled; int after; } cases[] = {
      {"memory, first batch", false, 0},
      {"memory, second batch", false, 1},
      {"copied pieces, first batch", true, 0},
      {"copied pieces, second batch", true, 1},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    initdat();
    std::remove("rom-pad.CKP");
    msglog.clear();
    big();
    if (c.spilled) {
      ASSERT_EQ(flushdat(1), 0);
      for (int32_t a = 100; a < BIG; a += 65536) put(a, 0x5A);  // in memory again
    }
    const auto before = whole();
    ASSERT_EQ(before.size(), static_cast<size_t>(BIG));
    const auto oldckp = filebytes("rom-pad.CKP");
    const int oldh = store.ckp, mem = memsegs();

    fil_fault(FIL_FAULT_SHORTWRITE, c.after, 1);
    EXPECT_EQ(flushdat(1), -1);
    EXPECT_TRUE(haslog("flushdat:  short write on TMP file, spill given up"));
    EXPECT_STREQ(store.spillerr, "short write");
    EXPECT_FALSE(exists("rom-pad.TMP"));
    EXPECT_EQ(exists("rom-pad.CKP"), c.spilled);
    EXPECT_EQ(filebytes("rom-pad.CKP"), oldckp);
    EXPECT_EQ(store.ckp, oldh);
    EXPECT_EQ(memsegs(), mem);
    EXPECT_EQ(whole(), before);

    // The next spill: a checkpoint equal to the image, nothing in memory.
    ASSERT_EQ(flushdat(1), 0);
    EXPECT_STREQ(store.spillerr, "");
    EXPECT_EQ(memsegs(), 0);
    EXPECT_EQ(filebytes("rom-pad.CKP"), before);
    EXPECT_EQ(whole(), before);
  }
}

// A full disk during a spill ends the program, leaving the last complete
// checkpoint as it was (and no incomplete rom-pad.TMP beside it).
TEST_F(Spill, DiskFullIsFatal) {
  holed();
  ASSERT_EQ(flushdat(1), 0);
  put(0x180, 0x77);
  const auto oldckp = filebytes("rom-pad.CKP");
  ASSERT_EQ(oldckp.size(), 0x200u);
  fil_fault(FIL_FAULT_DISKFULL, 0, -1);
  EXPECT_EQ(fatal([] { flushdat(1); }), 1);
  EXPECT_TRUE(haslog("flushdat:  disk full, exiting!"));
  EXPECT_FALSE(exists("rom-pad.TMP"));
  EXPECT_EQ(filebytes("rom-pad.CKP"), oldckp);
  EXPECT_EQ(store.ckp, -1);
}

// A piece of the old checkpoint that cannot be read becomes fill bytes, and
// every byte after it still reads right.
TEST_F(Spill, UnreadablePieceBecomesFill) {
  for (int i = 0; i < 10000; ++i) put(i, static_cast<uint8_t>(i * 7));
  flushdat(1);
  fil_fault(FIL_FAULT_READ, 1, 1);  // the second 4096-byte piece
  flushdat(1);
  EXPECT_TRUE(haslog("flushdat:  read error"));
  EXPECT_EQ(filesize("rom-pad.CKP"), 10000);
  auto got = read(0, 10000);
  ASSERT_EQ(got.size(), 10000u);
  int lost = 0;
  for (int i = 0; i < 10000; ++i) {
    if (got[i] != static_cast<uint8_t>(i * 7)) {
      ++lost;
      EXPECT_EQ(got[i], 0xFF);
    }
  }
  EXPECT_GT(lost, 0);
  EXPECT_LE(lost, 4096);
  EXPECT_EQ(got[9999], static_cast<uint8_t>(9999 * 7));
}

TEST_F(Spill, SeekErrorsWhileReading) {
  for (int i = 0; i < 10; ++i) put(i, static_cast<uint8_t>(i + 1));
  flushdat(1);
  fil_fault(FIL_FAULT_SEEK, 0, 1);
  EXPECT_EQ(get(3), 0xFF);
  EXPECT_TRUE(haslog("getdat:  seek error"));
  fil_fault(FIL_FAULT_SEEK, 0, 1);
  auto got = read(0, 10);
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_TRUE(haslog("fillbuf:  seek error"));
  fil_fault(FIL_FAULT_READ, 0, 1);
  got = read(0, 10);
  EXPECT_EQ(got[5], 0xFF);
  EXPECT_TRUE(haslog("fillbuf:  read error"));
  EXPECT_EQ(get(3), 4);  // faults over: reads right again
}

TEST_F(Spill, CreateAndRenameFailuresAreFatal) {
  struct { int fault; const char* text; bool tmp_left; } cases[] = {
      {FIL_FAULT_CREATE, "flushdat:  unable to open TMP file, exiting!", false},
      {FIL_FAULT_RENAME, "flushdat:  unable to rename TMP file to CKP file", true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.text);
    initdat();
    put(0, 1);
    msglog.clear();
    fil_fault(c.fault, 0, 1);
    EXPECT_EQ(fatal([] { flushdat(1); }), 1);
    EXPECT_TRUE(haslog(c.text));
    EXPECT_EQ(exists("rom-pad.TMP"), c.tmp_left);
    EXPECT_EQ(store.ckp, -1);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    std::remove("rom-pad.TMP");
  }
}

TEST_F(Spill, DiskerrWithRoomContinues) {
  diskerr("hexflush", -1);
  EXPECT_TRUE(haslog("hexflush:  error writing to disk, cause unkown, continuing"));
}

TEST_F(Spill, CloseinRespectsLoading) {
  FILE* f = std::tmpfile();
  set_loadin(f);
  store.loading = 1;
  closein();
  EXPECT_TRUE(store.in_open);
  store.loading = 0;
  closein();
  EXPECT_FALSE(store.in_open);
  EXPECT_EQ(store.loadin, nullptr);
  closein();  // twice: nothing more

  static int calls;
  calls = 0;
  set_inclose([] { ++calls; });
  closein();
  EXPECT_EQ(calls, 1);
}

TEST_F(Spill, PrivateDirectoryWhenCwdUnwritable) {
  char out[4096];
  pickdir(out, sizeof out, 1, dir.c_str());
  EXPECT_STREQ(out, ".");

  pickdir(out, sizeof out, 0, dir.c_str());
  std::string want = dir + "/rompad-" + std::to_string(geteuid());
  EXPECT_EQ(std::string(out), want);
  struct stat st;
  ASSERT_EQ(lstat(want.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Open to others, or a symbolic link planted in its place: not used.
  chmod(want.c_str(), 0777);
  pickdir(out, sizeof out, 0, dir.c_str());
  EXPECT_STREQ(out, ".");
  std::filesystem::remove(want);
  std::filesystem::create_directory(dir + "/elsewhere");
  std::filesystem::create_directory_symlink(dir + "/elsewhere", want);
  pickdir(out, sizeof out, 0, dir.c_str());
  EXPECT_STREQ(out, ".");
}

TEST_F(Spill, FilesFollowTheChosenDirectory) {
  std::string priv = dir + "/priv";
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  std::snprintf(store.dir, sizeof store.dir, "%s", priv.c_str());
  holed();
  flushdat(1);
  EXPECT_EQ(filesize(priv + "/rom-pad.CKP"), 0x200);
  EXPECT_FALSE(exists("rom-pad.CKP"));
  EXPECT_EQ(get(0x2FF), 0);
  delckp();
  EXPECT_FALSE(exists(priv + "/rom-pad.CKP"));
}

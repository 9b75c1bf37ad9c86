// The spill to rom-pad.TMP / rom-pad.CKP, the checkpoint's life and the
// failures on the way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bufcase.h"
#include "tests/tmpfs.h"
#include "tests/peer.h"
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

// The same on a small file system that really fills up, while the current
// directory has room: the spill's own file system decides that the disk is
// full.
TEST_F(Spill, FullFileSystemEndsWithTheLastCheckpointWhole) {
  const std::string small = dir + "/small";
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  if (!tmpfs_mount(small, "64k")) PEER_MISSING("no tmpfs mount allowed here");
  std::snprintf(store.dir, sizeof store.dir, "%s", small.c_str());
  for (int i = 0; i < 40000; ++i) put(i, static_cast<uint8_t>(i * 13));
  const int first = flushdat(1);
  put(40000, 1);  // the next spill needs 40001 bytes more: no room
  const int status = fatal([] { flushdat(1); });
  const auto ckp = filebytes(small + "/rom-pad.CKP");
  const bool tmp = exists(small + "/rom-pad.TMP");
  tmpfs_umount(small);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(haslog("flushdat:  disk full, exiting!"));
  EXPECT_FALSE(tmp);
  ASSERT_EQ(ckp.size(), 40000u);
  int wrong = 0;
  for (int i = 0; i < 40000; ++i) wrong += ckp[i] != static_cast<uint8_t>(i * 13);
  EXPECT_EQ(wrong, 0);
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

// The private folder when the current directory cannot be written; when
// the folder of that name is no good (open to others, someone else's, a
// link, not a folder) a new one of another name is made for the run.
TEST_F(Spill, PrivateDirectoryWhenCwdUnwritable) {
  char out[4096];
  EXPECT_EQ(pickdir(out, sizeof out, 1, dir.c_str()), 0);
  EXPECT_STREQ(out, ".");

  const std::string want = dir + "/rompad-" + std::to_string(geteuid());
  EXPECT_EQ(pickdir(out, sizeof out, 0, dir.c_str()), 0);
  EXPECT_EQ(std::string(out), want);
  struct stat st;
  ASSERT_EQ(lstat(want.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  struct { const char* name; void (*spoil)(const std::string& d, const std::string& base); } cases[] = {
      {"open to others", [](const std::string& d, const std::string&) { chmod(d.c_str(), 0777); }},
      {"group may enter", [](const std::string& d, const std::string&) { chmod(d.c_str(), 0750); }},
      {"someone else's",
       [](const std::string& d, const std::string&) { ASSERT_EQ(lchown(d.c_str(), 12345, 12345), 0); }},
      {"a link to a folder",
       [](const std::string& d, const std::string& base) {
         std::filesystem::remove_all(d);
         std::filesystem::create_directory(base + "/elsewhere");
         std::filesystem::create_directory_symlink(base + "/elsewhere", d);
       }},
      {"a plain file",
       [](const std::string& d, const std::string&) {
         std::filesystem::remove_all(d);
         std::fclose(std::fopen(d.c_str(), "w"));
       }},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(want);
    std::filesystem::remove_all(dir + "/elsewhere");
    ASSERT_EQ(mkdir(want.c_str(), 0700), 0);
    if (c.name == std::string("someone else's") && geteuid() != 0) continue;  // only root can give it away
    c.spoil(want, dir);
    EXPECT_EQ(pickdir(out, sizeof out, 0, dir.c_str()), 1);
    const std::string got = out;
    EXPECT_EQ(got.rfind(want + "-", 0), 0u) << got;
    EXPECT_EQ(got.size(), want.size() + 7);
    ASSERT_EQ(lstat(out, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove_all(got);
  }
}

// A run that made a folder of its own keeps the files there and removes it
// with the checkpoint at the end.
TEST_F(Spill, FolderMadeForTheRunGoesWithTheCheckpoint) {
  const std::string taken = dir + "/rompad-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
  chmod(taken.c_str(), 0777);
  store.dir_made = pickdir(store.dir, sizeof store.dir, 0, dir.c_str());
  ASSERT_EQ(store.dir_made, 1);
  const std::string made = store.dir;
  holed();
  ASSERT_EQ(flushdat(1), 0);
  EXPECT_EQ(filesize(made + "/rom-pad.CKP"), 0x200);
  EXPECT_FALSE(exists(taken + "/rom-pad.CKP"));
  delckp();
  EXPECT_FALSE(exists(made));
  EXPECT_TRUE(exists(taken));
  EXPECT_STREQ(store.dir, "");
}

// A symbolic link planted as rom-pad.TMP (here or in the private folder) is
// never followed: its target keeps every byte and the spill ends as one
// that cannot create its file. A link as rom-pad.CKP is replaced, not
// followed; a stale plain rom-pad.TMP is replaced.
TEST_F(Spill, PlantedLinksAreNotFollowed) {
  struct { const char* name; const char* folder; const char* planted; bool link, spills; } cases[] = {
      {"link as rom-pad.TMP", ".", "rom-pad.TMP", true, false},
      {"link as rom-pad.TMP, private folder", "priv", "rom-pad.TMP", true, false},
      {"link as rom-pad.CKP", ".", "rom-pad.CKP", true, true},
      {"stale plain rom-pad.TMP", ".", "rom-pad.TMP", false, true},
  };
  const std::string victim = dir + "/victim.bin", priv = dir + "/priv";
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    store_reset();
    initdat();
    msglog.clear();
    const std::string folder = c.folder == std::string(".") ? "." : priv;
    std::snprintf(store.dir, sizeof store.dir, "%s", folder.c_str());
    const std::string at = folder + "/" + c.planted;
    for (const char* f : {"rom-pad.TMP", "rom-pad.CKP"}) std::filesystem::remove(folder + "/" + f);
    {
      FILE* f = std::fopen(victim.c_str(), "wb");
      std::fputs("the victim's own bytes", f);
      std::fclose(f);
    }
    if (c.link) std::filesystem::create_symlink(victim, at);
    else std::filesystem::copy_file(victim, at);
    holed();
    if (c.spills) {
      EXPECT_EQ(flushdat(1), 0);
      EXPECT_EQ(filesize(folder + "/rom-pad.CKP"), 0x200);
      EXPECT_FALSE(std::filesystem::is_symlink(folder + "/rom-pad.CKP"));
      EXPECT_FALSE(exists(folder + "/rom-pad.TMP"));
      EXPECT_EQ(get(0x2FF), 0);
    } else {
      EXPECT_EQ(fatal([] { flushdat(1); }), 1);
      EXPECT_TRUE(logged({"flushdat:  rom-pad.TMP is a link or not a plain file, left alone",
                          "flushdat:  unable to open TMP file, exiting!"}));
      EXPECT_TRUE(std::filesystem::is_symlink(at));
    }
    const std::string kept = "the victim's own bytes";
    EXPECT_EQ(filebytes(victim), std::vector<uint8_t>(kept.begin(), kept.end()));
  }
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

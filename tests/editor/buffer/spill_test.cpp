// The spill to rom-pad.TMP / rom-pad.CKP, the checkpoint's life and the
// failures on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bufcase.h"
#include "tests/tmpfs.h"
#include "tests/peer.h"
#include "editor/buffer/ckpfile.h"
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

// The spill and checkpoint files in a folder (rom-pad*), sorted.
static std::vector<std::string> spillfiles(const std::string& folder) {
  std::vector<std::string> v;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("rom-pad", 0) == 0) v.push_back(n);
  }
  std::sort(v.begin(), v.end());
  return v;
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

// A full disk during a spill: the spill moves to the private folder, where
// the new checkpoint takes over (the old one, here, goes); when that is full
// too, the spill is given up and the last complete checkpoint stays whole,
// no spill file left anywhere.
TEST_F(Spill, FullDiskMovesTheSpillOrGivesItUp) {
  const std::string priv = dir + "/rompad-" + std::to_string(geteuid());
  struct { const char* name; int count; bool moves; } cases[] = {
      {"full here only", 1, true},
      {"full everywhere", -1, false},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    store_reset();
    std::filesystem::remove_all(priv);
    initdat();
    msglog.clear();
    holed();
    ASSERT_EQ(flushdat(1), 0);
    put(0x180, 0x77);
    const auto before = image();
    const auto oldckp = filebytes("rom-pad.CKP");
    ASSERT_EQ(oldckp.size(), 0x200u);
    fil_fault(FIL_FAULT_DISKFULL, 0, c.count);
    const int r = flushdat(1);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    EXPECT_EQ(image(), before);
    // One checkpoint, in one place; no spill file left.
    EXPECT_EQ(spillfiles(dir), c.moves ? std::vector<std::string>{}
                                       : std::vector<std::string>{"rom-pad.CKP"});
    EXPECT_EQ(spillfiles(priv), c.moves ? std::vector<std::string>{"rom-pad.CKP"}
                                        : std::vector<std::string>{});
    if (c.moves) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(std::string(ckppath()), priv + "/rom-pad.CKP");
      EXPECT_EQ(filesize(priv + "/rom-pad.CKP"), 0x201);
      EXPECT_FALSE(exists("rom-pad.CKP"));
      delckp();
      EXPECT_FALSE(exists(priv + "/rom-pad.CKP"));
    } else {
      EXPECT_EQ(r, -1);
      EXPECT_TRUE(haslog("flushdat:  disk full on TMP file, spill given up"));
      EXPECT_STREQ(store.spillerr, "disk full");
      EXPECT_EQ(filebytes("rom-pad.CKP"), oldckp);
      EXPECT_NE(store.ckp, -1);
      EXPECT_EQ(kindat(0x180), SEG_MEM);
    }
  }
}

// The same on a small file system that really fills up as the current
// directory, while $TMPDIR has room: the second spill goes there, every
// byte right.
TEST_F(Spill, FullFolderSpillsToThePrivateFolder) {
  const std::string small = dir + "/small", priv = dir + "/rompad-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
  if (!tmpfs_mount(small, "64k")) PEER_MISSING("no tmpfs mount allowed here");
  ASSERT_EQ(chdir(small.c_str()), 0);
  for (int i = 0; i < 40000; ++i) put(i, static_cast<uint8_t>(i * 13));
  const int first = flushdat(1);
  const bool here = exists(small + "/rom-pad.CKP");
  put(40000, 1);  // the next spill needs 40001 bytes more: no room here
  const int second = flushdat(1);
  const std::vector<std::string> left = spillfiles(small);
  std::vector<uint8_t> got;
  for (int32_t a = 0; a < 40001; a += 4096) {
    const auto part = read(a, 40001 - a < 4096 ? 40001 - a : 4096);
    got.insert(got.end(), part.begin(), part.end());
  }
  const auto ckp = filebytes(priv + "/rom-pad.CKP");
  delckp();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  tmpfs_umount(small);
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(here);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(left, std::vector<std::string>{});
  ASSERT_EQ(got.size(), 40001u);
  ASSERT_EQ(ckp.size(), 40001u);
  int wrong = 0;
  for (int i = 0; i < 40000; ++i) wrong += got[i] != static_cast<uint8_t>(i * 13) || ckp[i] != got[i];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(got[40000], 1);
}

// A piece of the old checkpoint that cannot be read (or sought) gives the
// spill up, as a failed write does: its bytes exist nowhere else. Nothing
// changes; the next spill holds every byte.
TEST_F(Spill, UnreadablePieceGivesTheSpillUp) {
  struct { const char* name; int fault; const char* text; } cases[] = {
      {"read", FIL_FAULT_READ, "flushdat:  read error on CKP file, spill given up"},
      {"seek", FIL_FAULT_SEEK, "flushdat:  seek error on CKP file, spill given up"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    store_reset();
    initdat();
    msglog.clear();
    for (int i = 0; i < 10000; ++i) put(i, static_cast<uint8_t>(i * 7));
    ASSERT_EQ(flushdat(1), 0);
    put(20000, 1);
    const auto oldckp = filebytes("rom-pad.CKP");
    fil_fault(c.fault, 1, 1);  // the second 4096-byte piece
    EXPECT_EQ(flushdat(1), -1);
    EXPECT_TRUE(haslog(c.text));
    EXPECT_EQ(filebytes("rom-pad.CKP"), oldckp);
    EXPECT_EQ(spillfiles(dir), std::vector<std::string>{"rom-pad.CKP"});
    EXPECT_EQ(kindat(20000), SEG_MEM);
    auto got = read(0, 10000);
    ASSERT_EQ(got.size(), 10000u);
    int wrong = 0;
    for (int i = 0; i < 10000; ++i) wrong += got[i] != static_cast<uint8_t>(i * 7);
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(flushdat(1), 0);
    EXPECT_EQ(filesize("rom-pad.CKP"), 10001);
    EXPECT_EQ(read(0, 10000), got);
    EXPECT_EQ(get(20000), 1);
  }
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

// A spill file that cannot be made anywhere, or a rename that fails, gives
// the spill up: no file left, the old checkpoint (if any) as it was.
TEST_F(Spill, CreateAndRenameFailuresGiveTheSpillUp) {
  const std::string priv = dir + "/rompad-" + std::to_string(geteuid());
  struct { int fault; int count; const char* text; bool spilled; } cases[] = {
      {FIL_FAULT_CREATE, -1, "flushdat:  unable to open TMP file, spill given up", false},
      {FIL_FAULT_CREATE, -1, "flushdat:  unable to open TMP file, spill given up", true},
      {FIL_FAULT_RENAME, 1, "flushdat:  unable to rename TMP file to CKP file, spill given up", false},
      {FIL_FAULT_RENAME, 1, "flushdat:  unable to rename TMP file to CKP file, spill given up", true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.text + std::string(c.spilled ? ", after a spill" : ""));
    store_reset();
    for (const auto& e : spillfiles(dir)) std::filesystem::remove(dir + "/" + e);
    initdat();
    put(0, 1);
    if (c.spilled) {
      ASSERT_EQ(flushdat(1), 0);
    }
    put(1, 2);
    const auto oldckp = filebytes("rom-pad.CKP");
    const int oldh = store.ckp;
    msglog.clear();
    fil_fault(c.fault, 0, c.count);
    EXPECT_EQ(flushdat(1), -1);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    EXPECT_TRUE(haslog(c.text));
    EXPECT_EQ(store.ckp, oldh);
    EXPECT_EQ(spillfiles(dir), c.spilled ? std::vector<std::string>{"rom-pad.CKP"}
                                         : std::vector<std::string>{});
    EXPECT_EQ(spillfiles(priv), std::vector<std::string>{});
    EXPECT_EQ(filebytes("rom-pad.CKP"), oldckp);
    EXPECT_EQ(get(0), 1);
    EXPECT_EQ(get(1), 2);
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

// The private folder; when the folder of that name is no good (open to
// others, someone else's, a link, not a folder) a new one of another name
// is made for the run.
TEST_F(Spill, PrivateFolder) {
  char out[4096];
  const std::string want = dir + "/rompad-" + std::to_string(geteuid());
  EXPECT_EQ(pickdir(out, sizeof out, dir.c_str()), 0);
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
    EXPECT_EQ(pickdir(out, sizeof out, dir.c_str()), 1);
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
  store.ckpplace = CKP_PRIVATE;  // as when the current directory cannot take the files
  holed();
  ASSERT_EQ(flushdat(1), 0);
  ASSERT_EQ(store.dir_made, 1);
  const std::string made = store.dir;
  EXPECT_EQ(filesize(made + "/rom-pad.CKP"), 0x200);
  EXPECT_FALSE(exists(taken + "/rom-pad.CKP"));
  EXPECT_FALSE(exists("rom-pad.CKP"));
  delckp();
  EXPECT_FALSE(exists(made));
  EXPECT_TRUE(exists(taken));
  EXPECT_STREQ(store.dir, "");
}

// What may lie under rom-pad.CKP or rom-pad.TMP when a spill comes, here and
// in the private folder: a live run's file (its lock held), another user's,
// a link, a pipe, a folder, or a stale file of the user's own that no run
// holds. Only the stale ones are the run's to reuse: rom-pad.CKP is
// replaced, rom-pad.TMP deleted. Anything else is never followed, opened
// for writing or deleted: the run takes names of its own beside it, every
// byte reads right, and its Exit deletes only its own files.
TEST_F(Spill, NamesTakenAreLeftAlone) {
  enum { LIVE, LINK, DANGLING, FIFO, FOLDER, OTHERS, STALE };
  struct {
    const char* name;
    const char* planted;
    int what;
    bool shared;  // the run's checkpoint is rom-pad.CKP
  } cases[] = {
      {"a live run's rom-pad.CKP", "rom-pad.CKP", LIVE, false},
      {"a live run's rom-pad.TMP", "rom-pad.TMP", LIVE, true},
      {"a link as rom-pad.CKP", "rom-pad.CKP", LINK, false},
      {"a link as rom-pad.TMP", "rom-pad.TMP", LINK, true},
      {"a dangling link as rom-pad.CKP", "rom-pad.CKP", DANGLING, false},
      {"a named pipe as rom-pad.CKP", "rom-pad.CKP", FIFO, false},
      {"a folder as rom-pad.TMP", "rom-pad.TMP", FOLDER, true},
      {"another user's rom-pad.CKP", "rom-pad.CKP", OTHERS, false},
      {"another user's rom-pad.TMP", "rom-pad.TMP", OTHERS, true},
      {"a stale rom-pad.CKP of ours", "rom-pad.CKP", STALE, true},
      {"a stale rom-pad.TMP of ours", "rom-pad.TMP", STALE, true},
  };
  const std::string victim = dir + "/victim.bin", nowhere = dir + "/nowhere";
  const std::string priv = dir + "/rompad-" + std::to_string(geteuid());
  const std::string kept = "the victim's own bytes";
  for (int place : {CKP_HERE, CKP_PRIVATE}) {
    for (auto c : cases) {
      SCOPED_TRACE(std::string(c.name) + (place == CKP_HERE ? ", here" : ", private folder"));
      if (c.what == OTHERS && geteuid() != 0) continue;  // only root can give a file away
      store_reset();
      initdat();
      msglog.clear();
      std::filesystem::remove_all(priv);
      ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
      store.ckpplace = place;
      const std::string folder = place == CKP_HERE ? dir : priv;
      for (const auto& e : spillfiles(dir)) std::filesystem::remove_all(dir + "/" + e);
      const std::string at = folder + "/" + c.planted;
      {
        FILE* f = std::fopen(victim.c_str(), "wb");
        std::fputs(kept.c_str(), f);
        std::fclose(f);
      }
      int held = -1;
      switch (c.what) {
        case LIVE:
          held = open(at.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
          ASSERT_GE(held, 0);
          ASSERT_EQ(write(held, "live", 4), 4);
          ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);  // as another run holds it
          break;
        case LINK: std::filesystem::create_symlink(victim, at); break;
        case DANGLING: std::filesystem::create_symlink(nowhere, at); break;
        case FIFO: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
        case FOLDER: ASSERT_EQ(mkdir(at.c_str(), 0700), 0); break;
        case OTHERS:
        case STALE:
          std::filesystem::copy_file(victim, at);
          if (c.what == OTHERS) {
            ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
          }
          break;
      }
      holed();
      const auto before = image();
      ASSERT_EQ(flushdat(1), 0);
      const std::string name = ckppath();
      const std::string ckp = name.find('/') != std::string::npos ? name : dir + "/" + name;
      const std::string base = ckp.substr(ckp.rfind('/') + 1);
      EXPECT_EQ(ckp.substr(0, ckp.rfind('/')), folder);
      if (c.shared) {
        EXPECT_EQ(base, "rom-pad.CKP");
      } else {
        EXPECT_TRUE(base.size() == 18 && base.rfind("rom-pad-", 0) == 0 && base.substr(14) == ".CKP")
            << base;
      }
      EXPECT_EQ(filesize(ckp), 0x200);
      EXPECT_EQ(image(), before);
      // The planted thing as it was (a stale file of ours excepted).
      struct stat st;
      const bool there = lstat(at.c_str(), &st) == 0;
      if (c.what == STALE) {
        EXPECT_EQ(there, std::string(c.planted) == "rom-pad.CKP");
      } else {
        ASSERT_TRUE(there);
        if (c.what == LINK || c.what == DANGLING) { EXPECT_TRUE(S_ISLNK(st.st_mode)); }
        if (c.what == FIFO) { EXPECT_TRUE(S_ISFIFO(st.st_mode)); }
        if (c.what == FOLDER) { EXPECT_TRUE(S_ISDIR(st.st_mode)); }
        if (c.what == OTHERS) { EXPECT_EQ(st.st_uid, 65534u); }
        if (c.what == LIVE) { EXPECT_EQ(filebytes(at), std::vector<uint8_t>({'l', 'i', 'v', 'e'})); }
      }
      EXPECT_EQ(filebytes(victim), std::vector<uint8_t>(kept.begin(), kept.end()));
      EXPECT_FALSE(exists(nowhere));
      // A second spill keeps the run's names; Exit leaves only what was planted.
      put(0x180, 1);
      ASSERT_EQ(flushdat(1), 0);
      EXPECT_EQ(std::string(ckppath()), name);
      delckp();
      std::vector<std::string> left = spillfiles(folder);
      if (c.what == STALE) { EXPECT_EQ(left, std::vector<std::string>{}); }
      else { EXPECT_EQ(left, std::vector<std::string>{c.planted}); }
      if (held >= 0) close(held);
    }
  }
}

// Exit and a discarding load delete the run's own checkpoint only: a
// rom-pad.CKP the run did not make stays, whether the run never spilled or
// spilled under a name of its own, and so does a file put under the
// checkpoint's name behind the run's back.
TEST_F(Spill, ExitDeletesOnlyTheRunsOwnCheckpoint) {
  const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  auto plant = [&](const char* path) {
    FILE* f = std::fopen(path, "wb");
    std::fwrite(theirs.data(), 1, theirs.size(), f);
    std::fclose(f);
  };
  auto again = [] {
    freedat();
    initdat();
    holed();
  };
  // Never spilled.
  plant("rom-pad.CKP");
  holed();
  delckp();
  EXPECT_EQ(filebytes("rom-pad.CKP"), theirs);
  // Spilled beside a live run's rom-pad.CKP.
  again();
  const int held = open("rom-pad.CKP", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(flushdat(1), 0);
  EXPECT_NE(std::string(ckppath()), "rom-pad.CKP");
  delckp();
  close(held);
  EXPECT_EQ(spillfiles(dir), std::vector<std::string>{"rom-pad.CKP"});
  EXPECT_EQ(filebytes("rom-pad.CKP"), theirs);
  // The run's checkpoint replaced under its name by another file.
  std::remove("rom-pad.CKP");
  again();
  ASSERT_EQ(flushdat(1), 0);
  ASSERT_EQ(std::string(ckppath()), "rom-pad.CKP");
  plant("other");
  ASSERT_EQ(std::rename("other", "rom-pad.CKP"), 0);
  delckp();
  EXPECT_EQ(filebytes("rom-pad.CKP"), theirs);
}

// A signal that ends the program deletes the spill file being written and,
// in batch mode, the checkpoint (nothing could use it after); otherwise the
// checkpoint stays, as after any abnormal end.
TEST_F(Spill, SignalsDeleteWhatNothingCanUse) {
  for (int batch : {1, 0}) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(batch ? "batch, " : "") + strsignal(sig));
      for (const auto& e : spillfiles(dir)) std::filesystem::remove_all(dir + "/" + e);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ckp_dropondeath(batch);
        holed();
        if (flushdat(1) != 0) _exit(3);
        kill(getpid(), sig);
        _exit(4);
      }
      int st = 0;
      ASSERT_EQ(waitpid(pid, &st, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(st)) << "status " << st;
      EXPECT_EQ(WTERMSIG(st), sig);
      if (batch) { EXPECT_EQ(spillfiles(dir), std::vector<std::string>{}); }
      else { EXPECT_EQ(spillfiles(dir), std::vector<std::string>{"rom-pad.CKP"}); }
    }
  }
}

// Forced into the private folder (as when the current directory cannot be
// written), the files go there; Exit deletes them there.
TEST_F(Spill, FilesFollowTheChosenDirectory) {
  const std::string priv = dir + "/rompad-" + std::to_string(geteuid());
  store.ckpplace = CKP_PRIVATE;
  holed();
  ASSERT_EQ(flushdat(1), 0);
  EXPECT_EQ(filesize(priv + "/rom-pad.CKP"), 0x200);
  EXPECT_FALSE(exists("rom-pad.CKP"));
  EXPECT_EQ(get(0x2FF), 0);
  EXPECT_EQ(std::string(ckpdir()), priv);
  delckp();
  EXPECT_FALSE(exists(priv + "/rom-pad.CKP"));
}

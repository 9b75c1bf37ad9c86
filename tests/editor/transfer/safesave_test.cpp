// Saves over files that must stay what they were apart from their contents:
// their mode, owner and attributes, the links that lead to them or share
// them, a folder the saver cannot write; and the backup rules of batch mode.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/buffer/sink.h"
#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/transfer/outfile.h"
#include "editor/transfer/save.h"
#include "tests/peer.h"
#include "winkit/winkit.h"
#include "xfer_fixture.h"

namespace {

const std::string OLD = "old contents\r\n";
const std::string NEW = "\x01\x02\x03\x04 new bytes";
const std::string XA = "user.rompad.test";

std::vector<std::string> seen;
void record(int, const char* text) { seen.push_back(text); }
bool said(const std::string& t) { return std::find(seen.begin(), seen.end(), t) != seen.end(); }
bool saidstart(const std::string& t) {
  return std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return s.compare(0, t.size(), t) == 0; });
}
std::string all() {
  std::string s;
  for (auto& m : seen) s += "[" + m + "] ";
  return s;
}

struct stat_t {
  bool ok = false;
  struct stat st;
};
stat_t lst(const std::string& p) {
  stat_t s;
  s.ok = lstat(p.c_str(), &s.st) == 0;
  return s;
}
std::string xattr(const std::string& p, const std::string& name) {
  char v[256];
  ssize_t n = lgetxattr(p.c_str(), name.c_str(), v, sizeof v);
  return n < 0 ? "" : std::string(v, (size_t)n);
}

bool root() { return geteuid() == 0; }

class SafeSave : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    seen.clear();
    snk.message = record;
    umask(022);
    std::vector<int> img(NEW.begin(), NEW.end());
    for (int& b : img) b &= 0xFF;
    putimage(img);
    store.modified = 1;
  }
  void TearDown() override {
    fil_fault(FIL_FAULT_NONE, 0, 0);
    if (system(("chmod -R u+rwx '" + dir + "' 2>/dev/null").c_str()) != 0) ADD_FAILURE() << "chmod";
    XferTest::TearDown();
  }
  // The buffer saved as binary to name under the backup rule.
  static int save(const std::string& name, int rule = SAVE_BAK) {
    xfer_opts o;
    o.io_type = FV_IO_BINARY;
    o.range_lo = 0;
    o.range_hi = (int32_t)NEW.size() - 1;
    o.positions = POS_ALL;
    seen.clear();
    return save_file(o, name, nullptr, rule);
  }
  // A save that fails midway (Tektronix cannot hold addresses past 0xFFFF).
  static int failing(const std::string& name, int rule = SAVE_BAK) {
    store_reset();
    initdat();
    putimage(std::vector<int>(0x20, 0x55), 0xFFF0);
    xfer_opts o;
    o.io_type = FV_IO_TEK;
    o.range_lo = 0xFFF0;
    o.range_hi = 0x1000F;
    o.positions = POS_ALL;
    seen.clear();
    return save_file(o, name, nullptr, rule);
  }
  // Runs fn in a child as the second user (nobody); its exit status, or -1.
  template <class F>
  static int asnobody(F fn) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      _exit(fn());
    }
    int st = 0;
    return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
};

using names_t = std::vector<std::string>;

// The new file takes the old one's mode (set-id bits included, which a
// change of owner would clear), its owner and group, and its extended
// attributes; the backup is the old file itself. A new file gets the mode
// a plain create gives.
TEST_F(SafeSave, KeepsModeOwnerAndAttributes) {
  struct {
    mode_t mode;
    uid_t uid;
    gid_t gid;
  } cases[] = {{0600, 0, 0}, {0755, 0, 0}, {02755, 0, 0}, {04750, 65534, 65534}, {0640, 65534, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.uid) + ":" + std::to_string(c.gid));
    if (c.uid != geteuid() && !root()) PEER_MISSING("root is needed to give a file another owner");
    writefile("ROM.BIN", OLD);
    ASSERT_EQ(chown("ROM.BIN", c.uid, c.gid), 0);
    ASSERT_EQ(chmod("ROM.BIN", c.mode), 0);
    const bool xa = setxattr("ROM.BIN", XA.c_str(), "kept", 4, 0) == 0;
    const ino_t ino = lst("ROM.BIN").st.st_ino;
    ASSERT_EQ(save("ROM.BIN"), 0) << all();
    const stat_t s = lst("ROM.BIN");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.st.st_mode & 07777, c.mode);
    EXPECT_EQ(s.st.st_uid, c.uid);
    EXPECT_EQ(s.st.st_gid, c.gid);
    if (xa) {
      EXPECT_EQ(xattr("ROM.BIN", XA), "kept");
    }
    EXPECT_EQ(readfile("ROM.BIN"), NEW);
    EXPECT_EQ(readfile("ROM.BAK"), OLD);
    EXPECT_EQ(lst("ROM.BAK").st.st_ino, ino);
    EXPECT_TRUE(said("File 'ROM.BIN' renamed to 'ROM.BAK'")) << all();
    EXPECT_EQ(names(), (names_t{"ROM.BAK", "ROM.BIN"}));
    remove("ROM.BIN");
    remove("ROM.BAK");
  }
  ASSERT_EQ(save("NEW.BIN"), 0);
  EXPECT_EQ(lst("NEW.BIN").st.st_mode & 07777, 0644u);
}

// A link is followed: the file it leads to is saved, with its backup beside
// it, and the link stays; a dangling link's file is created. A loop of
// links, or a link into a folder that is not there, fails untouched.
TEST_F(SafeSave, LinksAreFollowed) {
  mkdir("sub", 0755);
  writefile("sub/real.hex", OLD);
  ASSERT_EQ(symlink("sub/real.hex", "out.hex"), 0);
  ASSERT_EQ(symlink("out.hex", "chain.hex"), 0);
  ASSERT_EQ(symlink("none.hex", "sub/dangling.hex"), 0);
  ASSERT_EQ(symlink("loop.hex", "loop.hex"), 0);
  ASSERT_EQ(symlink("nodir/x.hex", "nowhere.hex"), 0);

  ASSERT_EQ(save("chain.hex"), 0) << all();
  EXPECT_TRUE(said("File 'sub/real.hex' renamed to 'sub/real.BAK'")) << all();
  EXPECT_EQ(readfile("sub/real.hex"), NEW);
  EXPECT_EQ(readfile("sub/real.BAK"), OLD);
  char to[64] = {};
  EXPECT_EQ(readlink("out.hex", to, sizeof to - 1), 12);
  EXPECT_STREQ(to, "sub/real.hex");
  EXPECT_TRUE(S_ISLNK(lst("chain.hex").st.st_mode));

  ASSERT_EQ(save("sub/dangling.hex"), 0) << all();
  EXPECT_EQ(readfile("sub/none.hex"), NEW);
  EXPECT_TRUE(S_ISLNK(lst("sub/dangling.hex").st.st_mode));

  EXPECT_EQ(save("loop.hex"), -1);
  EXPECT_TRUE(saidstart("hexopen:  failed to open 'loop.hex'")) << all();
  EXPECT_EQ(save("nowhere.hex"), -1);
  EXPECT_TRUE(saidstart("hexopen:  failed to open 'nowhere.hex'")) << all();
  EXPECT_EQ(names(), (names_t{"chain.hex", "loop.hex", "nowhere.hex", "out.hex", "sub"}));
  EXPECT_EQ(names("sub"), (names_t{"dangling.hex", "none.hex", "real.BAK", "real.hex"}));
}

// In a folder open to all with the sticky bit (/tmp), a link another user
// planted under the name is not followed: the file it points to is left
// alone. One of the saver's own there is followed.
TEST_F(SafeSave, PlantedLinkInAStickyFolderIsRefused) {
  if (!root()) PEER_MISSING("root is needed to give a link another owner");
  mkdir("shared", 0777);
  ASSERT_EQ(chmod("shared", 01777), 0);
  writefile("victim", OLD);
  ASSERT_EQ(symlink(path("victim").c_str(), "shared/rom.hex"), 0);
  ASSERT_EQ(lchown("shared/rom.hex", 65534, 65534), 0);
  EXPECT_EQ(save("shared/rom.hex"), -1);
  EXPECT_TRUE(saidstart("hexopen:  failed to open 'shared/rom.hex'")) << all();
  EXPECT_EQ(readfile("victim"), OLD);
  EXPECT_EQ(names(), (names_t{"shared", "victim"}));
  EXPECT_EQ(names("shared"), names_t{"rom.hex"});
  ASSERT_EQ(lchown("shared/rom.hex", 0, 0), 0);
  ASSERT_EQ(save("shared/rom.hex"), 0) << all();
  EXPECT_EQ(readfile("victim"), NEW);
}

// A file with a second name keeps its inode, so both names see the new
// contents; its old contents are copied whole to the .BAK first. A failed
// save puts the old contents back. Without a backup the copy is only kept
// until the save is done.
TEST_F(SafeSave, HardLinkedFileKeepsItsInode) {
  writefile("h1", OLD);
  ASSERT_EQ(link("h1", "h2"), 0);
  ASSERT_EQ(chmod("h1", 0751), 0);
  const ino_t ino = lst("h1").st.st_ino;
  ASSERT_EQ(save("h1"), 0) << all();
  EXPECT_TRUE(said("File 'h1' copied to 'h1.BAK'")) << all();
  EXPECT_EQ(lst("h1").st.st_ino, ino);
  EXPECT_EQ(lst("h1").st.st_mode & 07777, 0751u);
  EXPECT_EQ(readfile("h2"), NEW);
  EXPECT_EQ(readfile("h1.BAK"), OLD);
  EXPECT_EQ(lst("h1.BAK").st.st_mode & 07777, 0751u);
  EXPECT_EQ(xattr("h1", "user.rompad.unfinished"), "");
  EXPECT_EQ(names(), (names_t{"h1", "h1.BAK", "h2"}));

  // A save that fails: the contents it found go back, both names see them
  // (and its .BAK, made before the file was touched, holds them too).
  EXPECT_EQ(failing("h2"), -1);
  EXPECT_EQ(readfile("h1"), NEW);
  EXPECT_EQ(readfile("h2.BAK"), NEW);
  EXPECT_EQ(lst("h2").st.st_ino, ino);
  EXPECT_EQ(xattr("h1", "user.rompad.unfinished"), "");

  remove("h1.BAK");
  remove("h2.BAK");
  store_reset();
  initdat();
  putimage(std::vector<int>{0x41, 0x42});
  for (int rule : {SAVE_NOBAK, SAVE_BAK}) {
    SCOPED_TRACE(rule);
    xfer_opts o;
    o.io_type = FV_IO_BINARY;
    o.range_lo = 0;
    o.range_hi = 1;
    o.positions = POS_ALL;
    ASSERT_EQ(save_file(o, "h1.bak", nullptr, rule), 0);   // no backup of a .bak
    ASSERT_EQ(link("h1.bak", "h3"), 0);
    ASSERT_EQ(save_file(o, "h1.bak", nullptr, rule), 0);
    EXPECT_EQ(readfile("h3"), "AB");
    EXPECT_EQ(names(), (names_t{"h1", "h1.bak", "h2", "h3"}));
    remove("h1.bak");
    remove("h3");
  }
}

// A folder the saver cannot write, its file writable: the old contents go
// to a file in the saver's private temporary folder, named in the message,
// and the file is written in place; the copy goes once the save is done, or
// after a failed one has put the contents back. A new file cannot be made
// there; with a backup that must be made, nothing is touched.
TEST_F(SafeSave, FolderThatCannotBeWritten) {
  if (!root()) PEER_MISSING("root is needed to play a second user");
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  mkdir("ro", 0755);
  mkdir("tmp", 0777);
  writefile("ro/f.bin", OLD);
  ASSERT_EQ(chown("ro", 65534, 65534), 0);
  ASSERT_EQ(chown("ro/f.bin", 65534, 65534), 0);
  ASSERT_EQ(chmod("tmp", 0777), 0);
  ASSERT_EQ(chmod("ro", 0555), 0);
  setenv("TMPDIR", path("tmp").c_str(), 1);
  const int st = asnobody([&] {
    FILE* log = fopen(path("tmp/log").c_str(), "w");
    auto told = [&](int code) {
      for (auto& m : seen) fprintf(log, "%s\n", m.c_str());
      fclose(log);
      return code;
    };
    if (save("ro/f.bin") != 0) return told(1);
    for (auto& m : seen) fprintf(log, "%s\n", m.c_str());
    if (readfile("ro/f.bin") != NEW) return told(2);
    if (failing("ro/f.bin") != -1) return told(3);
    if (readfile("ro/f.bin") != NEW) return told(4);
    if (save("ro/g.bin") != -1 || !saidstart("hexopen:  failed to open 'ro/g.bin'")) return told(5);
    if (save("ro/f.bin", SAVE_BAK_MUST) != -1 || !said("Failed to rename 'ro/f.bin' to 'ro/f.BAK'"))
      return told(6);
    seen.clear();
    return told(0);
  });
  unsetenv("TMPDIR");
  EXPECT_EQ(st, 0) << readfile(path("tmp/log"));
  const std::string log = readfile(path("tmp/log"));
  const std::string want = "The folder of 'ro/f.bin' cannot be written: its old contents are kept in '" +
                           path("tmp/rompad-65534/f.bin.rompad-");
  EXPECT_EQ(log.compare(0, want.size(), want), 0) << log;
  EXPECT_EQ(names("ro"), names_t{"f.bin"});
  EXPECT_EQ(names("tmp/rompad-65534"), names_t{});
}

// A file the saver may write but whose owner it cannot give a new file
// (another user's file in a folder open to all): written in place, so it
// keeps its owner, and the backup is a copy.
TEST_F(SafeSave, OwnerThatCannotBeKept) {
  if (!root()) PEER_MISSING("root is needed to play a second user");
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  mkdir("shared", 0777);
  ASSERT_EQ(chmod("shared", 0777), 0);
  writefile("shared/rom.bin", OLD);
  ASSERT_EQ(chmod("shared/rom.bin", 0666), 0);
  const int st = asnobody([&] { return save("shared/rom.bin") == 0 ? 0 : 1; });
  EXPECT_EQ(st, 0);
  const stat_t s = lst("shared/rom.bin");
  EXPECT_EQ(s.st.st_uid, 0u);
  EXPECT_EQ(s.st.st_mode & 07777, 0666u);
  EXPECT_EQ(readfile("shared/rom.bin"), NEW);
  EXPECT_EQ(readfile("shared/rom.BAK"), OLD);
  EXPECT_EQ(names("shared"), (names_t{"rom.BAK", "rom.bin"}));
}

// Where the file system has no hard links, the backup is a flushed copy
// with the old file's mode; the old file stays whole under its name until
// the rename.
TEST_F(SafeSave, NoHardLinksMakesTheBackupACopy) {
  writefile("ROM.BIN", OLD);
  chmod("ROM.BIN", 0640);
  ASSERT_EQ(fil_fault_spec("link:0"), 0);
  ASSERT_EQ(save("ROM.BIN"), 0) << all();
  EXPECT_TRUE(said("File 'ROM.BIN' renamed to 'ROM.BAK'")) << all();
  EXPECT_EQ(readfile("ROM.BAK"), OLD);
  EXPECT_EQ(lst("ROM.BAK").st.st_mode & 07777, 0640u);
  EXPECT_EQ(readfile("ROM.BIN"), NEW);
  EXPECT_EQ(names(), (names_t{"ROM.BAK", "ROM.BIN"}));
}

// The rules of each way a backup can go wrong, batch mode's (none unless
// asked; asked, a backup that cannot be made fails the save before the file
// is touched) beside the editor's (the save goes on without one).
TEST_F(SafeSave, BackupRules) {
  const std::string OLDER = "older\r\n";
  struct {
    const char* name;
    int rule;
    const char* fault;   // "" none
    bool bakdir;         // a folder named ROM.BAK
    bool saved;
    const char* says;    // "" nothing in particular
    const char* bak;     // what ROM.BAK holds after ("" none, "dir" the folder)
  } cases[] = {
      {"batch, no backup asked", SAVE_NOBAK, "", false, true, "", "older"},
      {"batch, asked", SAVE_BAK_MUST, "", false, true, "File 'ROM.BIN' renamed to 'ROM.BAK'", "old"},
      {"batch, asked, a folder in the way", SAVE_BAK_MUST, "", true, false,
       "Failed to rename 'ROM.BIN' to 'ROM.BAK'", "dir"},
      {"batch, asked, rename refused", SAVE_BAK_MUST, "rename:0:1", false, false,
       "Failed to rename 'ROM.BIN' to 'ROM.BAK'", "older"},
      {"batch, asked, no room", SAVE_BAK_MUST, "diskfull:0:1", false, false,
       "Not enough disk space to make a back-up copy.", "older"},
      {"editor, a folder in the way", SAVE_BAK, "", true, true, "Failed to rename 'ROM.BIN' to 'ROM.BAK'", "dir"},
      {"editor, rename refused", SAVE_BAK, "rename:0:1", false, true,
       "Failed to rename 'ROM.BIN' to 'ROM.BAK'", "older"},
      {"editor, no room", SAVE_BAK, "diskfull:0:1", false, true,
       "Not enough disk space to make a back-up copy.", "older"},
      {"editor, the final rename refused", SAVE_BAK, "rename:1:1", false, false, "", "old"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    writefile("ROM.BIN", OLD);
    if (c.bakdir) mkdir("ROM.BAK", 0755);
    else writefile("ROM.BAK", OLDER);
    if (std::string(c.fault).rfind("diskfull", 0) == 0) {
      diskreadsfull();
    } else if (*c.fault) {
      ASSERT_EQ(fil_fault_spec(c.fault), 0);
    }
    const int r = save("ROM.BIN", c.rule);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    EXPECT_EQ(r, c.saved ? 0 : -1) << all();
    if (*c.says) {
      EXPECT_TRUE(said(c.says)) << all();
    }
    EXPECT_EQ(readfile("ROM.BIN"), c.saved ? NEW : OLD);
    const std::string bak = c.bak;
    if (bak == "dir") {
      EXPECT_TRUE(S_ISDIR(lst("ROM.BAK").st.st_mode));
    } else {
      EXPECT_EQ(readfile("ROM.BAK"), bak == "old" ? OLD : OLDER);
    }
    EXPECT_EQ(names(), (names_t{"ROM.BAK", "ROM.BIN"}));
    remove("ROM.BIN");
    remove("ROM.BAK");
    rmdir("ROM.BAK");
  }
}

// A flush that fails (a disk that reports its errors late) fails the save:
// the new file is removed and the old one stays, as for a failed write.
TEST_F(SafeSave, FailedFlushFailsTheSave) {
  writefile("ROM.BIN", OLD);
  ASSERT_EQ(fil_fault_spec("sync:0:1"), 0);
  EXPECT_EQ(save("ROM.BIN"), -1);
  EXPECT_TRUE(saidstart("hexclose:  ")) << all();
  EXPECT_EQ(readfile("ROM.BIN"), OLD);
  EXPECT_EQ(names(), names_t{"ROM.BIN"});
}

}  // namespace

namespace {

// A name as long as the file system allows still gets its new file beside
// it (the unique name is cut to fit) and its backup.
TEST_F(SafeSave, LongestNameSaves) {
  const std::string name = std::string(251, 'r') + ".bin";
  const std::string bak = std::string(251, 'r') + ".BAK";
  writefile(name, OLD);
  ASSERT_EQ(readfile(name), OLD);
  ASSERT_EQ(save(name), 0) << all();
  EXPECT_EQ(readfile(name), NEW);
  EXPECT_EQ(readfile(bak), OLD);
  EXPECT_EQ(names(), (names_t{bak, name}));
}

}  // namespace

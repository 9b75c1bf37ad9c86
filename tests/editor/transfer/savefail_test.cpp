// Saves that fail: a full disk, a short write, an address the format cannot
// hold. The exit dialog's Save must report the failure, keep the buffer
// modified, leave no incomplete file behind and the old file (and its
// backup) as they were. On a small tmpfs (where the test may mount one) the
// full file system is a real one, apart from the current directory's.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/buffer/sink.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/transfer/save.h"
#include "editor/session/session.h"
#include "tests/editor/session/run.h"
#include "tests/tmpfs.h"
#include "tests/peer.h"
#include "winkit/headless.h"
#include "winkit/winkit.h"
#include "xfer_fixture.h"

namespace {

const std::string OLD = "old contents\r\n";
const char FAILED[] = "error(s) occurred during save operation";

// Every message of the engine and the editor, as well as on the line.
std::vector<std::string> seen;
void record(int level, const char* text) {
  seen.push_back(text);
  msgline(level, text);
}
bool said(const std::string& text) { return std::find(seen.begin(), seen.end(), text) != seen.end(); }

class SaveFail : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    seen.clear();
    snk.message = record;
  }
  void TearDown() override {
    fil_fault(FIL_FAULT_NONE, 0, 0);
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir";
    for (auto& m : mounts) tmpfs_umount(m);
    XferTest::TearDown();
  }
  // A small tmpfs at dir/name; false where mounting is not allowed.
  bool small(const std::string& name, const char* size) {
    mkdir(path(name).c_str(), 0777);
    if (!tmpfs_mount(path(name), size)) return false;
    mounts.push_back(path(name));
    return true;
  }
  static int killedsave(const char* name, int32_t n, int sig, int at, const char* fault);
  // A buffer of n modified bytes from addr.
  static void image(int32_t addr, int32_t n) {
    std::vector<int> img((size_t)(addr + n), -1);
    for (int32_t i = 0; i < n; i++) img[(size_t)(addr + i)] = (i * 7 + 3) & 0xFF;
    putimage(img);
    store.modified = 1;
  }
  // The exit dialog's Save, the form accepted as proposed for that file.
  static void save(const std::string& name, int type) {
    ed.filename = name;
    fcarry.io_type = (int16_t)type;
    hl_keys({KEY_F9});
    quitsave();
  }
  // The save with a fault armed ("" none) that must fail: says is reported
  // and the dialog tells of the failure.
  static void failsave(const std::string& name, int type, const char* fault, const char* says) {
    seen.clear();
    if (*fault) {
      ASSERT_EQ(fil_fault_spec(fault), 0);
    }
    save(name, type);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    EXPECT_TRUE(said(says)) << says;
    EXPECT_EQ(trimmed(hl_row(21)), FAILED);
  }
  std::vector<std::string> mounts;
};

using names_t = std::vector<std::string>;

// The kit's fault switch: every way a save can fail, over no file, over an
// existing file, and over one with an older backup beside it. Each is
// reported as failed, the buffer stays modified, the old file and the older
// backup are as they were and the unfinished new file is gone (where there
// was no file, nothing is left).
TEST_F(SaveFail, EveryFailureKeepsTheOldFileAndTheEdits) {
  struct {
    const char* name;
    const char* fault;   // "" none
    int type;
    int32_t at, n;       // the buffer's data
    const char* says;    // the writer's report, seen before the dialog's
  } cases[] = {
      {"disk full", "diskfull:0", FV_IO_INTEL, 0, 0x100, "hexflush:  disk full, file not saved"},
      {"short write", "shortwrite:0", FV_IO_BINARY, 0, 0x100,
       "hexflush:  error writing to disk, cause unkown, file not saved"},
      {"full at the end record", "diskfull:1", FV_IO_INTEL, 0, 0x10,
       "hexclose:  disk full, file not saved"},
      {"Tek above 64K", "", FV_IO_TEK, 0xFFF0, 0x20, "hexflush:  address too large for Tekhex format"},
      {"not created", "create:0", FV_IO_BINARY, 0, 0x10, "hexopen:  failed to open 'ROM.HEX'"},
  };
  const std::string OLDER = "older backup\r\n";
  const char* const there[] = {"new file", "over a file", "over a file and its older backup"};
  for (auto& c : cases) {
    for (int old = 0; old < 3; old++) {
      SCOPED_TRACE(std::string(c.name) + ", " + there[old]);
      store_reset();
      initdat();
      image(c.at, c.n);
      if (old > 0) writefile("ROM.HEX", OLD);
      if (old > 1) writefile("ROM.BAK", OLDER);
      ASSERT_NO_FATAL_FAILURE(failsave("ROM.HEX", c.type, c.fault, c.says));
      EXPECT_EQ(store.modified, 1);
      const names_t want[] = {{}, {"ROM.HEX"}, {"ROM.BAK", "ROM.HEX"}};
      EXPECT_EQ(names(""), want[old]);
      if (old > 0) {
        EXPECT_EQ(readfile("ROM.HEX"), OLD);
      }
      if (old > 1) {
        EXPECT_EQ(readfile("ROM.BAK"), OLDER);
      }
      remove("ROM.HEX");
      remove("ROM.BAK");
    }
  }
  // A save that succeeds replaces the older backup and leaves nothing aside.
  writefile("ROM.HEX", OLD);
  writefile("ROM.BAK", OLDER);
  save("ROM.HEX", FV_IO_INTEL);
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  EXPECT_EQ(names(""), (names_t{"ROM.BAK", "ROM.HEX"}));
  EXPECT_EQ(readfile("ROM.BAK"), OLD);
}

// Renames refused (the kit's fault switch), or a folder named ROM.BAK in the
// way: a save that fails while writing has renamed nothing, and one that
// writes whole but cannot rename its new file onto the name fails there
// ("Failed to rename"), the old file still under the name.
TEST_F(SaveFail, RefusedRenamesKeepTheOldFile) {
  struct {
    const char* name;
    const char* fault;   // "" none
    bool bakdir;         // a folder named ROM.BAK
    int type;
    int32_t at;
    const char* says;
  } cases[] = {
      {"ROM.HEX", "rename:0", false, FV_IO_TEK, 0xFFF0, "hexflush:  address too large for Tekhex format"},
      {"ROM.HEX", "rename:0,diskfull:0:1", false, FV_IO_INTEL, 0, "hexflush:  disk full, file not saved"},
      {"OLD.BAK", "rename:0", false, FV_IO_TEK, 0xFFF0, "hexflush:  address too large for Tekhex format"},
      {"ROM.HEX", "", true, FV_IO_TEK, 0xFFF0, "hexflush:  address too large for Tekhex format"},
      {"ROM.HEX", "rename:0", false, FV_IO_INTEL, 0, "Failed to rename 'ROM.HEX' to 'ROM.BAK'"},
      {"OLD.BAK", "rename:0", false, FV_IO_INTEL, 0, "Failed to rename 'OLD.BAK.rompad-"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.fault + (c.bakdir ? " ROM.BAK a folder" : ""));
    store_reset();
    initdat();
    image(c.at, 0x20);
    writefile(c.name, OLD);
    if (c.bakdir) mkdir("ROM.BAK", 0777);
    if (std::string(c.says).rfind("Failed to rename '", 0) == 0) {
      seen.clear();
      ASSERT_EQ(fil_fault_spec(c.fault), 0);
      save(c.name, c.type);
      fil_fault(FIL_FAULT_NONE, 0, 0);
      EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                              [&](const std::string& m) { return m.rfind(c.says, 0) == 0; }))
          << c.says;
      EXPECT_EQ(trimmed(hl_row(21)), FAILED);
    } else {
      ASSERT_NO_FATAL_FAILURE(failsave(c.name, c.type, c.fault, c.says));
    }
    EXPECT_EQ(readfile(c.name), OLD);
    names_t want = c.bakdir ? names_t{"ROM.BAK", c.name} : names_t{c.name};
    EXPECT_EQ(names(""), want);
    remove(c.name);
    rmdir("ROM.BAK");
  }
}

// A piece of the buffer that cannot be read back from the checkpoint file
// fails the save: a binary file would have the bytes after it shifted, a
// hex file a hole where data were. Read and seek, the first piece and a
// later one, binary and Intel.
TEST_F(SaveFail, CheckpointReadErrorFailsTheSave) {
  struct {
    const char* fault;
    int type;
    const char* says;
  } cases[] = {
      {"read:0", FV_IO_BINARY, "tran2hex:  read error"},
      {"read:1", FV_IO_INTEL, "tran2hex:  read error"},
      {"seek:0", FV_IO_BINARY, "tran2hex:  seek error"},
      {"seek:2", FV_IO_MOTOROLA, "tran2hex:  seek error"},
  };
  for (auto& c : cases) {
    for (bool old : {true, false}) {
      SCOPED_TRACE(std::string(c.fault) + (old ? ", over a file" : ", new file"));
      store_reset();
      initdat();
      image(0, 0x30000);
      ASSERT_EQ(flushdat(1), 0);
      store.modified = 1;
      if (old) writefile("ROM.BIN", OLD);
      ASSERT_NO_FATAL_FAILURE(failsave("ROM.BIN", c.type, c.fault, c.says));
      EXPECT_EQ(store.modified, 1);
      if (old) {
        EXPECT_EQ(readfile("ROM.BIN"), OLD);
      } else {
        EXPECT_NE(access("ROM.BIN", F_OK), 0);
      }
      EXPECT_NE(access("ROM.BAK", F_OK), 0);
      remove("ROM.BIN");
      // The buffer itself is whole: saved again, every byte is there.
      save("ROM.BIN", FV_IO_BINARY);
      std::vector<uint8_t> want = bufbytes(0, 0x30000);
      EXPECT_EQ(readfile("ROM.BIN"), std::string(want.begin(), want.end()));
      remove("ROM.BIN");
      remove("ROM.BAK");
    }
  }
}

// A chunk of the checkpoint file that fails to read once is no failure when
// its pieces can be read: the rest of the run is read piece by piece and
// every byte is saved where it belongs.
TEST_F(SaveFail, CheckpointChunkFailingOnceIsReadPieceByPiece) {
  for (int type : {FV_IO_BINARY, FV_IO_INTEL}) {
    SCOPED_TRACE(type);
    store_reset();
    initdat();
    image(0, 0x30000);
    ASSERT_EQ(flushdat(1), 0);
    store.modified = 1;
    // The same save without the fault, for the bytes the file must hold.
    save("WANT.BIN", type);
    const std::string want = readfile("WANT.BIN");
    ASSERT_FALSE(want.empty());
    store.modified = 1;
    seen.clear();
    ASSERT_EQ(fil_fault_spec("read:1:1"), 0);
    save("ROM.BIN", type);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    EXPECT_FALSE(said("tran2hex:  read error"));
    EXPECT_EQ(store.modified, 0);
    EXPECT_EQ(readfile("ROM.BIN"), want);
    if (type == FV_IO_BINARY) {
      std::vector<uint8_t> bytes = bufbytes(0, 0x30000);
      EXPECT_EQ(want, std::string(bytes.begin(), bytes.end()));
    }
    remove("ROM.BIN");
    remove("WANT.BIN");
  }
}

// A save ended by a signal (the terminal closed, a kill) leaves what a failed
// save leaves: the old file and an older backup as they were, and the
// unfinished new file removed. The save runs in a child that the signal
// ends half-way through the output.
int progressed = 0;
int killsig = 0;
int killat = 0;  // the progress report the signal comes at
void killmidway(int64_t, int64_t) {
  if (++progressed == killat) raise(killsig);
}

// A binary save of the n bytes of a fresh image to name, in a child that
// the signal sig ends at progress report at, with a fault armed (nullptr
// none). The child's status.
int SaveFail::killedsave(const char* name, int32_t n, int sig, int at, const char* fault) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    store_reset();
    initdat();
    image(0, n);
    progressed = 0;
    killsig = sig;
    killat = at;
    snk.progress = killmidway;
    if (fault) fil_fault_spec(fault);
    xfer_opts o;
    o.io_type = FV_IO_BINARY;
    o.range_lo = 0;
    o.range_hi = n - 1;
    save_file(o, name, nullptr);
    _exit(0);   // not killed
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

TEST_F(SaveFail, KilledMidwayPutsTheOldFilesBack) {
  const std::string OLDER = "older backup\r\n";
  struct {
    const char* name;   // saved to
    const char* old;    // there before ("" none)
    const char* older;  // its backup there before ("" none)
    names_t after;
  } cases[] = {
      {"ROM.BIN", "", "", {}},
      {"ROM.BIN", "old", "", {"ROM.BIN"}},
      {"ROM.BIN", "old", "older", {"ROM.BAK", "ROM.BIN"}},
      {"OLD.BAK", "old", "", {"OLD.BAK"}},   // no backup
  };
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", " + c.name + (*c.old ? " over a file" : "") +
                   (*c.older ? " and its backup" : ""));
      if (*c.old) writefile(c.name, OLD);
      if (*c.older) writefile("ROM.BAK", OLDER);
      const int status = killedsave(c.name, 0x60000, sig, 3, nullptr);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      EXPECT_EQ(names(""), c.after);
      if (*c.old) {
        EXPECT_EQ(readfile(c.name), OLD);
      }
      if (*c.older) {
        EXPECT_EQ(readfile("ROM.BAK"), OLDER);
      }
      for (auto& n : names("")) remove(n.c_str());
    }
  }
}

// The same while the output thread is busy with a big output: the old
// file stays whole under its name. A file with a second link is written in
// place: the signal leaves its whole old contents in the .BAK, copied
// before the file was touched.
TEST_F(SaveFail, KilledWhileTheOutputThreadWrites) {
  for (int round = 0; round < 4; round++) {
    for (bool linked : {false, true}) {
      SCOPED_TRACE(std::to_string(round) + (linked ? ", linked" : ""));
      writefile("ROM.BIN", OLD);
      if (linked) {
        ASSERT_EQ(link("ROM.BIN", "OTHER"), 0);
      }
      // By the 600th progress report the output thread has started.
      const int status = killedsave("ROM.BIN", 0x800000, SIGTERM, 600 + round * 211, nullptr);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
      if (linked) {
        EXPECT_EQ(readfile("ROM.BAK"), OLD);
        EXPECT_EQ(names(""), (names_t{"OTHER", "ROM.BAK", "ROM.BIN"}));
      } else {
        EXPECT_EQ(readfile("ROM.BIN"), OLD);
        EXPECT_EQ(names(""), names_t{"ROM.BIN"});
      }
      for (auto& n : names("")) remove(n.c_str());
    }
  }
}

// A full 64 KiB tmpfs (a small USB stick), the current directory roomy: the
// space of the file system written to decides. The cases, each in a fresh
// tmpfs, with what the folder holds afterwards.
TEST_F(SaveFail, SmallFileSystem) {
  const std::string BIG_OLD(40 * 1024, 'o');
  struct {
    const char* name;
    std::string old;       // ROM.BIN there before ("" none)
    int type;
    int32_t at, n;         // the buffer's data
    bool saved;
    names_t after;
    const char* says;      // a message that must have come
  } cases[] = {
      // Room for a backup, not for the Intel text: the backup goes back.
      {"full during the save", OLD, FV_IO_INTEL, 0, 30 * 1024, false, {"ROM.BIN"},
       "hexflush:  disk full, file not saved"},
      // No room for a backup: the old file is not deleted first, so when the
      // new one does not fit either, the old one is still there.
      {"no room for a backup, nor the file", BIG_OLD, FV_IO_BINARY, 0, 30 * 1024, false,
       {"ROM.BIN"}, "Not enough disk space to make a back-up copy."},
      // No room for a backup, but the file fits: saved, no backup kept.
      {"no room for a backup, the file fits", BIG_OLD, FV_IO_BINARY, 0x8000, 0x100, true,
       {"ROM.BIN"}, "Not enough disk space to make a back-up copy."},
      // A new file that does not fit: nothing is left.
      {"new file too large", "", FV_IO_BINARY, 0, 70 * 1024, false, {},
       "hexflush:  disk full, file not saved"},
  };
  int k = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string usb = "usb" + std::to_string(k++);
    if (!small(usb, "64k")) PEER_MISSING("no tmpfs mount allowed here; the fault switch cases cover the rest");
    store_reset();
    initdat();
    image(c.at, c.n);
    const std::string file = path(usb + "/ROM.BIN");
    if (!c.old.empty()) writefile(file, c.old);
    seen.clear();
    save(file, c.type);
    EXPECT_TRUE(said(c.says)) << c.says;
    EXPECT_EQ(names(usb), c.after);
    if (c.saved) {
      EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
      EXPECT_EQ(store.modified, 0);
      std::vector<uint8_t> want = bufbytes(c.at, c.n);
      EXPECT_EQ(readfile(file), std::string(want.begin(), want.end()));
    } else {
      EXPECT_EQ(trimmed(hl_row(21)), FAILED);
      EXPECT_EQ(store.modified, 1);
      EXPECT_EQ(readfile(file), c.old);
    }
  }
}

// A nearly full current directory says nothing about a roomy disk the file
// is saved to: the backup is made there as always.
TEST_F(SaveFail, FullCurrentDirectoryRoomyTarget) {
  if (!small("cwd", "16k")) PEER_MISSING("no tmpfs mount allowed here");
  writefile(path("cwd/filler"), std::string(16 * 1024, 'f'));
  writefile(path("ROM.BIN"), OLD);
  ASSERT_EQ(chdir(path("cwd").c_str()), 0);
  ASSERT_LT(fil_diskfree(0), 4096);
  image(0, 0x1000);
  save(path("ROM.BIN"), FV_IO_BINARY);
  EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
  EXPECT_TRUE(said("File '" + path("ROM.BIN") + "' renamed to '" + path("ROM.BAK") + "'"));
  EXPECT_EQ(readfile(path("ROM.BAK")), OLD);
  EXPECT_EQ(readfile(path("ROM.BIN")).size(), 0x1000u);
}

// A name that is no plain file (a device, a pipe) is written in place: it
// is never renamed to a backup, set aside or removed, and what the device
// says of the write decides the save. A copy of /dev/null takes the bytes,
// a copy of /dev/full fails the save, a pipe passes the bytes on.
TEST_F(SaveFail, DeviceOrPipeIsWrittenInPlace) {
  if (mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    PEER_MISSING("device nodes cannot be made here");
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0666), 0);
  // Held open for reading and writing, the pipe takes the save's few bytes
  // without a reader waiting on the other side.
  const int fd = open(path("pipe").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  struct {
    const char* name;
    bool saved;
  } cases[] = {{"null", true}, {"full", false}, {"pipe", true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_reset();
    initdat();
    image(0, 0x100);
    seen.clear();
    save(c.name, FV_IO_BINARY);
    if (c.saved) {
      EXPECT_EQ(trimmed(hl_row(23)), "file saved.");
    } else {
      EXPECT_EQ(trimmed(hl_row(21)), FAILED);
      EXPECT_EQ(store.modified, 1);
    }
    EXPECT_EQ(names(""), (names_t{"full", "null", "pipe"}));
    struct stat st;
    ASSERT_EQ(lstat(c.name, &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
  char got[0x200];
  std::vector<uint8_t> want = bufbytes(0, 0x100);
  EXPECT_EQ(std::string(got, (size_t)std::max<ssize_t>(read(fd, got, sizeof got), 0)),
            std::string(want.begin(), want.end()));
  close(fd);
}

}  // namespace

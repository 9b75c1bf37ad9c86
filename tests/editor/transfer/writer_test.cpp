// The writer on its own: pieces in, the exact output text out.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/transfer/ramimage.h"
#include "editor/transfer/writer.h"
#include "tests/editor/session/run.h"
#include "winkit/headless.h"
#include "xfer_fixture.h"

namespace {

class WriterTest : public XferTest {
 protected:
  xfer_opts opts(int type, int positions = 1, int32_t offset = 0, int32_t lo = 0,
                 int32_t hi = 0x1FFFFFFF) {
    return loadopts(type, positions, offset, lo, hi);
  }
  // A piece of n bytes counting up from first, at buffer address addr.
  int piece(int32_t addr, int n, int first) {
    wr.out_addr = addr;
    for (int i = 0; i < n; i++) wr.work[i] = (uint8_t)(first + i);
    wr.out_count = (uint16_t)n;
    return hexflush();
  }
  std::string out() { return readfile(path("out")); }
};

TEST_F(WriterTest, IntelSegmentRecordAt64K) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL), path("out").c_str()));
  EXPECT_EQ(piece(0xFFF0, 16, 0), 0);
  EXPECT_EQ(piece(0x10000, 16, 16), 0);
  hexclose();
  EXPECT_EQ(out(),
            ":10FFF000000102030405060708090A0B0C0D0E0F89\r\n"
            ":020000021000EC\r\n"
            ":10000000101112131415161718191A1B1C1D1E1F78\r\n"
            ":00000001FF\r\n");
}

TEST_F(WriterTest, IntelRecordIsSplitAtThe64KBoundary) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL), path("out").c_str()));
  EXPECT_EQ(piece(0xFFF8, 16, 0), 0);
  hexclose();
  EXPECT_EQ(out(),
            ":08FFF8000001020304050607E5\r\n"
            ":020000021000EC\r\n"
            ":0800000008090A0B0C0D0E0F9C\r\n"
            ":00000001FF\r\n");
}

// Above 0xFFFFF the base moves by extended linear address records (04); the
// segment goes back to 0 first, since some readers add the two bases. A
// record that crosses a 64 KiB boundary up there is split by a 04 record.
TEST_F(WriterTest, IntelAboveTheMegabyteUsesLinearAddressRecords) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL), path("out").c_str()));
  EXPECT_EQ(piece(0xFFFF0, 16, 0), 0);
  EXPECT_EQ(piece(0x10FFF8, 16, 0x10), 0);
  EXPECT_EQ(piece(0x08000000, 4, 0x20), 0);
  hexclose();
  EXPECT_EQ(out(),
            ":02000002F0000C\r\n"
            ":10FFF000000102030405060708090A0B0C0D0E0F89\r\n"
            ":020000020000FC\r\n"
            ":020000040010EA\r\n"
            ":08FFF800101112131415161765\r\n"
            ":020000040011E9\r\n"
            ":0800000018191A1B1C1D1E1F1C\r\n"
            ":020000040800F2\r\n"
            ":040000002021222376\r\n"
            ":00000001FF\r\n");
}

// A save that starts above 1 MiB (flash at 0x08000000) writes no segment
// record at all.
TEST_F(WriterTest, IntelStartingHighWritesOnlyTheLinearBase) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL), path("out").c_str()));
  EXPECT_EQ(piece(0x08000010, 3, 'a'), 0);
  hexclose();
  EXPECT_EQ(out(), ":020000040800F2\r\n:03001000616263C7\r\n:00000001FF\r\n");
}

TEST_F(WriterTest, MotorolaTypesWithWellFormedHeaderAndEndRecords) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_MOTOROLA), path("out").c_str()));
  piece(0xFFF2, 14, 0);
  piece(0x10000, 14, 14);
  piece(0x1000000, 3, 'a');
  hexclose();
  EXPECT_EQ(out(),
            "S0030000FC\r\n"
            "S111FFF2000102030405060708090A0B0C0DA2\r\n"
            "S9030000FC\r\n"
            "S0030000FC\r\n"
            "S2120100000E0F101112131415161718191A1BCD\r\n"
            "S804000000FB\r\n"
            "S0030000FC\r\n"
            "S30801000000616263D0\r\n"
            "S70500000000FA\r\n");
}

TEST_F(WriterTest, NothingInTheRange) {
  struct {
    int type;
    const char* text;
  } cases[] = {
      {FV_IO_INTEL, ":00000001FF\r\n"},
      {FV_IO_MOTOROLA, ""},
      {FV_IO_TEK, "/00000000\r\n"},
      {FV_IO_STRAIGHT, ""},
      {FV_IO_BINARY, ""},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(hexopen_with(opts(c.type, 1, 0, 0x100, 0x1FF), path("out").c_str()));
    piece(0, 16, 0);
    piece(0x200, 16, 0);
    hexclose();
    EXPECT_EQ(out(), c.text) << "type " << c.type;
  }
}

TEST_F(WriterTest, StraightLinesOf32Digits) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_STRAIGHT), path("out").c_str()));
  piece(0, 20, 0);
  hexclose();
  EXPECT_EQ(out(), "000102030405060708090A0B0C0D0E0F\r\n10111213\r\n");
  // The next save starts with an empty line buffer.
  ASSERT_TRUE(hexopen_with(opts(FV_IO_STRAIGHT), path("out").c_str()));
  piece(0, 2, 0xAA);
  hexclose();
  EXPECT_EQ(out(), "AAAB\r\n");
}

TEST_F(WriterTest, TekhexStopsAt64K) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_TEK), path("out").c_str()));
  EXPECT_EQ(piece(0xFFF0, 16, 0), 0);
  EXPECT_EQ(piece(0x10000, 16, 0), -1);
  hexclose();
  EXPECT_EQ(out(), "/FFF0102E000102030405060708090A0B0C0D0E0F78\r\n/00000000\r\n");
  EXPECT_TRUE(rowstarts(21, "hexflush:  address too large for Tekhex format")) << hl_row(21);
}

// A piece that runs past 0xFFFF: its bytes below 0x10000 are written, the
// rest stops the save like a piece above it.
TEST_F(WriterTest, TekhexPieceAcross64KStopsAtTheBoundary) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_TEK), path("out").c_str()));
  EXPECT_EQ(piece(0xFFFC, 16, 0), -1);
  hexclose();
  EXPECT_EQ(out(), "/FFFC043D0001020306\r\n/00000000\r\n");
  EXPECT_TRUE(rowstarts(21, "hexflush:  address too large for Tekhex format")) << hl_row(21);
}

TEST_F(WriterTest, RangeClipsInsideAPiece) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL, 1, 0, 8, 0xB), path("out").c_str()));
  piece(0, 16, 0);
  hexclose();
  EXPECT_EQ(out(), ":0400080008090A0BCE\r\n:00000001FF\r\n");
}

TEST_F(WriterTest, NegativeOffsetMovesOutputUp) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL, 1, -0x100), path("out").c_str()));
  piece(0, 3, 'a');
  hexclose();
  EXPECT_EQ(out(), ":03010000616263D6\r\n:00000001FF\r\n");
}

TEST_F(WriterTest, SecondHalfOfEachPiece) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL, 3), path("out").c_str()));
  piece(0, 16, 0);
  piece(16, 16, 16);
  hexclose();
  EXPECT_EQ(out(),
            ":0800000001030507090B0D0FB8\r\n"
            ":0800080011131517191B1D1F30\r\n"
            ":00000001FF\r\n");
}

TEST_F(WriterTest, SplitPlacesCountFromTheRangeStart) {
  // Pieces of 14 bytes at odd addresses, range from 3: quarter 2/4 keeps
  // buffer addresses 4, 8, 12, ... whatever the piece boundaries.
  ASSERT_TRUE(hexopen_with(opts(FV_IO_BINARY, 5, 0, 3, 0x1FFFFFFF), path("out").c_str()));
  for (int32_t a = 1; a < 1 + 14 * 10; a += 14) piece(a, 14, a);
  hexclose();
  std::string want;
  for (int32_t b = 4; b < 141; b += 4) want += (char)(uint8_t)b;
  EXPECT_EQ(out(), want);
}

TEST_F(WriterTest, SplitOutputAddressesRunFromTheRangeStartMinusOffset) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL, 2, 0x100, 0x200, 0x1FFFFFFF), path("out").c_str()));
  piece(0x1F0, 16, 0);   // before the range: nothing
  piece(0x200, 16, 0);   // even bytes 0, 2, .. 14 at output 0x100
  piece(0x300, 16, 0);   // after a gap of 0xF0: output 0x100 + 0x100 / 2
  hexclose();
  EXPECT_EQ(out().substr(0, 10), ":080100000");
  EXPECT_NE(out().find(":08018000"), std::string::npos);
}

// A run handed over whole writes what its pieces write one by one through
// the work area: every type and position, the range starting and ending
// inside pieces, runs across 64 KiB and 16 MiB (Intel's address records,
// Motorola's change of record type), pieces that do and do not divide by the
// step, and the stop at Tektronix's limit.
TEST_F(WriterTest, WholeRunWritesWhatItsPiecesWrite) {
  struct {
    int32_t at, n, lo, hi, offset;
  } runs[] = {
      {0xFF00 - 7, 9001, 0, 0x1FFFFFFF, 0},
      {0xFFFF00 + 3, 5000, 0xFFFF00 + 20, 0x1000F00, 0x10},
      {0x8001, 30000, 0x9003, 0xC000, -0x21},
      {0x100, 700, 0, 0x1FFFFFFF, 0},
  };
  const int types[] = {FV_IO_BINARY, FV_IO_INTEL, FV_IO_MOTOROLA, FV_IO_TEK, FV_IO_STRAIGHT};
  const int pieces[] = {14, 16, 7, 1024, 4096};
  std::vector<uint8_t> d(30000);
  for (size_t i = 0; i < d.size(); i++) d[i] = (uint8_t)(i * 2654435761u >> 11);
  int compared = 0;
  for (const auto& r : runs)
    for (int type : types)
      for (int pos = 1; pos <= 7; pos++)
        for (int piece : pieces) {
          SCOPED_TRACE("type " + std::to_string(type) + " positions " + std::to_string(pos) +
                       " piece " + std::to_string(piece) + " at " + std::to_string(r.at));
          const xfer_opts o = opts(type, pos, r.offset, r.lo, r.hi);
          ASSERT_TRUE(hexopen_with(o, path("pieces").c_str()));
          wr.out_addr = r.at;
          int want = 0;
          for (int32_t off = 0; off < r.n && want == 0; off += piece) {
            const int k = r.n - off < piece ? r.n - off : piece;
            memcpy(wr.work, d.data() + off, (size_t)k);
            wr.out_count = (uint16_t)k;
            want = hexflush();
          }
          hexclose();
          ASSERT_TRUE(hexopen_with(o, path("whole").c_str()));
          wr.out_addr = r.at;
          int got = 0;
          for (int32_t off = 0; off < r.n && got == 0; off += 4 * piece) {
            const int k = r.n - off < 4 * piece ? r.n - off : 4 * piece;
            got = hexrun(d.data() + off, k, piece);
          }
          hexclose();
          EXPECT_EQ(got, want);
          const std::string a = readfile(path("pieces")), b = readfile(path("whole"));
          ASSERT_EQ(a, b);
          if (!a.empty()) compared++;
        }
  EXPECT_GT(compared, 500);
}

TEST_F(WriterTest, BinaryIgnoresAddresses) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_BINARY, 1, 0x1000, 0x1010, 0x101F), path("out").c_str()));
  piece(0x1000, 16, 0);
  piece(0x1010, 16, 0x10);
  piece(0x1020, 16, 0x20);
  hexclose();
  std::string want;
  for (int i = 0x10; i < 0x20; i++) want += (char)i;
  EXPECT_EQ(out(), want);
}

TEST_F(WriterTest, RamOutputGoesIntoTheImage) {
  // No image yet: it is created, and what lies before the data reads 0xFF.
  ASSERT_TRUE(hexopen_with(opts(FV_IO_RAM, 1, -0x80), ""));
  piece(0, 4, 1);
  hexclose();
  std::string img = readfile(path("pc.ram"));
  ASSERT_EQ(img.size(), 0x84u);
  EXPECT_EQ(img.substr(0, 0x80), std::string(0x80, '\xff'));
  EXPECT_EQ(img.substr(0x80), std::string("\x01\x02\x03\x04"));
}

// The image under ROMPAD's own name is never opened through a link planted
// there, neither to read nor to write: the link's target keeps its bytes.
// An image the user names (ROMPAD_RAM) may be a link.
TEST_F(WriterTest, OwnRamImageIsNeverALink) {
  const std::string named = getenv("ROMPAD_RAM");
  unsetenv("ROMPAD_RAM");
  writefile("victim", "precious");
  ASSERT_EQ(symlink("victim", "rom-pad.RAM"), 0);
  EXPECT_EQ(ram_open(0), RAM_REFUSED);
  EXPECT_EQ(ram_open(1), RAM_REFUSED);
  EXPECT_EQ(readfile("victim"), "precious");
  remove("rom-pad.RAM");
  int h = ram_open(1);
  EXPECT_GE(h, 0);
  ram_close(h);
  ASSERT_EQ(symlink("victim", "link.ram"), 0);
  setenv("ROMPAD_RAM", "link.ram", 1);
  h = ram_open(0);
  EXPECT_GE(h, 0);
  ram_close(h);
  setenv("ROMPAD_RAM", named.c_str(), 1);
}

TEST_F(WriterTest, CreateFailure) {
  EXPECT_FALSE(hexopen_with(opts(FV_IO_INTEL), path("no/such/dir").c_str()));
  EXPECT_NE(hl_row(21).find("hexopen:  failed to open '"), std::string::npos);
}

// A write that fails or is short fails the save (it is no longer fatal, nor
// does writing go on): reported once, by the room left on the file system
// written to, and nothing is written after it.
TEST_F(WriterTest, FailedWriteFailsTheSave) {
  struct {
    int kind;
    const char* text;
  } cases[] = {
      {FIL_FAULT_DISKFULL, "hexflush:  disk full, file not saved"},
      {FIL_FAULT_SHORTWRITE, "hexflush:  error writing to disk, cause unkown, file not saved"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    hl_begin();
    ASSERT_TRUE(hexopen_with(opts(FV_IO_INTEL), path("out").c_str()));
    EXPECT_EQ(piece(0, 16, 0), 0);
    fil_fault(c.kind, 0, 1);
    EXPECT_EQ(hexclose(), -1);
    fil_fault(FIL_FAULT_NONE, 0, 0);
    EXPECT_EQ(trimmed(hl_row(21)), c.text);
    EXPECT_EQ(wr.failed, 1);
    // The short write put half the data record; the end record never came.
    EXPECT_EQ(out().find(":00000001FF"), std::string::npos);
  }
}

// A failed write during the pieces stops the walk: hexflush fails from then
// on, and the next save starts clean.
TEST_F(WriterTest, FailedWriteStopsTheWalk) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_BINARY), path("out").c_str()));
  fil_fault(FIL_FAULT_SHORTWRITE, 0, 1);
  int r = 0;
  // Enough pieces to fill the output gathered before a write several times.
  for (int32_t a = 0; r == 0 && a < 0x1000000; a += 4096) r = piece(a, 4096, 0);
  fil_fault(FIL_FAULT_NONE, 0, 0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(hexclose(), -1);
  ASSERT_TRUE(hexopen_with(opts(FV_IO_BINARY), path("out").c_str()));
  EXPECT_EQ(piece(0, 3, 'a'), 0);
  EXPECT_EQ(hexclose(), 0);
  EXPECT_EQ(out(), "abc");
}

// An output of many buffers is written whole and in order, most of it by
// the output thread; a write that fails there ends the save with the name
// of the routine that handed the buffer over, and nothing after it lands.
// The writer hears of the failure a few buffers later at most (it waits
// for a free one), so the walk stops well before the end of 12 MiB.
TEST_F(WriterTest, LongOutputIsWrittenWholeAndStopsAtAFailedWrite) {
  const int32_t total = 12 << 20;  // twelve buffers
  std::string want;
  want.reserve(total);
  for (int32_t a = 0; a < total; a += 4096)
    for (int i = 0; i < 4096; i++) want += (char)(uint8_t)(a / 4096 * 7 + i);

  ASSERT_TRUE(hexopen_with(opts(FV_IO_BINARY), path("out").c_str()));
  for (int32_t a = 0; a < total; a += 4096) ASSERT_EQ(piece(a, 4096, a / 4096 * 7), 0);
  EXPECT_EQ(hexclose(), 0);
  EXPECT_TRUE(out() == want) << "output of " << out().size() << " bytes differs";
  // The disk set aside ahead of the writes is given back at the close.
  struct stat st;
  ASSERT_EQ(stat(path("out").c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, total + (1 << 20));

  hl_begin();
  ASSERT_TRUE(hexopen_with(opts(FV_IO_BINARY), path("out").c_str()));
  fil_fault(FIL_FAULT_SHORTWRITE, 2, 1);  // the third write puts half its buffer
  int r = 0;
  for (int32_t a = 0; r == 0 && a < total; a += 4096) r = piece(a, 4096, a / 4096 * 7);
  fil_fault(FIL_FAULT_NONE, 0, 0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(hexclose(), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "hexflush:  error writing to disk, cause unkown, file not saved");
  const std::string got = out();
  EXPECT_EQ(got.size(), (2u << 20) + (1u << 19));
  EXPECT_TRUE(got == want.substr(0, got.size()));
}

// Where no thread can be had (no room for its stack), the save writes its
// buffers itself: the output is the same.
TEST_F(WriterTest, WithoutAnOutputThreadTheSaveWritesItself) {
  const int32_t total = 3 << 20;
  std::string want;
  for (int32_t a = 0; a < total; a += 4096)
    for (int i = 0; i < 4096; i++) want += (char)(uint8_t)(a / 4096 * 5 + i);
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld", &pages) != 1) _exit(3);
    fclose(f);
    rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(pages) * 4096 + (2 << 20);
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    // Stacks kept from threads that ended are taken up by threads that
    // never end, until no new thread's stack fits.
    int made = 0;
    for (pthread_t t; made < 64; made++)
      if (pthread_create(&t, nullptr, [](void*) -> void* { for (;;) pause(); }, nullptr) != 0) break;
    if (made == 64) _exit(4);
    if (!hexopen_with(opts(FV_IO_BINARY), path("out").c_str())) _exit(5);
    for (int32_t a = 0; a < total; a += 4096)
      if (piece(a, 4096, a / 4096 * 5) != 0) _exit(6);
    _exit(hexclose() == 0 ? 0 : 7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(out() == want) << "output of " << out().size() << " bytes differs";
}

// RAM ends at 0xFFFFF: the bytes below are written, the rest stops the save.
TEST_F(WriterTest, RamPastTheMegabyteStops) {
  ASSERT_TRUE(hexopen_with(opts(FV_IO_RAM, 1, -0xFFF80), ""));
  EXPECT_EQ(piece(0, 0x200, 0), -1);
  EXPECT_EQ(hexclose(), 0);
  EXPECT_TRUE(rowstarts(21, "hexflush:  address too large for RAM")) << hl_row(21);
  std::string img = readfile(path("pc.ram"));
  ASSERT_EQ(img.size(), 0x100000u);
  for (int i = 0; i < 0x80; i++) ASSERT_EQ((uint8_t)img[0xFFF80 + i], i);
}

}  // namespace

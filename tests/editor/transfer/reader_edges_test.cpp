// The reader's limits: address overflow, the buffer's end, piece sizes, the
// line limit, RAM and binary input, the stop on a key and the error prompt.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/transfer/ramimage.h"
#include "editor/transfer/reader.h"
#include "winkit/headless.h"
#include "xfer_fixture.h"

namespace {

struct call {
  int32_t addr;
  int n;
};
std::vector<call> calls;
std::vector<int> keys_on_store;  // pushed into the key script by the first store

void recording(int32_t addr, int16_t n, const uint8_t*) {
  calls.push_back({addr, n});
  if (!keys_on_store.empty()) {
    hl_keys(keys_on_store);
    keys_on_store.clear();
  }
}

class ReaderEdges : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    calls.clear();
    keys_on_store.clear();
  }
};

std::string straight_lines(int lines, int bytes_each) {
  std::string t;
  for (int l = 0; l < lines; l++) {
    for (int b = 0; b < bytes_each; b++) t += "A5";
    t += "\n";
  }
  return t;
}

TEST_F(ReaderEdges, AddressesPastTheBufferAreDroppedNotWrapped) {
  struct {
    const char* line;
    int positions;
  } cases[] = {
      {"S3089000000061626341", 1},   // 0x90000000
      {"S3084000000061626391", 4},   // 0x40000000 x 4 does not fit 32 bits
      {"S3084000000061626391", 2},   // 0x80000000, negative in 32 bits
  };
  for (auto& c : cases) {
    writefile(path("big.s"), std::string(c.line) + "\n");
    rd.store = recording;
    calls.clear();
    loadfile(path("big.s"), loadopts(FV_IO_MOTOROLA, c.positions));
    EXPECT_TRUE(calls.empty()) << c.line << " positions " << c.positions;
    // And through the real store: nothing at all.
    rd.store = nullptr;
    loadfile(path("big.s"), loadopts(FV_IO_MOTOROLA, c.positions));
    EXPECT_EQ(buf_size(), 0) << c.line;
  }
}

TEST_F(ReaderEdges, RunStraddlingTheLastAddressKeepsOnlyWhatFits) {
  writefile(path("abc.hex"), ":03000000616263D7\n");
  loadfile(path("abc.hex"), loadopts(FV_IO_INTEL, 1, 0x1FFFFFFE));
  EXPECT_EQ(buf_size(), 0x20000000);
  EXPECT_EQ(bufimage(0x1FFFFFFE, 2), (std::vector<int>{0x61, 0x62}));
}

// Data that would land past the last address is named, once a load, as a
// bad record is: with its line at the cursor for the hex formats (and the
// prompt after the reports), on the message line for a binary file.
TEST_F(ReaderEdges, DataPastTheEndIsNamed) {
  const std::string said = "tran2bin:  data past the buffer's end (1FFFFFFF) dropped, from 20000000";
  writefile(path("abc.hex"), ":03000000616263D7\n:03000000616263D7\n");
  scr_setcur(10, 0);
  EXPECT_TRUE(loadfile(path("abc.hex"), loadopts(FV_IO_INTEL, 1, 0x1FFFFFFE)));
  EXPECT_TRUE(rowstarts(10, said + ":")) << hl_row(10);
  EXPECT_TRUE(rowstarts(11, ":03000000616263D7")) << hl_row(11);
  EXPECT_TRUE(rowstarts(12, "Errors occurred while loading, press any key to continue")) << hl_row(12);
  EXPECT_EQ(bufimage(0x1FFFFFFE, 2), (std::vector<int>{0x61, 0x62}));
  store_reset();
  initdat();
  writefile(path("x.bin"), std::string(16, 'x'));
  EXPECT_FALSE(loadfile(path("x.bin"), loadopts(FV_IO_BINARY, 1, 0x1FFFFFF8)));
  EXPECT_NE(hl_row(21).find(said), std::string::npos) << hl_row(21);
  EXPECT_EQ(buf_size(), 0x20000000);
}

// A split data byte whose own buffer address is 0 or the last address lands,
// though the rest of its group of step bytes lies outside the buffer.
TEST_F(ReaderEdges, SplitBytesAtTheBufferEdgesLand) {
  writefile(path("top.s"), "S3060FFFFFFF618C\n");   // 0x61 at 0x0FFFFFFF
  loadfile(path("top.s"), loadopts(FV_IO_MOTOROLA, 2, 1));   // 1/2, offset 1
  EXPECT_EQ(buf_size(), 0x20000000);
  EXPECT_EQ(bufimage(0x1FFFFFFF, 1), (std::vector<int>{0x61}));
  store_reset();
  initdat();
  writefile(path("low.hex"), ":0200000061623B\n");  // 0x61 0x62 at 0
  loadfile(path("low.hex"), loadopts(FV_IO_INTEL, 3, -1));   // 2/2, offset -1
  EXPECT_EQ(bufimage(0, 4), (std::vector<int>{0x61, 0xFF, 0x62, -1}));
}

TEST_F(ReaderEdges, RangeIsComparedWithTheScaledAddress) {
  // Bytes at incoming 0x10..0x13 scale to 0x20..0x26 with 1/2; the range
  // 0x22..0x24 keeps the two in between.
  writefile(path("r.hex"), ":0400100001020304E2\n");
  rd.store = recording;
  loadfile(path("r.hex"), loadopts(FV_IO_INTEL, 2, 0, 0x22, 0x24));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].addr, 0x22);
  EXPECT_EQ(calls[0].n, 2);
}

TEST_F(ReaderEdges, StraightStoresInPiecesOf819BytesOrMore) {
  writefile(path("s.txt"), straight_lines(100, 16));
  rd.store = recording;
  loadfile(path("s.txt"), loadopts(FV_IO_STRAIGHT));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].addr, 0);
  EXPECT_EQ(calls[0].n, 832);   // 52 lines: the first time 819 is reached
  EXPECT_EQ(calls[1].addr, 832);
  EXPECT_EQ(calls[1].n, 768);
}

// Digits 0123456789ABCDEF over and over: the bytes are 01 23 45 .. EF, and
// a line read a nibble off gives 12 34 .. instead.
std::string digitrun(int n) {
  std::string t;
  for (int i = 0; i < n; i++) t += "0123456789ABCDEF"[i % 16];
  return t;
}
std::vector<uint8_t> pairs(int n) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; i++) v.push_back(static_cast<uint8_t>(0x01 + 0x22 * (i % 8)));
  return v;
}

std::vector<uint8_t> stored;
int32_t stored_next;
int stored_step;
void collecting(int32_t addr, int16_t n, const uint8_t* bytes) {
  // Runs come in address order with no gap: addr is the count so far x step.
  EXPECT_EQ(addr, stored_next);
  stored.insert(stored.end(), bytes, bytes + n);
  stored_next = addr + n * stored_step;
}

TEST_F(ReaderEdges, StraightLinesLongerThanTheLineLimitReadAsIfWhole) {
  // The line limit is 4095 characters with All and 1023 with a quarter.
  struct {
    const char* name;
    std::string text;
    int positions;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"4800 digits", digitrun(4800) + "\n", 1, pairs(2400)},
      {"2000 digits, a quarter", digitrun(2000) + "\n", 4, pairs(1000)},
      {"odd length: only the last lone digit drops", digitrun(4801) + "\n", 1, pairs(2400)},
      {"a blank after the cut ends the line", digitrun(4200) + " 0123\n", 1, pairs(2100)},
      {"a non-digit at the cut ends the line", digitrun(4094) + "G" + digitrun(100) + "\n", 1,
       pairs(2047)},
      {"a blank just after the cut drops the lone digit",
       digitrun(4095) + " " + digitrun(100) + "\n", 1, pairs(2047)},
      {"no carry over a real line end", digitrun(4801) + "\n" + "0123\n", 1,
       [] {
         auto v = pairs(2400);
         v.push_back(0x01);
         v.push_back(0x23);
         return v;
       }()},
      {"CR LF lines", digitrun(8191) + "\r\n" + digitrun(2) + "\r\n", 1,
       [] {
         auto v = pairs(4095);
         v.push_back(0x01);
         return v;
       }()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    writefile(path("s.txt"), c.text);
    rd.store = collecting;
    stored.clear();
    stored_next = 0;
    stored_step = place_step(c.positions);
    loadfile(path("s.txt"), loadopts(FV_IO_STRAIGHT, c.positions));
    EXPECT_EQ(stored.size(), c.bytes.size());
    EXPECT_TRUE(stored == c.bytes);
  }
}

TEST_F(ReaderEdges, ContiguousRecordsGatherIntoPieces) {
  std::string t;
  for (int i = 0; i < 600; i++) {
    char line[64];
    unsigned a = 16u * i, sum = 16 + (a >> 8) + (a & 0xFF);
    snprintf(line, sizeof line, ":10%04X00", a);
    t += line;
    for (int b = 0; b < 16; b++) {
      t += "11";
      sum += 0x11;
    }
    snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    t += line;
  }
  writefile(path("c.hex"), t);
  rd.store = recording;
  loadfile(path("c.hex"), loadopts(FV_IO_INTEL, 2));
  // 9600 bytes in pieces of at most 2048 (the 1/2 piece), in address order.
  ASSERT_EQ(calls.size(), 5u);
  int32_t at = 0;
  for (auto& c : calls) {
    EXPECT_EQ(c.addr, at);
    EXPECT_LE(c.n, 2048);
    at += 2 * c.n;
  }
  EXPECT_EQ(at, 2 * 9600);
}

TEST_F(ReaderEdges, RamInputReadsTheImageAndShortImagesReadFF) {
  std::string img(0x100, 0);
  for (int i = 0; i < 0x100; i++) img[i] = (char)i;
  writefile(path("pc.ram"), img);
  // Offset -0x80 with range 0x80..0x17F: image bytes 0x80..0xFF at 0, then 0xFF.
  loadfile("", loadopts(FV_IO_RAM, 1, -0x80, 0x80, 0x17F));
  EXPECT_EQ(buf_size(), 0x100);
  std::vector<int> got = bufimage(0, 0x100);
  for (int i = 0; i < 0x100; i++) EXPECT_EQ(got[i], i < 0x80 ? 0x80 + i : 0xFF) << i;
}

TEST_F(ReaderEdges, RamInputTopOfTheFirstMegabyte) {
  std::string img(0x100000, '\0');
  for (size_t i = 0xF0000; i < img.size(); i++) img[i] = (char)(i * 7);
  writefile(path("pc.ram"), img);
  loadfile("", loadopts(FV_IO_RAM, 1, -0xF0000, 0xF0000, 0xFFFFF));
  EXPECT_EQ(buf_size(), 0x10000);
  std::vector<uint8_t> got = bufbytes(0, 0x1000);
  for (int i = 0; i < 0x1000; i++) ASSERT_EQ(got[i], (uint8_t)((0xF0000 + i) * 7)) << i;
  std::vector<uint8_t> tail = bufbytes(0xF000, 0x1000);
  for (int i = 0; i < 0x1000; i++) ASSERT_EQ(tail[i], (uint8_t)((0xFF000 + i) * 7)) << i;
}

TEST_F(ReaderEdges, RamInputWithoutImageReadsFF) {
  loadfile("", loadopts(FV_IO_RAM, 1, 0, 0, 0xFF));
  EXPECT_EQ(bufimage(0, 0x100), std::vector<int>(0x100, 0xFF));
}

// What is no memory image is refused with a message, never waited on or
// written into: a named pipe (which held the load up for ever), a device, a
// folder, or under ROMPAD's own name another user's file (which a RAM save
// wrote into). Neither the load nor the save touches it.
TEST_F(ReaderEdges, RamImagesThatAreNoFileAreRefused) {
  struct {
    const char* name;
    bool own;          // under ROMPAD's own name (ROMPAD_RAM unset)
    const char* what;  // in the message
  } cases[] = {
      {"a named pipe", true, "a named pipe"},
      {"a named pipe the user names", false, "a named pipe"},
      {"a device the user names", false, "a device"},
      {"a folder", true, "not a plain file"},
      {"another user's file", true, "another user's file"},
  };
  const std::string named = getenv("ROMPAD_RAM");
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.what) == "another user's file" && geteuid() != 0) continue;  // only root gives files away
    store_reset();
    initdat();
    std::string at = c.own ? "rom-pad.RAM" : "n.ram";
    if (std::string(c.what) == "a device") at = "/dev/zero";
    if (c.own) unsetenv("ROMPAD_RAM");
    else setenv("ROMPAD_RAM", at.c_str(), 1);
    if (std::string(c.what) == "a named pipe") {
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    }
    if (std::string(c.what) == "not a plain file") {
      ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    }
    if (std::string(c.what) == "another user's file") {
      writefile(at, std::string(16, 'x'));
      ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
    }
    loadfile("", loadopts(FV_IO_RAM, 1, 0, 0, 0xFF));
    EXPECT_EQ(buf_size(), 0);
    EXPECT_NE(hl_row(21).find(std::string("is ") + c.what + ", not a memory image; not used"), std::string::npos)
        << hl_row(21);
    EXPECT_EQ(ram_open(1), RAM_REFUSED);
    if (std::string(c.what) == "another user's file") {
      EXPECT_EQ(readfile(at), std::string(16, 'x'));
    }
    if (at != "/dev/zero") std::filesystem::remove_all(at);
    setenv("ROMPAD_RAM", named.c_str(), 1);
  }
}

TEST_F(ReaderEdges, BinaryHalvesInterleave) {
  std::string even(0x8000, 0), odd(0x8000, 0);
  for (int i = 0; i < 0x8000; i++) {
    even[i] = (char)(i * 3);
    odd[i] = (char)(i * 5 + 1);
  }
  writefile(path("even.bin"), even);
  writefile(path("odd.bin"), odd);
  loadfile(path("even.bin"), loadopts(FV_IO_BINARY, 2));
  std::vector<int> got = bufimage(0, 0x10000);
  for (int i = 0; i < 0x10000; i++) ASSERT_EQ(got[i], i % 2 ? 0xFF : (uint8_t)even[i / 2]) << i;
  // The second load overlays while editing: the even bytes stay.
  xfer_opts o = loadopts(FV_IO_BINARY, 3);
  o.merge = 1;
  loadfile(path("odd.bin"), o);
  got = bufimage(0, 0x10000);
  for (int i = 0; i < 0x10000; i++)
    ASSERT_EQ(got[i], (uint8_t)(i % 2 ? odd[i / 2] : even[i / 2])) << i;
}

TEST_F(ReaderEdges, AKeyStopsTheLoad) {
  std::string t;
  for (int i = 0; i < 300; i++) t += ":02" + std::string(i % 2 ? "0100" : "0000") + "00AAAA" +
                                    (i % 2 ? "A9" : "AA") + "\n";
  writefile(path("k.hex"), t);
  rd.store = recording;
  keys_on_store = {27};
  loadfile(path("k.hex"), loadopts(FV_IO_INTEL));
  EXPECT_EQ(rd.stopped, 1);
  EXPECT_LT(calls.size(), 100u);
  EXPECT_GE(calls.size(), 1u);
  EXPECT_NE(hl_row(21).find("Load aborted!"), std::string::npos);
  EXPECT_EQ(hl_pending(), 0u);
}

TEST_F(ReaderEdges, ErrorsEndWithThePromptAndItsKey) {
  // A bad record, then two records that do not join, so the store sees the
  // first while the file is still being read; that call queues two keys:
  // the prompt takes the waiting one and then waits for the next.
  writefile(path("e.hex"), ":0G\n:02000000AAAAAA\n:02010000AAAAA9\n");
  rd.store = recording;
  keys_on_store = {'x', 'y'};
  loadfile(path("e.hex"), loadopts(FV_IO_INTEL));
  EXPECT_EQ(rd.reports, 1);
  EXPECT_EQ(rd.errors, 0);    // cleared by the prompt
  EXPECT_EQ(rd.stopped, 0);
  EXPECT_EQ(hl_pending(), 0u);
  EXPECT_EQ(calls.size(), 2u);
  // The reports beeped, and the prompt cleared the screen afterwards.
  int beeps = 0;
  for (auto& t : hl_tones()) beeps += t.hz == 222;
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(hl_row(0), std::string(80, ' '));
}

TEST_F(ReaderEdges, ReportsShowTheLineAtTheCursor) {
  writefile(path("e.hex"), ":03000000616263D8\n");
  scr_setcur(10, 0);
  EXPECT_TRUE(loadfile(path("e.hex"), loadopts(FV_IO_INTEL)));
  EXPECT_TRUE(rowstarts(10, "tran2bin:  warning, bad INTEL checksum -")) << hl_row(10);
  EXPECT_TRUE(rowstarts(11, ":03000000616263D8")) << hl_row(11);
  EXPECT_TRUE(rowstarts(12, "Errors occurred while loading, press any key to continue")) << hl_row(12);
}

}  // namespace

namespace {

TEST_F(ReaderEdges, LoadGoesOnThroughASpill) {
  // 256 KiB of records into a buffer allowed 64 KiB of memory: the store
  // condenses and spills while the file is open, and every byte arrives.
  std::string t;
  std::vector<uint8_t> want;
  for (int i = 0; i < 0x4000; i++) {
    unsigned a = 16u * (i & 0xFFF), sum = 16 + (a >> 8) + (a & 0xFF);
    char line[64];
    if ((i & 0xFFF) == 0) {
      unsigned seg = (unsigned)(i >> 12) << 12, s2 = 2 + 2 + (seg >> 8) + (seg & 0xFF);
      snprintf(line, sizeof line, ":02000002%04X%02X\n", seg, (0x100 - (s2 & 0xFF)) & 0xFF);
      t += line;
    }
    snprintf(line, sizeof line, ":10%04X00", a);
    t += line;
    for (int b = 0; b < 16; b++) {
      int v = (i * 16 + b) * 13 & 0xFF;
      want.push_back((uint8_t)v);
      snprintf(line, sizeof line, "%02X", v);
      t += line;
      sum += (unsigned)v;
    }
    snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    t += line;
  }
  writefile(path("big.hex"), t);
  mem_setbudget(64 * 1024);
  EXPECT_FALSE(loadfile(path("big.hex"), loadopts(FV_IO_INTEL)));
  mem_setbudget(-1);
  EXPECT_EQ(rd.reports, 0);
  EXPECT_NE(store.ckp, -1);   // the data went to the checkpoint file
  EXPECT_EQ(buf_size(), (int32_t)want.size());
  EXPECT_EQ(buf_begin(), 0);
  EXPECT_EQ(bufbytes(0, (int32_t)want.size()), want);
}

}  // namespace

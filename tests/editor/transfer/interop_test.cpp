// Files of srec_cat and objcopy load with every byte at its address, and
// srec_cat reads every file the writer makes. Skipped where a tool is absent.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/transfer/reader.h"
#include "xfer_fixture.h"
#include "tests/peer.h"

namespace {

int sh(const std::string& cmd) { return system((cmd + " 2>/dev/null").c_str()); }
// Place of the first byte where a and b differ (the shorter one's length
// when one is a start of the other); -1 when they are equal.
long firstdiff(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return (long)i;
  return a.size() == b.size() ? -1 : (long)n;
}

struct piece {
  int32_t at;
  int32_t size;
};

class Interop : public XferTest {
 protected:
  // Random data pieces, each written as a binary file; the srec_cat inputs
  // that place them.
  std::string pieces(const std::vector<piece>& ps) {
    std::string args;
    data.clear();
    for (size_t i = 0; i < ps.size(); i++) {
      std::vector<int> img = randimage(ps[i].size, 100 + (uint32_t)i);
      std::string bytes;
      for (int& b : img) {
        if (b < 0) b = 0x3C;
        bytes += (char)b;
      }
      data.push_back(img);
      std::string f = path("p" + std::to_string(i) + ".bin");
      writefile(f, bytes);
      args += " " + f + " -binary -offset " + std::to_string(ps[i].at);
    }
    placed = ps;
    return args;
  }
  void expect_loaded() {
    int32_t end = 0;
    for (size_t i = 0; i < placed.size(); i++) {
      EXPECT_EQ(bufimage(placed[i].at, placed[i].size), data[i]) << "piece " << i;
      // Just before and after each piece: nothing.
      if (placed[i].at > 0) {
        EXPECT_EQ(bufimage(placed[i].at - 1, 1)[0], -1) << "before piece " << i;
      }
      end = std::max(end, placed[i].at + placed[i].size);
    }
    EXPECT_EQ(buf_size(), end);
  }
  std::vector<std::vector<int>> data;
  std::vector<piece> placed;
};

struct toolcase {
  const char* name;
  const char* tool;
  int type;
  std::vector<piece> pieces;
  std::string make;   // %I: inputs, %O: output file
};
void PrintTo(const toolcase& c, std::ostream* os) { *os << c.name; }

std::string fill(std::string s, const std::string& in, const std::string& out) {
  for (size_t p; (p = s.find("%I")) != std::string::npos;) s.replace(p, 2, in);
  for (size_t p; (p = s.find("%O")) != std::string::npos;) s.replace(p, 2, out);
  return s;
}

const std::vector<piece> LOW = {{0x100, 0x11000}, {0x20010, 0x1234}, {0x4FF00, 0x300}};
const std::vector<piece> WIDE = {{0x100, 0x11000}, {0x123456, 0x2000}, {0x1234560, 0x800}};
const std::vector<piece> SMALL = {{0x10, 0x7FF0}, {0x9000, 0x6FF0}};

const std::vector<toolcase> TOOLS = {
    {"srec_intel_linear", "srec_cat", FV_IO_INTEL, LOW, "srec_cat %I -o %O -intel"},
    {"srec_intel_wide", "srec_cat", FV_IO_INTEL, WIDE, "srec_cat %I -o %O -intel"},
    {"srec_intel_segment", "srec_cat", FV_IO_INTEL, LOW,
     "srec_cat %I -o %O -intel -address-length=3"},
    {"srec_s19_count_s5", "srec_cat", FV_IO_MOTOROLA, {{0x10, 0xF000}},
     "srec_cat %I -o %O -motorola -enable=data-count"},
    {"srec_s28", "srec_cat", FV_IO_MOTOROLA, LOW,
     "srec_cat %I -o %O -motorola -address-length=3"},
    {"srec_s37", "srec_cat", FV_IO_MOTOROLA, WIDE,
     "srec_cat %I -o %O -motorola -address-length=4"},
    {"srec_s3_count_s6", "srec_cat", FV_IO_MOTOROLA, {{0x100, 0x100000}},
     "srec_cat %I -o %O -motorola -address-length=4 -enable=data-count -line-length=46"},
    {"srec_tek", "srec_cat", FV_IO_TEK, SMALL, "srec_cat %I -o %O -tektronix"},
    {"objcopy_ihex", "objcopy", FV_IO_INTEL, {{0x12340, 0x11000}},
     "objcopy -I binary -O ihex --change-addresses 0x12340 %I %O"},
    {"objcopy_ihex_flash", "objcopy", FV_IO_INTEL, {{0x0800F000, 0x11000}},
     "objcopy -I binary -O ihex --change-addresses 0x0800F000 %I %O"},
    {"objcopy_srec", "objcopy", FV_IO_MOTOROLA, {{0x345678, 0x11000}},
     "objcopy -I binary -O srec --change-addresses 0x345678 %I %O"},
};

class ToolFiles : public Interop, public ::testing::WithParamInterface<toolcase> {};

TEST_P(ToolFiles, LoadWithEveryByteAtItsAddress) {
  const toolcase& c = GetParam();
  if (!have_tool(c.tool)) PEER_MISSING(c.tool << " not installed");
  std::string in = pieces(c.pieces);
  if (std::string(c.tool) == "objcopy") in = path("p0.bin");
  ASSERT_EQ(sh(fill(c.make, in, path("tool.out"))), 0);
  EXPECT_FALSE(loadfile(path("tool.out"), loadopts(c.type)));
  EXPECT_EQ(rd.reports, 0);
  expect_loaded();
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolFiles, ::testing::ValuesIn(TOOLS),
                         [](const auto& info) { return std::string(info.param.name); });

struct outcase {
  const char* name;
  int type;
  const char* srec_format;
  int32_t base, size;
  int write_ff;
};
void PrintTo(const outcase& c, std::ostream* os) { *os << c.name; }

class OurFiles : public Interop, public ::testing::WithParamInterface<outcase> {};

TEST_P(OurFiles, SrecCatReadsThemAlike) {
  const outcase& c = GetParam();
  if (!have_tool("srec_cat")) PEER_MISSING("srec_cat not installed");
  std::vector<int> img = randimage(c.size, 77);
  img.front() = 0;
  img.back() = 0;
  putimage(img, c.base);
  xfer_opts o = loadopts(c.type, 1, 0, c.base, c.base + c.size - 1);
  o.write_ff = (int16_t)c.write_ff;
  ASSERT_EQ(savefile(path("ours"), o), 0);
  // srec_cat turns our file into a plain image of the same span, gaps as FF.
  std::string span = std::to_string(c.base) + " " + std::to_string(c.base + c.size);
  std::string in = path("ours") + " " + c.srec_format;
  if (c.type == FV_IO_BINARY) in += " -offset " + std::to_string(c.base);
  std::string cmd = "srec_cat " + in + " -fill 0xFF " + span + " -offset -" +
                    std::to_string(c.base) + " -o " + path("back.bin") + " -binary";
  ASSERT_EQ(sh(cmd), 0) << cmd;
  std::string back = readfile(path("back.bin"));
  ASSERT_EQ((int32_t)back.size(), c.size);
  for (int32_t i = 0; i < c.size; i++)
    ASSERT_EQ((uint8_t)back[i], img[i] < 0 ? 0xFF : img[i]) << "at " << c.base + i;
}

INSTANTIATE_TEST_SUITE_P(
    Writer, OurFiles,
    ::testing::Values(outcase{"intel", FV_IO_INTEL, "-intel", 0x8000, 0x20000, 0},
                      outcase{"intel_ff", FV_IO_INTEL, "-intel", 0xFFF1, 0x100, 1},
                      outcase{"intel_across_1m", FV_IO_INTEL, "-intel", 0xF8000, 0x20000, 0},
                      outcase{"intel_flash", FV_IO_INTEL, "-intel", 0x0800F800, 0x11000, 0},
                      outcase{"motorola_s1_s2", FV_IO_MOTOROLA, "-motorola", 0xF000, 0x12000, 0},
                      outcase{"motorola_s2_s3", FV_IO_MOTOROLA, "-motorola", 0xFFF000, 0x2000, 0},
                      outcase{"motorola_ff", FV_IO_MOTOROLA, "-motorola", 0xF000, 0x2000, 1},
                      outcase{"tek", FV_IO_TEK, "-tektronix", 0x10, 0xFFE0, 0},
                      outcase{"binary", FV_IO_BINARY, "-binary", 0x300, 0x5000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// objcopy reads the writer's Intel and S-record files (header and end
// records included) with every byte at its address: its binary starts at the
// lowest address and fills gaps with 0. objcopy stops at the first end
// record, so the S-record cases keep to one record type each (at a change of
// type the writer puts an end record and a new header between).
TEST_F(Interop, ObjcopyReadsThem) {
  if (!have_tool("objcopy")) PEER_MISSING("objcopy not installed");
  struct {
    const char* name;
    int type;
    const char* bfd;
    int32_t base, size;
  } cases[] = {{"intel", FV_IO_INTEL, "ihex", 0xF800, 0x11000},
               {"intel_across_1m", FV_IO_INTEL, "ihex", 0xF8000, 0x11000},
               {"intel_flash", FV_IO_INTEL, "ihex", 0x0800F800, 0x11000},
               {"srec_s1", FV_IO_MOTOROLA, "srec", 0x100, 0x3000},
               {"srec_s2", FV_IO_MOTOROLA, "srec", 0x10000, 0x3000},
               {"srec_s3", FV_IO_MOTOROLA, "srec", 0x1000000, 0x3000}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_reset();
    initdat();
    std::vector<int> img = randimage(c.size, 5);
    img.front() = 1;
    img.back() = 2;
    putimage(img, c.base);
    ASSERT_EQ(savefile(path("ours"), loadopts(c.type, 1, 0, c.base, c.base + c.size - 1)), 0);
    std::string cmd = std::string("objcopy -I ") + c.bfd + " -O binary " + path("ours") + " " +
                      path("back.bin");
    ASSERT_EQ(sh(cmd), 0) << cmd;
    std::string back = readfile(path("back.bin"));
    ASSERT_EQ((int32_t)back.size(), c.size);
    for (int32_t i = 0; i < c.size; i++)
      ASSERT_EQ((uint8_t)back[i], img[i] < 0 ? 0 : img[i]) << "at " << c.base + i;
  }
}

// xxd -p -c 4096 writes lines of 8192 digits, twice the line limit: loaded as
// Straight hex they give the bytes xxd -r -p reads back from the same file.
TEST_F(Interop, LongStraightLinesLoadAsXxdReadsThem) {
  if (!have_tool("xxd")) PEER_MISSING("xxd not installed");
  std::string img;
  for (int b : randimage(10000, 21)) img += (char)(b < 0 ? 0x5A : b);
  writefile(path("img.bin"), img);
  ASSERT_EQ(sh("xxd -p -c 4096 " + path("img.bin") + " > " + path("img.txt")), 0);
  ASSERT_EQ(sh("xxd -r -p " + path("img.txt") + " > " + path("back.bin")), 0);
  std::string back = readfile(path("back.bin"));
  ASSERT_EQ(back, img);
  EXPECT_FALSE(loadfile(path("img.txt"), loadopts(FV_IO_STRAIGHT)));
  EXPECT_EQ(buf_size(), (int32_t)back.size());
  std::vector<uint8_t> got = bufbytes(0, (int32_t)back.size());
  EXPECT_TRUE(std::string(got.begin(), got.end()) == back);
}

// Split saves against srec_cat's -split, on an image with holes: binary (the
// holes as FF) and Intel (the holes skipped, later data at its place). The
// range of a split save is counted in output addresses from its start: range
// 0,3FFF of 1/2 gives 0x4000 bytes, the even bytes of 0..7FFF. The default
// range (the whole buffer) gives srec_cat's -split output as it is.
TEST_F(Interop, SplitsMatchSrecCatSplit) {
  if (!have_tool("srec_cat")) PEER_MISSING("srec_cat not installed");
  const int32_t size = 0x10000;
  std::vector<int> img = randimage(size, 9);
  img.front() = 1;
  img.back() = 2;
  putimage(img);
  ASSERT_EQ(savefile(path("img.hex"), loadopts(FV_IO_INTEL)), 0);
  struct {
    int positions, multiple, place;
    int32_t lo, hi;
  } cases[] = {{2, 2, 0, 0, size - 1},   {3, 2, 1, 0, size - 1},     {4, 4, 0, 0, size - 1},
               {5, 4, 1, 0, size - 1},   {6, 4, 2, 0, size - 1},     {7, 4, 3, 0, size - 1},
               {2, 2, 0, 0, 0x3FFF},     {3, 2, 1, 0x100, 0x17FF},   {6, 4, 2, 0x400, 0x7FF},
               {7, 4, 3, 0x8000, 0x80FF}};
  for (auto& c : cases) {
    SCOPED_TRACE("positions " + std::to_string(c.positions) + " range " + std::to_string(c.lo) +
                 "," + std::to_string(c.hi));
    // Output bytes: the range's length, or what the buffer holds from lo.
    const int32_t n = std::min(c.hi - c.lo + 1, (size - c.lo) / c.multiple);
    const std::string first = std::to_string(c.lo / c.multiple);
    std::string cmd = "srec_cat " + path("img.hex") + " -intel -split " +
                      std::to_string(c.multiple) + " " + std::to_string(c.place) + " -crop " +
                      first + " " + std::to_string(c.lo / c.multiple + n) + " -offset -" + first +
                      " -fill 0xFF 0 " + std::to_string(n) + " -o " + path("theirs.bin") + " -binary";
    ASSERT_EQ(sh(cmd), 0) << cmd;
    ASSERT_EQ((int32_t)readfile(path("theirs.bin")).size(), n);
    ASSERT_EQ(savefile(path("ours.bin"), loadopts(FV_IO_BINARY, c.positions, 0, c.lo, c.hi)), 0);
    const std::string theirs = readfile(path("theirs.bin"));
    EXPECT_EQ(firstdiff(readfile(path("ours.bin")), theirs), -1) << "binary";
    // As Intel records the same bytes come out at the same addresses.
    ASSERT_EQ(savefile(path("ours.hex"), loadopts(FV_IO_INTEL, c.positions, 0, c.lo, c.hi)), 0);
    cmd = "srec_cat " + path("ours.hex") + " -intel -offset -" + std::to_string(c.lo) +
          " -fill 0xFF 0 " + std::to_string(n) + " -o " + path("back.bin") + " -binary";
    ASSERT_EQ(sh(cmd), 0) << cmd;
    EXPECT_EQ(firstdiff(readfile(path("back.bin")), theirs), -1) << "Intel";
  }
}

}  // namespace

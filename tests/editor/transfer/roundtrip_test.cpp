// Save in every format, load back: the same bytes at the same addresses.
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/transfer/ramimage.h"
#include "xfer_fixture.h"

namespace {

struct tripcase {
  const char* name;
  int type;
  int32_t base;    // where the image sits in the buffer
  int32_t size;
  int write_ff;
};
void PrintTo(const tripcase& c, std::ostream* os) { *os << c.name; }

const std::vector<tripcase> TRIPS = {
    {"intel_gaps", FV_IO_INTEL, 0x100, 0x18000, 0},
    {"intel_ff", FV_IO_INTEL, 0x100, 0x18000, 1},
    {"intel_high", FV_IO_INTEL, 0xE8000, 0x17F00, 0},
    {"motorola_gaps", FV_IO_MOTOROLA, 0xF000, 0x12000, 0},
    {"motorola_ff", FV_IO_MOTOROLA, 0xF000, 0x12000, 1},
    {"motorola_s3", FV_IO_MOTOROLA, 0xFF8000, 0x10000, 0},
    {"tek_gaps", FV_IO_TEK, 0x10, 0xFFE0, 0},
    {"tek_ff", FV_IO_TEK, 0x10, 0xFFE0, 1},
    {"straight", FV_IO_STRAIGHT, 0x20, 0x11000, 0},
    {"binary", FV_IO_BINARY, 0x20, 0x11000, 0},
    {"ram", FV_IO_RAM, 0x1000, 0x20000, 0},
};

class RoundTrip : public XferTest, public ::testing::WithParamInterface<tripcase> {};

TEST_P(RoundTrip, SameBytesAtTheSameAddresses) {
  const tripcase& c = GetParam();
  std::vector<int> img = randimage(c.size, 11 + c.type);
  img.front() = 0x5A;   // the image's ends are data, so the range is the image
  img.back() = 0xA5;
  putimage(img, c.base);
  xfer_opts o = loadopts(c.type, 1, 0, buf_begin(), buf_size() - 1);
  o.write_ff = (int16_t)c.write_ff;
  ASSERT_EQ(savefile(path("out"), o), 0);

  store_reset();
  initdat();
  // Binary and Straight hex files start at the range: load them back there.
  bool flat = c.type == FV_IO_BINARY || c.type == FV_IO_STRAIGHT;
  int32_t off = flat ? c.base : 0;
  xfer_opts back = loadopts(c.type, 1, off, 0, FV_TOP);
  if (c.type == FV_IO_RAM) back = loadopts(FV_IO_RAM, 1, 0, c.base, c.base + c.size - 1);
  EXPECT_FALSE(loadfile(path("out"), back));
  EXPECT_EQ(buf_begin(), c.base);
  EXPECT_EQ(buf_size(), c.base + c.size);
  // Gaps stay gaps where they were skipped; elsewhere they come back as FF.
  bool gaps = !c.write_ff && !flat && c.type != FV_IO_RAM;
  std::vector<int> want = img;
  if (!gaps)
    for (int& b : want)
      if (b < 0) b = 0xFF;
  EXPECT_EQ(bufimage(c.base, c.size), want);
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::ValuesIn(TRIPS),
                         [](const auto& info) { return std::string(info.param.name); });

struct splitcase {
  const char* name;
  int type;
  int step;
};
void PrintTo(const splitcase& c, std::ostream* os) { *os << c.name; }

class SplitTrip : public XferTest, public ::testing::WithParamInterface<splitcase> {};

TEST_P(SplitTrip, PartsMergeBackIntoTheImage) {
  const splitcase& c = GetParam();
  const int32_t size = 0x10000;
  std::vector<int> img = randimage(size, 5);
  img.front() = 1;
  img.back() = 2;
  putimage(img);
  const int first = c.step == 2 ? 2 : 4;   // positions of part 1
  for (int k = 0; k < c.step; k++) {
    xfer_opts o = loadopts(c.type, first + k, 0, 0, size - 1);
    ASSERT_EQ(savefile(path("part" + std::to_string(k)), o), 0);
  }
  store_reset();
  initdat();
  for (int k = 0; k < c.step; k++) {
    xfer_opts o = loadopts(c.type, first + k);
    o.merge = k > 0;   // the later parts overlay, as after answering No
    EXPECT_FALSE(loadfile(path("part" + std::to_string(k)), o));
  }
  std::vector<uint8_t> got = bufbytes(0, size);
  for (int32_t a = 0; a < size; a++) ASSERT_EQ(got[a], img[a] < 0 ? 0xFF : img[a]) << a;
  EXPECT_EQ(buf_size(), size);
}

INSTANTIATE_TEST_SUITE_P(Parts, SplitTrip,
                         ::testing::Values(splitcase{"binary_halves", FV_IO_BINARY, 2},
                                           splitcase{"binary_quarters", FV_IO_BINARY, 4},
                                           splitcase{"intel_halves", FV_IO_INTEL, 2},
                                           splitcase{"motorola_quarters", FV_IO_MOTOROLA, 4},
                                           splitcase{"straight_quarters", FV_IO_STRAIGHT, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XferTest, SplitOfAnOddSegmentTakesEveryOtherByteOfTheRange) {
  // Segments of odd length and a range that starts on an odd address: the
  // even part holds range_lo, range_lo + 2, ... exactly.
  std::vector<int> img(0x301, -1);
  for (int i = 1; i < 0x100; i++) img[i] = i;
  for (int i = 0x100; i < 0x301; i++) img[i] = (i * 7) & 0xFF;
  putimage(img);
  posdat(0x80);
  putdat(0x11);   // splits the first memory segment
  img[0x80] = 0x11;
  xfer_opts o = loadopts(FV_IO_BINARY, 2, 0, 3, 0x300);
  ASSERT_EQ(savefile(path("even"), o), 0);
  std::string out = readfile(path("even"));
  std::string want;
  for (int a = 3; a <= 0x300; a += 2) want += (char)(img[a] < 0 ? 0xFF : img[a]);
  EXPECT_EQ(out, want);
}

}  // namespace

// The reader, format by format: what lands where, and what is reported.
#include <ostream>
#include <string>
#include <vector>

#include "editor/buffer/store.h"
#include "editor/forms/formvals.h"
#include "editor/view/report.h"
#include "editor/transfer/reader.h"
#include "winkit/headless.h"
#include "xfer_fixture.h"

namespace {

// Consecutive bytes expected from one address on. The runs of a case may leave gaps between them,
// as in srec_end_does_not_stop, with "abc" at 0 and "xy" at 0x100.
struct run {
  int32_t addr;
  std::string bytes;
};

// Rows in CASES are filled by position, so new fields belong at the end with a default; rows that
// leave out the last three then stay valid.
struct textcase {
  const char* name;
  int type;
  std::string text;
  std::vector<run> expect;  // every byte the buffer holds afterwards
  // Counts reports, not lines: one record with a bad digit gives 2, for the digit and for the
  // checksum it spoils.
  int reports;              // bad record and checksum reports
  // The form's position code: 1 loads bytes unsplit, 2 puts them at every second address, 7 on the
  // last byte of each group of four.
  int positions = 1;
  int32_t offset = 0;
  // Needed when a split load ends inside a group: intel_half puts its byte at 0x120, but the pair
  // is completed and the size is 0x122. intel_quarter4 fills the last place of its group, so the
  // default does.
  int32_t size = -1;        // buf_size afterwards, when not the end of the last run
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// textcase; failures then show the case name.
void PrintTo(const textcase& c, std::ostream* os) { *os << c.name; }

const std::string ABC = "abc";

// Checksums for "abc" (61 62 63, sum 0x126): Intel adds count 3 for 0x129 and negates the low
// byte, D7; Motorola adds count 6 for 0x12C and inverts it, D3; Tektronix adds hex digits,
// 6+1+6+2+6+3 = 0x18. A segment value of 0x1000 counts times 16, a linear value of 1 times
// 0x10000, so both give 0x10000. Literals such as "a\x02" "c" are split because the c would
// otherwise be taken into the hex escape.
const std::vector<textcase> CASES = {
    // Intel
    {"intel_abc", FV_IO_INTEL, ":03000000616263D7\n:00000001FF\n", {{0, ABC}}, 0},
    {"intel_crlf_ctrlz", FV_IO_INTEL, ":03000000616263D7\r\n\x1a:02010000646534\r\n", {{0, ABC}}, 0},
    {"intel_end_stops", FV_IO_INTEL, ":00000001FF\n:03000000616263D7\n", {}, 0},
    {"intel_end_bad_checksum", FV_IO_INTEL, ":02010000646534\n:00000001FE\n:03000000616263D7\n",
     {{0x100, "de"}}, 1},
    {"intel_segment", FV_IO_INTEL, ":020000021000EC\n:03000000616263D7\n", {{0x10000, ABC}}, 0},
    {"intel_linear", FV_IO_INTEL, ":020000040001F9\n:03000000616263D7\n", {{0x10000, ABC}}, 0},
    {"intel_segment_after_linear", FV_IO_INTEL,
     ":020000040002F8\n:020000022000DC\n:03000000616263D7\n", {{0x20000, ABC}}, 0},
    {"intel_linear_after_segment", FV_IO_INTEL,
     ":020000021000EC\n:020000040002F8\n:03000000616263D7\n", {{0x20000, ABC}}, 0},
    {"intel_start_records_ignored", FV_IO_INTEL,
     ":0400000300000000F9\n:0400000500000000F7\n:03000000616263D7\n", {{0, ABC}}, 0},
    {"intel_type06_bad", FV_IO_INTEL, ":00000006FA\n:03000000616263D7\n", {{0, ABC}}, 1},
    {"intel_segment_count1_bad", FV_IO_INTEL, ":0100000210ED\n:03000000616263D7\n", {{0, ABC}}, 1},
    {"intel_bad_checksum_stores", FV_IO_INTEL, ":03000000616263D8\n", {{0, ABC}}, 1},
    {"intel_count0_ignored", FV_IO_INTEL, ":00001000F0\n", {}, 0},
    {"intel_blank_line_bad", FV_IO_INTEL, "\n:03000000616263D7\n", {{0, ABC}}, 1},
    {"intel_count_past_line", FV_IO_INTEL, ":10000000616263D7\n", {}, 1},
    {"intel_bad_header", FV_IO_INTEL, ":0G000000616263D7\n", {}, 1},
    // A bad high digit counts as 0 (G2 -> 02); then the checksum is wrong too.
    {"intel_bad_high_digit", FV_IO_INTEL, ":0300000061G263D7\n", {{0, "a\x02" "c"}}, 2},
    // A bad low digit leaves the high digit's value (6G -> 06).
    {"intel_bad_low_digit", FV_IO_INTEL, ":0300000061626GD7\n", {{0, "ab\x06"}}, 2},
    {"intel_lower_case", FV_IO_INTEL, ":03000000616263d7\n", {{0, ABC}}, 0},
    // Motorola
    {"srec_abc", FV_IO_MOTOROLA, "S1060000616263D3\n", {{0, ABC}}, 0},
    {"srec_s2_s3", FV_IO_MOTOROLA, "S20712345661626336\nS30812345678616263BD\n",
     {{0x123456, ABC}, {0x12345678, ABC}}, 0},
    {"srec_end_does_not_stop", FV_IO_MOTOROLA,
     "S0030000FC\nS1060000616263D3\nS9030000FC\nS1050100787908\n", {{0, ABC}, {0x100, "xy"}}, 0},
    {"srec_old_end_records", FV_IO_MOTOROLA, "S001FE\nS1060000616263D3\nS901FE\n", {{0, ABC}}, 0},
    {"srec_count_records_ignored", FV_IO_MOTOROLA, "S5030003F9\nS604000003F8\nS1060000616263D3\n",
     {{0, ABC}}, 0},
    {"srec_s4_bad", FV_IO_MOTOROLA, "S4060000616263D3\n", {}, 1},
    {"srec_count_below_address", FV_IO_MOTOROLA, "S1020000FD\n", {}, 1},
    {"srec_count_past_line", FV_IO_MOTOROLA, "S1100000616263D3\n", {}, 1},
    {"srec_bad_checksum_stores", FV_IO_MOTOROLA, "S1060000616263D4\n", {{0, ABC}}, 1},
    {"srec_blank_line_bad", FV_IO_MOTOROLA, "\nS1060000616263D3\n", {{0, ABC}}, 1},
    // Tektronix
    {"tek_abc", FV_IO_TEK, "/0000030361626318\n/00000000\n", {{0, ABC}}, 0},
    {"tek_end_stops", FV_IO_TEK, "/00000000\n/0000030361626318\n", {}, 0},
    {"tek_any_count0_ends", FV_IO_TEK, "/12340000\n/0000030361626318\n", {}, 0},
    {"tek_ff_checksum", FV_IO_TEK, "/00001001FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE0\n",
     {{0, std::string(16, '\xff')}}, 0},
    {"tek_bad_header_checksum", FV_IO_TEK, "/0000030461626318\n", {{0, ABC}}, 1},
    {"tek_bad_data_checksum", FV_IO_TEK, "/0000030361626319\n", {{0, ABC}}, 1},
    {"tek_count_past_line", FV_IO_TEK, "/0000100161626318\n", {}, 1},
    // Straight hex
    {"straight_blank_ends_data", FV_IO_STRAIGHT, "0102 0304\n", {{0, "\x01\x02"}}, 0},
    {"straight_lone_digit", FV_IO_STRAIGHT, "010\n", {{0, "\x01"}}, 0},
    {"straight_lines_follow_on", FV_IO_STRAIGHT, "0102\n\n0304\r\n", {{0, "\x01\x02\x03\x04"}}, 0},
    // Positions and offset: incoming 0x10 lands at 2 x 0x10 + offset, 4 x 0x10 + 3 + offset.
    {"intel_half", FV_IO_INTEL, ":010010005A95\n", {{0x120, "Z"}}, 0, 2, 0x100, 0x122},
    {"intel_quarter4", FV_IO_INTEL, ":010010005A95\n", {{0x143, "Z"}}, 0, 7, 0x100},
};

class ReaderTest : public XferTest, public ::testing::WithParamInterface<textcase> {};

TEST_P(ReaderTest, LoadsAndReports) {
  const textcase& c = GetParam();
  writefile(path("in.txt"), c.text);
  bool waited = loadfile(path("in.txt"), loadopts(c.type, c.positions, c.offset));
  EXPECT_EQ(rd.reports, c.reports);
  // Errors end with the prompt, which waits for a key.
  EXPECT_EQ(waited, c.reports > 0);
  // One past the highest expected byte; with no runs it stays 0, so the buffer must still be
  // empty.
  int32_t top = 0;
  for (const run& r : c.expect) top = std::max<int32_t>(top, r.addr + (int32_t)r.bytes.size());
  EXPECT_EQ(buf_size(), c.size >= 0 ? c.size : top);
  // srec_s2_s3 reaches 0x1234567B; a full image of ints up to there would take over 1 GB.
  if (top > 0x200000) {
    // Sparse: look only around the runs.
    for (const run& r : c.expect) {
      std::vector<int> want;
      for (char b : r.bytes) want.push_back((uint8_t)b);
      EXPECT_EQ(bufimage(r.addr, (int32_t)r.bytes.size()), want) << "at " << r.addr;
    }
    return;
  }
  // -1 marks an address that holds no data, so the full comparison also catches bytes stored
  // outside the runs.
  std::vector<int> want((size_t)top, -1);
  // The cast to uint8_t matters for tek_ff_checksum: where char is signed, \xff would become -1
  // and pass for a gap.
  for (const run& r : c.expect)
    for (size_t i = 0; i < r.bytes.size(); i++) want[r.addr + i] = (uint8_t)r.bytes[i];
  std::vector<int> got = bufimage(0, top);
  if (c.positions == 1) {
    EXPECT_EQ(got, want);
    return;
  }
  // Split loads into an empty buffer make the whole group real: compare the data bytes.
  for (size_t i = 0; i < want.size(); i++) {
    // Places of the group that the file did not supply are skipped, as their contents are not
    // checked here.
    if (want[i] < 0) continue;
    EXPECT_EQ(got[i], want[i]) << "at " << i;
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ReaderTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

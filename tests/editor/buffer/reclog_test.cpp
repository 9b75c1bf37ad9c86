// The recovery record's records on their own: every kind encoded and read
// back, a torn or damaged end, and the hash of a source file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "editor/buffer/reclog.h"

namespace {

// Gives one event for each kind the tests cover, eleven in a fixed order; the damage test relies
// on the REC_SUM event being the fifth.
std::vector<rec_event> samples() {
  std::vector<rec_event> v;
  rec_event e;
  e.type = REC_PUT;
  e.newrun = 1;
  e.addr = 0x1FFFFFF0;
  for (int i = 0; i < 19; ++i) {
    e.vals.push_back(static_cast<uint8_t>(i * 37));
    // The flags mix both values: of the 19, those at 0, 3, 6 and so on up to 18 are false and the
    // other 12 true.
    e.adv.push_back(i > 0 && i % 3 != 0);
  }
  v.push_back(e);
  for (int t : {REC_FILL, REC_INSERT}) {
    // Starting from a fresh event keeps fields of the last kind from leaking in; same() compares
    // them for every kind, so a leftover that the record does not carry would show up as a
    // difference.
    e = rec_event{};
    e.type = t;
    e.a = 0x12345;
    e.n = 0xFFFF;
    e.b = 0xA5;
    v.push_back(e);
  }
  e = rec_event{};
  e.type = REC_DELETE;
  e.a = 7;
  e.n = 300;
  v.push_back(e);
  e = rec_event{};
  e.type = REC_SUM;
  e.a = 0x7FFF;
  e.b = 0x3C;
  v.push_back(e);
  for (int t : {REC_DISCARD, REC_UNDO, REC_REDO}) {
    e = rec_event{};
    e.type = t;
    v.push_back(e);
  }
  e = rec_event{};
  e.type = REC_LOAD;
  e.discard = 1;
  e.merge = 1;
  e.atstart = 1;
  e.io_type = 3;
  e.positions = 5;
  e.offset = -0xF0000;
  e.range_lo = 0x10;
  e.range_hi = 0x1FFFFFFF;
  // This count and the source's size do not fit 32 bits, the hash has its top bit set and the
  // offset is negative, so a field cut short or read with the wrong sign is noticed.
  e.runs = 123456789012;
  e.src.path = "/some/where/ROM \xE9.HEX";
  e.src.size = 5000000000;
  e.src.mtime = 1700000000123456789;
  e.src.hash = 0xFEDCBA9876543210ull;
  e.name = "ROM \xE9.HEX";
  v.push_back(e);
  e = rec_event{};
  e.type = REC_CLEAN;
  e.samekey = 1;
  v.push_back(e);
  e = rec_event{};
  e.type = REC_COPY;
  e.src.path = "/tmp/rompad-0/x.src0";
  e.src.size = 42;
  e.src.hash = 99;
  v.push_back(e);
  return v;
}

void same(const rec_event& a, const rec_event& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.newrun, b.newrun);
  EXPECT_EQ(a.addr, b.addr);
  EXPECT_EQ(a.vals, b.vals);
  // Flags count only as zero or nonzero, and the first one is not compared, so a decoder may
  // return anything there.
  if (a.type == REC_PUT) {
    for (size_t k = 1; k < a.vals.size(); ++k) EXPECT_EQ(a.adv[k] != 0, b.adv[k] != 0) << k;
  }
  EXPECT_EQ(a.a, b.a);
  EXPECT_EQ(a.n, b.n);
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.discard, b.discard);
  EXPECT_EQ(a.merge, b.merge);
  EXPECT_EQ(a.atstart, b.atstart);
  EXPECT_EQ(a.io_type, b.io_type);
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.range_lo, b.range_lo);
  EXPECT_EQ(a.range_hi, b.range_hi);
  EXPECT_EQ(a.runs, b.runs);
  EXPECT_EQ(a.src.path, b.src.path);
  EXPECT_EQ(a.src.size, b.src.size);
  EXPECT_EQ(a.src.mtime, b.src.mtime);
  EXPECT_EQ(a.src.hash, b.src.hash);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.samekey, b.samekey);
}

TEST(RecLog, EveryKindReadsBackAsWritten) {
  const auto v = samples();
  std::string bytes;
  for (const auto& e : v) rec_encode(e, &bytes);
  std::vector<rec_event> back;
  // Stops here on a wrong count, since the loop below indexes back by the positions of v.
  ASSERT_EQ(rec_decode(bytes, &back), static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) {
    SCOPED_TRACE(i);
    same(v[i], back[i]);
  }
}

// A record cut off by a kill or a power cut, or damaged, ends the reading
// there: the records before it are all that is replayed.
TEST(RecLog, ATornOrDamagedRecordEndsTheReading) {
  const auto v = samples();
  std::string bytes;
  std::vector<size_t> ends;
  for (const auto& e : v) {
    rec_encode(e, &bytes);
    ends.push_back(bytes.size());
  }
  // Each cut is shorter than the last record, whose path alone is longer than 5 bytes, so just
  // that record is lost and 10 of the 11 come back.
  for (size_t cut : {size_t{1}, size_t{3}, size_t{5}}) {
    std::vector<rec_event> back;
    EXPECT_EQ(rec_decode(bytes.substr(0, bytes.size() - cut), &back), static_cast<int>(v.size()) - 1);
  }
  std::string bad = bytes;
  // ends[3] is the end of the fourth record and so the first byte of the fifth. The six records
  // after it are intact, yet must not be read: the count stays 4.
  bad[ends[3] + 6] ^= 0x10;  // inside the fifth record
  std::vector<rec_event> back;
  EXPECT_EQ(rec_decode(bad, &back), 4);
  bad = bytes;
  bad[ends[3]] = '\x7F';  // its length
  back.clear();
  EXPECT_EQ(rec_decode(bad, &back), 4);
}

// Writes the bytes to a new temporary file and hashes it through the open descriptor. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
uint64_t hashof(const std::string& bytes, int64_t* size) {
  char path[] = "/tmp/reclog_testXXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Starting at 3 shows that the hash covers the file from its first byte, wherever the descriptor
  // stands.
  lseek(fd, 3, SEEK_SET);
  const uint64_t h = rec_hash(fd, size);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);  // the position stays
  close(fd);
  unlink(path);
  return h;
}

TEST(RecLog, HashTellsAnyChangedByte) {
  std::string data((1 << 20) + 45, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 2654435761u >> 13);
  int64_t size = 0;
  const uint64_t h = hashof(data, &size);
  EXPECT_EQ(size, static_cast<int64_t>(data.size()));
  // The second call uses another temporary file, so equal hashes mean that only the contents
  // count.
  EXPECT_EQ(hashof(data, &size), h);
  for (size_t at : {size_t{0}, size_t{31}, size_t{1 << 20}, data.size() - 1}) {
    std::string d = data;
    d[at] ^= 1;
    EXPECT_NE(hashof(d, &size), h) << at;
  }
  EXPECT_NE(hashof(data.substr(0, data.size() - 1), &size), h);
  // An added zero byte must change the hash too, so the length has to matter and not just the
  // nonzero data.
  EXPECT_NE(hashof(data + '\0', &size), h);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // The write end is still open and nothing was written, so a plain read would block; the call has
  // to give up without waiting for data.
  rec_hash(p[0], &size);
  EXPECT_EQ(size, -1);  // a pipe cannot be read again
  close(p[0]);
  close(p[1]);
}

}  // namespace

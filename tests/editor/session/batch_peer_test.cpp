// Batch mode as a program, with srec_cat, srec_cmp and objcopy as the judges:
// conversions between every pair of formats, split saves and their merge,
// the forced checksum, Intel above 1 MiB.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run.h"
#include "tests/files.h"
#include "tests/peer.h"

namespace {

const std::string ROMPAD = std::string(KQ_BINARY_DIR) + "/rompad";


// The bytes a Straight hex file stands for.
std::string unhex(const std::string& text) {
  std::string out;
  int hi = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi << 4 | v);
      hi = -1;
    }
  }
  return out;
}

// The srec_cat name of a format.
std::string peerfmt(const std::string& t) {
  if (t == "intel") return "-intel";
  if (t == "motorola") return "-motorola";
  if (t == "tek") return "-tektronix";
  return "-binary";
}

class BatchPeer : public tmpdir_test {
 protected:
  void SetUp() override {
    tmpdir_test::SetUp();
    if (HasFatalFailure()) return;
    if (!have_tool("srec_cat") || !have_tool("srec_cmp"))
      PEER_MISSING("srec_cat and srec_cmp are needed (package srecord)");
    // The image: random runs with holes between them, from 0x100 to past
    // 1 MiB, data above 64 KiB and above 1 MiB.
    ASSERT_EQ(sh("srec_cat -generate 0x100 0x8000 -random -generate 0x8400 0x9000 -random"
                 " -generate 0xFFF0 0x23456 -random -generate 0x30000 0x30001 -constant 0x5A"
                 " -generate 0xFFF00 0x100300 -random -generate 0x140000 0x180000 -random"
                 " -o img.s37 -motorola"),
              0);
    ASSERT_EQ(sh("srec_cat img.s37 -o img.hex -intel"), 0);
    ASSERT_EQ(sh("srec_cat img.s37 -fill 0xFF 0 0x180000 -o img.bin -binary"), 0);
    // Tektronix holds 16-bit addresses: its image is the part below 64 KiB.
    ASSERT_EQ(sh("srec_cat img.s37 -crop 0 0x10000 -o img.tek -tektronix"), 0);
  }
  // A command run in the test's folder; its exit status.
  int sh(const std::string& cmd) {
    std::string c = "cd '" + dir + "' && " + cmd + " >>log 2>&1";
    int r = system(c.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  }
  int rompad(const std::string& args) { return sh("'" + ROMPAD + "' " + args); }
  // What rompad prints on standard output.
  std::string output(const std::string& args) {
    std::string c = "cd '" + dir + "' && '" + ROMPAD + "' " + args + " 2>>log";
    std::string out;
    if (FILE* p = popen(c.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  std::string file(const std::string& name) { return readfile(dir + "/" + name); }
  std::string log() { return file("log"); }
};

// Each source format into each target: srec_cmp finds the same data at the
// same addresses as in the source (binary and Straight hex: the same bytes
// from the lowest address on, holes as FF).
TEST_F(BatchPeer, EveryPairOfFormats) {
  struct src { const char* file; const char* type; const char* spec; int32_t lo, end; };
  const src sources[] = {
      {"img.s37", "motorola", "img.s37 -motorola", 0x100, 0x180000},
      {"img.hex", "intel", "img.hex -intel", 0x100, 0x180000},
      {"img.bin", "binary", "img.bin -binary", 0, 0x180000},
      {"img.tek", "tek", "img.tek -tektronix", 0x100, 0x10000},
  };
  const char* targets[] = {"intel", "motorola", "tek", "binary", "straight"};
  for (const src& s : sources) {
    for (const char* t : targets) {
      SCOPED_TRACE(std::string(s.type) + " to " + t);
      const std::string to = t;
      std::string out = std::string("out.") + t;
      // Tektronix output keeps to its 64 KiB.
      std::string range = to == "tek" ? " --range 0,FFFF" : "";
      std::string want = s.spec;
      if (to == "tek") want += " -crop 0 0x10000";
      std::string guess = s.type == std::string("binary") ? " --type binary" : "";
      ASSERT_EQ(rompad("--load " + std::string(s.file) + guess + " --save " + out + " --type " + to +
                       range),
                0)
          << log();
      if (to == "binary" || to == "straight") {
        // Binary and Straight hex start at the lowest address.
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, "srec_cat %s -fill 0xFF 0x%X 0x%X -offset -0x%X -o want.bin -binary",
                      want.c_str(), static_cast<unsigned>(s.lo), static_cast<unsigned>(s.end),
                      static_cast<unsigned>(s.lo));
        ASSERT_EQ(sh(cmd), 0) << log();
        std::string got = to == "binary" ? file(out) : unhex(file(out));
        std::string exp = file("want.bin");
        ASSERT_EQ(got.size(), exp.size());
        EXPECT_TRUE(got == exp);
      } else {
        EXPECT_EQ(sh("srec_cmp " + want + " " + out + " " + peerfmt(to)), 0) << log();
      }
    }
  }
}

// --positions 1/2 and 2/2 in one call equal srec_cat's -split 2 0 and
// -split 2 1; loading the halves back into their places gives the image.
TEST_F(BatchPeer, HalvesEqualSplitAndMergeBack) {
  for (const char* t : {"motorola", "intel", "binary"}) {
    SCOPED_TRACE(t);
    const std::string to = t, fmt = peerfmt(to);
    ASSERT_EQ(rompad("--load img.bin --type binary --save even." + to + " --type " + to +
                     " --positions 1/2 --save odd." + to + " --positions 2/2"),
              0)
        << log();
    ASSERT_EQ(sh("srec_cat img.bin -binary -split 2 0 -o want0 " + fmt), 0);
    ASSERT_EQ(sh("srec_cat img.bin -binary -split 2 1 -o want1 " + fmt), 0);
    if (to == "binary") {
      EXPECT_TRUE(file("even." + to) == file("want0"));
      EXPECT_TRUE(file("odd." + to) == file("want1"));
    } else {
      EXPECT_EQ(sh("srec_cmp want0 " + fmt + " even." + to + " " + fmt), 0) << log();
      EXPECT_EQ(sh("srec_cmp want1 " + fmt + " odd." + to + " " + fmt), 0) << log();
    }
    ASSERT_EQ(rompad("--load even." + to + " --type " + to + " --positions 1/2 --load odd." + to +
                     " --type " + to + " --positions 2/2 --save back.bin --type binary"),
              0)
        << log();
    EXPECT_TRUE(file("back.bin") == file("img.bin"));
  }
  // A sparse image: the halves of each run, holes kept, equal srec_cat's.
  ASSERT_EQ(rompad("--load img.s37 --save even.s37 --positions 1/2 --save odd.s37 --positions 2/2"), 0)
      << log();
  ASSERT_EQ(sh("srec_cat img.s37 -split 2 0 -offset 0x80 -o want0.s37"), 0);
  ASSERT_EQ(sh("srec_cat img.s37 -split 2 1 -offset 0x80 -o want1.s37"), 0);
  EXPECT_EQ(sh("srec_cmp want0.s37 even.s37"), 0) << log();
  EXPECT_EQ(sh("srec_cmp want1.s37 odd.s37"), 0) << log();
}

// The byte --force stores makes the range's 8-bit sum what srec_cat's
// negative checksum (sum 0) and its complement checksum (sum FF) make it.
TEST_F(BatchPeer, ForcedChecksumEqualsPeer) {
  ASSERT_EQ(sh("srec_cat img.bin -binary -crop 0 0xFFFF -o part.bin -binary"), 0);
  ASSERT_EQ(rompad("--load part.bin --checksum 0,FFFF --force 00 --at FFFF --save neg.bin "
                   "--checksum 0,FFFF --force FF --at FFFF --save not.bin"),
            0)
      << log();
  ASSERT_EQ(sh("srec_cat part.bin -binary -crop 0 0xFFFF -checksum-negative-b-e 0xFFFF 1 1 -o "
               "want.bin -binary"),
            0);
  EXPECT_TRUE(file("neg.bin") == file("want.bin"));
  ASSERT_EQ(sh("srec_cat part.bin -binary -crop 0 0xFFFF -checksum-bitnot-b-e 0xFFFF 1 1 -o "
               "want.bin -binary"),
            0);
  EXPECT_TRUE(file("not.bin") == file("want.bin"));
  // The sums printed: before each forcing, as the checksum form shows them.
  const std::string sums = output("--load neg.bin --checksum 0,FFFF --checksum 0,FFFE");
  ASSERT_EQ(sums.size(), 10u) << sums;
  EXPECT_EQ(sums.substr(2, 3), "00\n");  // the low byte of the forced sum
  // The sum without the forced byte and the byte itself make the sum.
  const unsigned whole = std::stoul(sums.substr(0, 4), nullptr, 16);
  const unsigned rest = std::stoul(sums.substr(5, 4), nullptr, 16);
  EXPECT_EQ(whole - rest, static_cast<unsigned char>(file("neg.bin")[0xFFFF]));
}

// Intel output above 0xFFFFF reads back the same through srec_cat and
// objcopy.
TEST_F(BatchPeer, IntelAbove1MiBReadsBack) {
  if (!have_tool("objcopy")) PEER_MISSING("objcopy is needed (package binutils)");
  ASSERT_EQ(rompad("--load img.s37 --save high.hex --type intel --offset -8000000"), 0) << log();
  // Buffer addresses 0x100.. come out at 0x08000100..
  EXPECT_EQ(sh("srec_cmp img.s37 -offset 0x8000000 high.hex -intel"), 0) << log();
  ASSERT_EQ(sh("objcopy -I ihex -O srec high.hex high.srec"), 0) << log();
  EXPECT_EQ(sh("srec_cmp img.s37 -offset 0x8000000 high.srec -motorola"), 0) << log();
}

}  // namespace

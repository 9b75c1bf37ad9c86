// Batch mode in a firmware build: make -j8 builds eight PROM splits and a
// checksummed image from one image, twenty times over the outputs of the
// time before; every output is right each time and nothing else is left in
// the folder (no backup, no spill or checkpoint file, no part file).
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>

#include "batch_cli.h"
#include "tests/peer.h"

namespace {

// The Makefile of docs/batch.md, with ROMPAD given on make's command line.
const char MAKEFILE[] =
    "ROMPAD ?= rompad\n"
    "IMG := fw.bin\n"
    "OUT := fw.even.hex fw.odd.hex fw.even.bin fw.odd.bin \\\n"
    "       fw.q1.s37 fw.q2.s37 fw.q3.s37 fw.q4.s37\n"
    "all: $(OUT) fw.sum.bin\n"
    "fw.even.%: $(IMG)\n"
    "\t$(ROMPAD) --load $< --save $@ --positions 1/2\n"
    "fw.odd.%: $(IMG)\n"
    "\t$(ROMPAD) --load $< --save $@ --positions 2/2\n"
    "fw.q%.s37: $(IMG)\n"
    "\t$(ROMPAD) --load $< --save $@ --positions $*/4\n"
    "fw.sum.bin: $(IMG)\n"
    "\t$(ROMPAD) --load $< --checksum 0,FFFF --force 00 --at FFFF --save $@\n";

class BatchMake : public batch_cli {
 protected:
  int sh(const std::string& cmd) {
    const std::string c = "cd '" + dir + "' && " + cmd + " >>log 2>&1";
    const int r = system(c.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  }
  std::set<std::string> names(const std::string& folder) {
    std::set<std::string> s;
    if (DIR* d = opendir((dir + "/" + folder).c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") s.insert(e->d_name);
      closedir(d);
    }
    return s;
  }
};

TEST_F(BatchMake, ParallelRebuildsLeaveTheOutputsAlone) {
  if (!have_tool("make")) PEER_MISSING("make is needed (package make)");
  if (!have_tool("srec_cat") || !have_tool("srec_cmp"))
    PEER_MISSING("srec_cat and srec_cmp are needed (package srecord)");
  ASSERT_EQ(mkdir((dir + "/b").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/want").c_str(), 0700), 0);
  put("b/Makefile", MAKEFILE);
  // 64 KiB, the first byte 0 so that nothing reads it as text.
  ASSERT_EQ(sh("srec_cat -generate 0 1 -constant 0 -generate 1 0x10000 -random -o b/fw.bin -binary"), 0);
  for (int k = 0; k < 4; k++) {
    const std::string q = std::to_string(k);
    if (k < 2) {
      ASSERT_EQ(sh("srec_cat b/fw.bin -binary -split 2 " + q + " -o want/h" + q + ".bin -binary"), 0);
      ASSERT_EQ(sh("srec_cat b/fw.bin -binary -split 2 " + q + " -o want/h" + q + ".hex -intel"), 0);
    }
    ASSERT_EQ(sh("srec_cat b/fw.bin -binary -split 4 " + q + " -o want/q" + q + ".s37"), 0);
  }
  ASSERT_EQ(sh("srec_cat b/fw.bin -binary -crop 0 0xFFFF -checksum-negative-b-e 0xFFFF 1 1 "
               "-o want/sum.bin -binary"),
            0);
  const std::set<std::string> only = {"Makefile",  "fw.bin",    "fw.even.hex", "fw.odd.hex",
                                      "fw.even.bin", "fw.odd.bin", "fw.q1.s37",   "fw.q2.s37",
                                      "fw.q3.s37", "fw.q4.s37", "fw.sum.bin"};
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(sh("make -C b -B -j8 -s ROMPAD='" + ROMPAD + "'"), 0) << read("log");
    EXPECT_EQ(names("b"), only);
    EXPECT_TRUE(read("b/fw.even.bin") == read("want/h0.bin"));
    EXPECT_TRUE(read("b/fw.odd.bin") == read("want/h1.bin"));
    EXPECT_EQ(sh("srec_cmp want/h0.hex -intel b/fw.even.hex -intel"), 0) << read("log");
    EXPECT_EQ(sh("srec_cmp want/h1.hex -intel b/fw.odd.hex -intel"), 0) << read("log");
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(sh("srec_cmp want/q" + std::to_string(k) + ".s37 b/fw.q" + std::to_string(k + 1) +
                   ".s37"),
                0)
          << read("log");
    EXPECT_TRUE(read("b/fw.sum.bin") == read("want/sum.bin"));
    if (HasFailure()) break;
  }
  // No run said anything (the log holds only the sums printed).
  EXPECT_EQ(read("log").find("rompad"), std::string::npos) << read("log");
}

}  // namespace

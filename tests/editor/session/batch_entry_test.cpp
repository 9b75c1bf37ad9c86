// Start addresses through batch mode: Intel 03 and 05 and Motorola S7, S8
// and S9 records made by srec_cat are kept through every hex-to-hex
// conversion, and srec_cat and objcopy read them back; --entry sets or
// drops one; binary output is what it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "batch_cli.h"
#include "tests/peer.h"

namespace {

class BatchEntry : public batch_cli {
 protected:
  void SetUp() override {
    batch_cli::SetUp();
    if (HasFatalFailure()) return;
    if (!have_tool("srec_cat") || !have_tool("srec_info") || !have_tool("objcopy") ||
        !have_tool("readelf"))
      PEER_MISSING("srec_cat, srec_info (srecord), objcopy and readelf (binutils) are needed");
    // Data below 64 KiB, above it and above 16 MiB: S1, S2 and S3 records,
    // Intel segment and linear bases; an Intel file of 03 records holds
    // 20-bit addresses, so its image stops below 1 MiB.
    ASSERT_EQ(sh("srec_cat -generate 0x100 0x900 -random -generate 0xFFF0 0x10400 -random"
                 " -generate 0x1000000 0x1000100 -random -o img.s37"),
              0);
    ASSERT_EQ(sh("srec_cat img.s37 -crop 0 0x100000 -o low.s37"), 0);
  }
  int sh(const std::string& cmd, const char* out = ">>log") {
    const std::string c = "cd '" + dir + "' && " + cmd + " " + out + " 2>>log";
    const int r = system(c.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
  }
  std::string shout(const std::string& cmd) {
    std::remove((dir + "/shout").c_str());
    sh(cmd, ">shout");
    return read("shout");
  }
  // The start address srec_info reads, "" for none.
  std::string srec_start(const std::string& file, const char* fmt) {
    const std::string t = shout(std::string("srec_info ") + file + " " + fmt);
    const size_t at = t.find("Execution Start Address: ");
    return at == std::string::npos ? "" : t.substr(at + 25, 8);
  }
  // The entry point objcopy reads into an ELF file.
  std::string elf_entry(const std::string& file, const char* bfd) {
    std::remove((dir + "/e.elf").c_str());
    if (sh(std::string("objcopy -I ") + bfd + " -O elf32-little " + file + " e.elf") != 0) return "?";
    const std::string t = shout("readelf -h e.elf");
    const size_t at = t.find("Entry point address:");
    if (at == std::string::npos) return "?";
    return std::to_string(std::stoul(t.substr(t.find("0x", at)), nullptr, 16));
  }
  std::string log() { return read("log"); }
};

struct hexkind {
  const char* ext;
  const char* srec;   // srec_cat's and srec_info's name of the format
  const char* bfd;    // objcopy's
};
const hexkind INTEL = {"hex", "-intel", "ihex"};
const hexkind MOTO = {"s37", "-motorola", "srec"};

TEST_F(BatchEntry, KeptThroughEveryHexConversion) {
  struct source {
    const char* name;
    const char* from;   // the image
    const char* make;   // srec_cat's output options
    unsigned entry;
    hexkind kind;
  } sources[] = {
      {"i03.hex", "low.s37", "-intel -address-length=3", 0x1234, INTEL},  // 03, CS 0
      {"i05.hex", "img.s37", "-intel", 0x12345678, INTEL},                 // 05
      {"m9.s19", "img.s37", "-motorola", 0x1234, MOTO},                    // S9
      {"m8.s28", "img.s37", "-motorola", 0x123456, MOTO},
      {"m7.s37", "img.s37", "-motorola", 0x12345678, MOTO},
  };
  for (const source& s : sources) {
    SCOPED_TRACE(s.name);
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, "srec_cat %s -execution-start-address 0x%X -o %s %s", s.from,
                  s.entry, s.name, s.make);
    ASSERT_EQ(sh(cmd), 0) << log();
    char want[16];
    std::snprintf(want, sizeof want, "%08X", s.entry);
    ASSERT_EQ(srec_start(s.name, s.kind.srec), want);
    // Each hop into each hex type, and from that into each again.
    for (const hexkind& a : {INTEL, MOTO}) {
      for (const hexkind& b : {INTEL, MOTO}) {
        SCOPED_TRACE(std::string(a.ext) + " then " + b.ext);
        const std::string one = std::string("one.") + a.ext, two = std::string("two.") + b.ext;
        ran got = run(std::string("--load ") + s.name + " --save " + one + " --load " + one +
                      " --save " + two);
        ASSERT_EQ(got.status, 0) << got.err;
        for (const auto& f : {std::make_pair(one, a), std::make_pair(two, b)}) {
          SCOPED_TRACE(f.first);
          EXPECT_EQ(srec_start(f.first, f.second.srec), want);
          EXPECT_EQ(elf_entry(f.first, f.second.bfd), std::to_string(s.entry));
          // The data too, as srec_cat and objcopy read it.
          EXPECT_EQ(sh(std::string("srec_cmp ") + s.from + " " + f.first + " " + f.second.srec), 0)
              << log();
          EXPECT_EQ(sh("objcopy -I " + std::string(f.second.bfd) + " -O srec " + f.first +
                       " back.srec && srec_cmp " + s.from + " back.srec"),
                    0)
              << log();
        }
        std::remove((dir + "/" + one).c_str());
        std::remove((dir + "/" + two).c_str());
      }
    }
    // Binary output is the data alone, as without a start address.
    ASSERT_EQ(run(std::string("--load ") + s.name + " --save with.bin").status, 0);
    ASSERT_EQ(run(std::string("--load ") + s.from + " --save without.bin").status, 0);
    EXPECT_TRUE(read("with.bin") == read("without.bin"));
    std::remove((dir + "/with.bin").c_str());
    std::remove((dir + "/without.bin").c_str());
  }
}

// An 03 record's CS:IP is written back as it was read; into S-records it
// becomes CS * 16 + IP, the address an 8086 starts at, which srec_info and
// objcopy read from the Intel file too (though srec_cat, asked for the start
// 0x12345, wrote CS 1 and IP 2345).
TEST_F(BatchEntry, SegmentStartKeptAsCsIp) {
  ASSERT_EQ(sh("srec_cat low.s37 -execution-start-address 0x12345 -o cs.hex -intel "
               "-address-length=3"),
            0);
  ASSERT_NE(read("cs.hex").find(":040000030001234590\n:00000001FF"), std::string::npos)
      << read("cs.hex");
  ASSERT_EQ(run("--load cs.hex --save o.hex --save o.s37").status, 0);
  EXPECT_NE(read("o.hex").find(":040000030001234590\r\n:00000001FF\r\n"), std::string::npos);
  EXPECT_EQ(elf_entry("o.hex", "ihex"), elf_entry("cs.hex", "ihex"));
  EXPECT_EQ(srec_start("o.hex", "-intel"), "00002355");
  EXPECT_EQ(srec_start("o.s37", "-motorola"), "00002355");
  EXPECT_EQ(elf_entry("o.s37", "srec"), std::to_string(0x12345 / 0x10000 * 16 + 0x2345));
}

TEST_F(BatchEntry, SetDroppedAndTheLastOneRead) {
  ASSERT_EQ(sh("srec_cat img.s37 -execution-start-address 0x1234 -o a.s37"), 0);
  ASSERT_EQ(sh("srec_cat img.s37 -execution-start-address 0x5678 -o b.hex -intel"), 0);
  // Without one an Intel file has no start record, and S-records end as
  // they always do, with the end record of address 0.
  struct row {
    const char* args;
    const char* out;   // o.hex's and o.s37's start address, "" none
  } rows[] = {
      {"--load img.s37", ""},
      {"--load a.s37", "00001234"},
      {"--load a.s37 --load b.hex", "00005678"},
      {"--load b.hex --load a.s37", "00001234"},
      {"--load b.hex --load img.s37", "00005678"},   // a load without one keeps it
      {"--load a.s37 --entry none", ""},
      {"--load a.s37 --entry 8000ABCD", "8000ABCD"},
      {"--load img.s37 --entry FFFFFFFF", "FFFFFFFF"},
      {"--entry 12 --load a.s37", "00001234"},
      {"--decimal --load img.s37 --entry 4096", "00001000"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    ran got = run(std::string(r.args) + " --save o.hex --save o.s37");
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(srec_start("o.hex", "-intel"), r.out);
    EXPECT_EQ(srec_start("o.s37", "-motorola"), *r.out ? r.out : "00000000");
    std::remove((dir + "/o.hex").c_str());
    std::remove((dir + "/o.s37").c_str());
  }
  // Refused: a start address no save follows, and one that is no address.
  struct bad {
    const char* args;
    const char* err;
  } bads[] = {
      {"--load a.s37 --save o.hex --entry 100",
       "rompad: --entry: no --save follows it (it sets the start address of the saves after it)\n"},
      {"--load a.s37 --entry 100000000 --save o.hex",
       "rompad: --entry '100000000': Failed to recognize input as a valid address\n"},
      {"--load a.s37 --entry -1 --save o.hex",
       "rompad: --entry '-1': Failed to recognize input as a valid address\n"},
      {"--load a.s37 --entry --save o.hex",
       "rompad: --entry '--save': Failed to recognize input as a valid address\n"},
  };
  for (const bad& b : bads) {
    SCOPED_TRACE(b.args);
    ran got = run(b.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, b.err);
    EXPECT_FALSE(exists("o.hex"));
  }
}

}  // namespace

// Batch mode's choice of type without --type: a well-known extension of
// the name first, for loads and saves; for a load then the file's first
// byte past a byte-order mark and blank lines; for a save the last type.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <string>

#include "batch_cli.h"

namespace {

const std::string DATA = "\x01\x02\x03\x04";
const std::string INTEL = ":0400000001020304F2\r\n:00000001FF\r\n";
const std::string SREC = "S107000001020304EE\r\n";
const std::string BOM = "\xEF\xBB\xBF";

class BatchType : public batch_cli {};

TEST_F(BatchType, LoadsByNameThenByFirstLine) {
  struct row {
    const char* name;
    std::string content;
    std::string loaded;   // the buffer afterwards, saved as binary
  } rows[] = {
      // The extension decides, whatever the first byte says.
      {"app.s37", SREC, DATA},
      {"app.S19", SREC, DATA},
      {"app.srec", SREC, DATA},
      {"app.mot", SREC, DATA},
      {"app.s", SREC, DATA},
      {"app.hex", "\r\n" + INTEL, DATA},
      {"APP.IHX", INTEL, DATA},
      {"app.ihex", INTEL, DATA},
      {"app.tek", "/00000404010203040A\r\n/00000000\r\n", DATA},
      {"text.bin", INTEL, INTEL},
      {"text.img", SREC, SREC},
      {"text.rom", "0102", "0102"},
      // No known extension: the first byte, past a mark and blank lines.
      {"a.dat", INTEL, DATA},
      {"b.dat", BOM + INTEL, DATA},
      {"c.dat", "\r\n  \t\r\n\n" + SREC, DATA},
      {"d.dat", BOM + "\r\n01020304\r\n", DATA},
      {"e.dat", "", ""},
      {"f.dat", BOM + "\r\n\r\n", ""},
      {"g.dat", std::string("\x00\x01", 2) + DATA, std::string("\x00\x01", 2) + DATA},
      {"dir.hex/h", INTEL, DATA},
      {"i", "\n/00000404010203040A\n/00000000\n", DATA},
  };
  ASSERT_EQ(mkdir((dir + "/dir.hex").c_str(), 0700), 0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    put(r.name, r.content);
    std::remove((dir + "/w.bin").c_str());
    ran got = run(std::string("--load '") + r.name + "' --save w.bin --type binary");
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(read("w.bin"), r.loaded);
  }
}

TEST_F(BatchType, SavesByNameThenTheLastType) {
  put("app.s37", SREC);
  struct row {
    const char* save;     // after --load app.s37
    const char* type;     // the type it must have been written with
  } rows[] = {
      {"o.bin", "binary"},     {"o.IMG", "binary"},     {"o.rom", "binary"},
      {"o.hex", "intel"},      {"o.ihex", "intel"},     {"o.ihx", "intel"},
      {"o.s19", "motorola"},   {"o.s28", "motorola"},   {"o.S37", "motorola"},
      {"o.srec", "motorola"},  {"o.mot", "motorola"},   {"o.s", "motorola"},
      {"o.tek", "tek"},
      // Unknown: the last load's type, as the save form offers it.
      {"o.dat", "motorola"},   {"o", "motorola"},       {"o.bin.txt", "motorola"},
      // --type still decides.
      {"o.bin --type intel", "intel"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.save);
    std::remove((dir + "/w").c_str());
    std::remove((dir + "/ref").c_str());
    ran got = run(std::string("--load app.s37 --save ") + r.save);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    ran ref = run(std::string("--load app.s37 --save ref --type ") + r.type);
    ASSERT_EQ(ref.status, 0);
    const std::string name = std::string(r.save).substr(0, std::string(r.save).find(' '));
    EXPECT_EQ(read(name), read("ref"));
    std::remove((dir + "/" + name).c_str());
  }
  // After a save of another type, that one is the last.
  ran got = run("--load app.s37 --save x.hex --save y.dat");
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(read("y.dat"), INTEL);
}

}  // namespace

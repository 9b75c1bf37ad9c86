// Shared set-up of the transfer tests: headless kit, empty buffer, form
// values at their start, and a private working directory per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/transfer/xfer.h"
#include "tests/files.h"

class XferTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return dir + "/" + name; }
  // The names in a folder of the test's (its own by default), sorted.
  std::vector<std::string> names(const std::string& sub = "") const;
  std::string dir;
  std::string olddir;
};

// n buffer bytes from addr: the byte, or -1 where the buffer holds no data.
std::vector<int> bufimage(int32_t addr, int32_t n);
// Just the byte values (unset bytes read as 0xFF), from addr on.
std::vector<uint8_t> bufbytes(int32_t addr, int32_t n);
// Loads a file with the reader: type, positions and the other settings.
xfer_opts loadopts(int type, int positions = 1, int32_t offset = 0, int32_t lo = 0,
                   int32_t hi = 0x1FFFFFFF);
// Returns true when the reader ended waiting for a key that the script did
// not have (its prompt after errors).
bool loadfile(const std::string& path, const xfer_opts& o);

// Saves the whole buffer with the writer through the segment walk.
int savefile(const std::string& path, const xfer_opts& o);

// A random image with holes: size bytes, about a quarter of them unset (-1)
// in runs.
std::vector<int> randimage(int32_t size, uint32_t seed);
// Puts an image into the empty buffer (-1 stays unset).
void putimage(const std::vector<int>& img, int32_t base = 0);

// From now on the disk reads as full, as after a write that met a full disk
// (the kit's fault switch; a file "probe" is written and removed for it).
void diskreadsfull();

// Screen row starts with the text.
bool rowstarts(int row, const std::string& text);
// Text of the screen rows joined by newlines.
std::string screentext();

// Test fixture of the edit buffer: headless kit, a fresh store in a
// temporary current directory, and a record of every message shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/buffer/store.h"

struct msgrec {
  int level;
  std::string text;
};
extern std::vector<msgrec> msglog;
// True when the texts appear in the log in this order (others may lie between).
bool logged(const std::vector<std::string>& texts);
bool haslog(const std::string& text);

class BufCase : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir;  // the temporary current directory (and TMPDIR)
  std::string old;
  std::string oldtmp;
  bool hadtmp = false;
};

void put(int32_t a, uint8_t b);
uint16_t get(int32_t a);
std::vector<uint8_t> read(int32_t a, int n);  // through fillbuf
void putrange(int32_t a, const std::vector<uint8_t>& bytes);
int segcount();
// Kind of the segment that holds address a (SEG_UNSET past the end).
int kindat(int32_t a);
bool exists(const std::string& path);
int64_t filesize(const std::string& path);

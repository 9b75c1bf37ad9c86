// One session typed into the editor (headless, in-process) and given to
// batch mode as options: the same bytes in the same files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run.h"
#include "tests/files.h"

namespace {

const int CR = 13, TAB = 9;

class BatchSame : public tmpdir_test {};

// Rubs out the n characters of a field and types text.
std::vector<int> retype(int n, const std::string& text) { return times(n, 8) + typed(text); }

std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> k;
  for (const auto& p : parts) k = k + p;
  return k;
}

TEST_F(BatchSame, EditorAndBatchWriteTheSameFiles) {
  // Two inputs: S-records with a hole, and Intel records merged in above.
  std::string s37, hex;
  for (int r = 0; r < 64; r++) {
    if (r == 20) continue;   // a hole of 16 bytes
    char line[64];
    unsigned a = 0x100 + 16 * r, sum = 0x15 + (a >> 8 & 0xFF) + (a & 0xFF);
    std::snprintf(line, sizeof line, "S315%08X", a);
    std::string rec = line;
    for (int i = 0; i < 16; i++) {
      unsigned b = (r * 31 + i * 7) & 0xFF;
      sum += b;
      std::snprintf(line, sizeof line, "%02X", b);
      rec += line;
    }
    std::snprintf(line, sizeof line, "%02X\r\n", ~sum & 0xFF);
    s37 += rec + line;
  }
  hex = ":08000000112233445566778894\r\n:00000001FF\r\n";
  writefile("A.S37", s37);
  writefile("B.HEX", hex);

  // The editor: load, merge B.HEX at 0x500 (No to the discard question),
  // fill, insert, delete, then save as Intel from the exit dialog.
  ASSERT_EQ(start_on("A.S37", {KEY_F9}), -1);
  const std::vector<int> down = {KEY_DOWN}, f9 = {KEY_F9};
  // The fields come filled in (the name, the cursor address 100, count 1,
  // byte FF, offset 0): rubbed out before the new text.
  ASSERT_EQ(more(keys({{KEY_F5, 'n', CR}, retype(5, "B.HEX"), down, down, retype(1, "500"), f9})),
            -1);
  ASSERT_EQ(more(keys({{KEY_F6}, retype(3, "110"), down, retype(1, "20"), down, retype(2, "AA"), f9,
                       {KEY_F7}, retype(3, "300"), down, retype(1, "8"), down, retype(2, "55"), f9,
                       {KEY_F8}, retype(3, "200"), down, retype(1, "4"), f9})),
            -1);
  EXPECT_EQ(more(keys({{KEY_F10, CR}, retype(5, "ED.HEX"), {TAB, 'i'}, f9, {'e', CR}})), 0);

  // Batch mode, the same steps.
  std::string cmd = std::string("'") + KQ_BINARY_DIR +
                    "/rompad' --load A.S37 --load B.HEX --offset 500 --fill 110,20,AA"
                    " --insert 300,8,55 --delete 200,4 --save BA.HEX --type intel 2>err";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << readfile("err");

  const std::string ed = readfile("ED.HEX"), ba = readfile("BA.HEX");
  EXPECT_GT(ed.size(), 64u * 16 * 2);
  EXPECT_TRUE(ed == ba) << "editor:\n" << ed << "\nbatch:\n" << ba;
  // The merged bytes, the fill and the insertion are in it.
  EXPECT_NE(ba.find("1122334455667788"), std::string::npos);
  EXPECT_NE(ba.find("AAAAAAAAAAAAAAAA"), std::string::npos);
  EXPECT_NE(ba.find("5555555555555555"), std::string::npos);
}

}  // namespace

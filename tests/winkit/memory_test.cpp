// DOS memory blocks and records under the budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "winkit/headless.h"
#include "winkit/winkit.h"

namespace {

// A size is decimal digits with an optional binary unit, so 64k is 64 * 1024 = 65536. Null, empty,
// signed, unknown-suffix and overflowing text all give -1.
TEST(Memory, ParsesSizes) {
  struct {
    const char* text;
    int64_t want;
  } cases[] = {
      {"4096", 4096}, {"64k", 65536}, {"64K", 65536}, {"256M", 256LL << 20}, {"2G", 2LL << 30},
      {"1MB", 1 << 20}, {"", -1}, {"x", -1}, {"12q", -1}, {"-5", -1}, {nullptr, -1},
      {"99999999999999999999G", -1},
  };
  for (auto& c : cases) EXPECT_EQ(mem_parse_size(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(Memory, BlocksWithinTheBudget) {
  hl_begin();
  int64_t base = mem_inuse();
  // The limit is set relative to base because mem_inuse may already be above zero. It leaves room
  // for 1000 paragraphs of 16 bytes.
  mem_setbudget(base + 1000 * 16);
  uint32_t a = 0, b = 0, largest = 0;
  ASSERT_EQ(mem_dosalloc(600, &a, &largest), 0);
  EXPECT_EQ(mem_inuse(), base + 600 * 16);
  uint8_t* pa = mem_segptr(a);
  ASSERT_NE(pa, nullptr);
  memset(pa, 0xAB, 600 * 16);  // the whole block is usable
  // Too big: fails with the largest block that would fit.
  EXPECT_NE(mem_dosalloc(401, &b, &largest), 0);
  EXPECT_EQ(b, 0xFFFFFFFFu);
  EXPECT_EQ(largest, 400u);
  ASSERT_EQ(mem_dosalloc(400, &b, &largest), 0);
  EXPECT_NE(a, b);
  // Records count against the same budget.
  EXPECT_EQ(mem_alloc(1), nullptr);
  EXPECT_EQ(mem_dosfree(a), 0);
  EXPECT_EQ(mem_segptr(a), nullptr);
  EXPECT_NE(mem_dosfree(a), 0);  // twice
  void* rec = mem_alloc(100);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(rec)[99], 0);
  // Records are charged by the byte, not rounded up to paragraphs: 6400 + 100.
  EXPECT_EQ(mem_inuse(), base + 400 * 16 + 100);
  mem_free(rec, 100);
  mem_dosfree(b);
  EXPECT_EQ(mem_inuse(), base);
  mem_setbudget(-1);
}

TEST(Memory, BudgetComesFromTheEnvironment) {
  const char* old = getenv("ROMPAD_MEMORY");
  // A copy is kept because setenv may invalidate the pointer getenv returned.
  std::string keep = old ? old : "";
  setenv("ROMPAD_MEMORY", "64k", 1);
  hl_begin();
  int64_t base = mem_inuse();
  uint32_t seg = 0, largest = 0;
  // Whole paragraphs left under 64k; were base 0, this would be 65536 / 16 = 4096.
  uint32_t left = (uint32_t)((65536 - base) / 16);
  EXPECT_NE(mem_dosalloc(left + 1, &seg, &largest), 0);
  EXPECT_EQ(largest, left);
  setenv("ROMPAD_MEMORY", "nonsense", 1);
  hl_begin();  // falls back to 256M
  ASSERT_EQ(mem_dosalloc(left + 1, &seg, &largest), 0);
  mem_dosfree(seg);
  if (old) {
    setenv("ROMPAD_MEMORY", keep.c_str(), 1);
  } else {
    unsetenv("ROMPAD_MEMORY");
  }
  // hl_begin reads the variable again, so later tests run under the restored setting.
  hl_begin();
}

TEST(Memory, HandlesStayApartAndUnknownOnesAreRefused) {
  hl_begin();
  uint32_t s[3];
  for (auto& x : s) ASSERT_EQ(mem_dosalloc(1, &x, nullptr), 0);
  mem_segptr(s[0])[0] = 1;
  mem_segptr(s[1])[0] = 2;
  mem_segptr(s[2])[0] = 3;
  EXPECT_EQ(mem_segptr(s[1])[0], 2);
  EXPECT_EQ(mem_segptr(0), nullptr);
  EXPECT_EQ(mem_segptr(0xFFFFFFFFu), nullptr);
  EXPECT_NE(mem_dosfree(12345678), 0);
  for (auto x : s) mem_dosfree(x);
}

TEST(Memory, FarCopyOverlaps) {
  char buf[] = "abcdef";
  // Source comes first, destination second. A plain forward byte copy would reread bytes it had
  // just written and give "ababab".
  mem_farcopy(buf, buf + 2, 4);
  EXPECT_STREQ(buf, "ababcd");
  int x = 5;
  EXPECT_EQ(mem_farptr(&x), &x);
}

}  // namespace

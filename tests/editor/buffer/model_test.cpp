// Random series of edits against a plain model of the buffer, with spills
// and condensing in between and a small memory budget, so that every path
// of the store is compared with the bytes it must hold.
#include <gtest/gtest.h>

#include <random>

#include "bufcase.h"
#include "editor/buffer/place.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "editor/view/report.h"
#include "winkit/winkit.h"

namespace {

// -1 stands for an unset byte.
struct model {
  std::vector<int> b;
  void grow(size_t to) {
    if (b.size() < to) b.resize(to, -1);
  }
  void put(int32_t a, uint8_t v) {
    grow(static_cast<size_t>(a) + 1);
    b[static_cast<size_t>(a)] = v;
  }
  void ins(int32_t a, int n, int v) {
    grow(static_cast<size_t>(a));
    b.insert(b.begin() + a, static_cast<size_t>(n), v);
  }
  int del(int32_t a, int n) {
    if (static_cast<size_t>(a) >= b.size()) return -1;
    size_t e = std::min(b.size(), static_cast<size_t>(a) + static_cast<size_t>(n));
    b.erase(b.begin() + a, b.begin() + static_cast<long>(e));
    return 0;
  }
  int32_t begin() const {
    for (size_t i = 0; i < b.size(); ++i)
      if (b[i] >= 0) return static_cast<int32_t>(i);
    return 0;
  }
};

void check(const model& m, int step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(store.size, static_cast<int32_t>(m.b.size()));  // the length kept for the limit
  ASSERT_EQ(buf_size(), static_cast<int32_t>(m.b.size()));
  ASSERT_EQ(buf_begin(), m.begin());
  auto all = read(0, static_cast<int>(m.b.size()));
  ASSERT_EQ(all.size(), m.b.size());
  for (size_t i = 0; i < m.b.size(); ++i) {
    int want = m.b[i] < 0 ? 0xFF : m.b[i];
    ASSERT_EQ(all[i], want) << "address " << i;
    if (i % 7 == 0) {
      ASSERT_EQ(get(static_cast<int32_t>(i)), want) << "address " << i;
      if (m.b[i] < 0) {
        ASSERT_EQ(kindat(static_cast<int32_t>(i)), SEG_UNSET) << "address " << i;
      }
    }
  }
}

void run(uint32_t seed, int64_t budget, bool tidy) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  model m;
  if (budget > 0) mem_setbudget(budget);
  for (int step = 0; step < 1500; ++step) {
    const int32_t size = static_cast<int32_t>(m.b.size());
    const int32_t a = pick(size + 40);
    switch (pick(12)) {
      case 0: case 1: case 2: case 3: {  // a run of typed bytes
        int n = 1 + pick(24);
        for (int i = 0; i < n; ++i) {
          auto v = static_cast<uint8_t>(rng());
          put(a + i, v);
          m.put(a + i, v);
        }
        break;
      }
      case 4: case 5: {
        int n = 1 + pick(64);
        int mem = pick(2);
        uint8_t fb = static_cast<uint8_t>(rng());
        posdat(a);
        store.fill_byte = fb;
        ASSERT_EQ(insdat(store.cur, store.cur_off, static_cast<uint16_t>(n), mem), 0);
        store.fill_byte = 0xFF;
        m.ins(a, n, mem ? fb : -1);
        break;
      }
      case 6: case 7: {
        int n = 1 + pick(80);
        posdat(a);
        ASSERT_EQ(deldat(store.cur, store.cur_off, static_cast<uint16_t>(n)), m.del(a, n));
        break;
      }
      case 8:
        if (tidy) packdat();
        break;
      case 10: case 11: {  // a loaded run, at every position, fast or byte by byte
        const int n = 1 + pick(40);
        const int positions = 1 + pick(7);
        const int step = positions == 1 ? 1 : positions <= 3 ? 2 : 4;
        const int place = positions == 1 ? 0 : positions <= 3 ? positions - 2 : positions - 4;
        const bool fast = positions == 1 || pick(2) == 0;
        std::vector<uint8_t> v(static_cast<size_t>(n));
        for (auto& x : v) x = static_cast<uint8_t>(rng());
        store.place = store_place{};
        store.place.positions = positions;
        store.place.merge = fast ? 0 : 1;
        posdat(a);
        ASSERT_EQ(storedat(static_cast<int16_t>(n), v.data()), n);
        for (int k = 0; k < n; ++k) {
          if (fast)
            for (int j = 0; j < step; ++j) m.put(a + k * step + j, 0xFF);
          m.put(a + k * step + place, v[static_cast<size_t>(k)]);
        }
        break;
      }
      default:
        if (tidy && pick(4) == 0) flushdat(1);
        break;
    }
    if (step % 50 == 49) check(m, step);
    if (testing::Test::HasFatalFailure()) return;
  }
  check(m, -1);
}

}  // namespace

using Model = BufCase;

TEST_F(Model, RandomEditsPlentyOfMemory) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    initdat();
    run(seed, -1, true);
    if (HasFatalFailure()) return;
  }
}

// A budget of a few hundred segment records forces condensing and spills
// all along the way; the bytes must come out the same.
TEST_F(Model, RandomEditsSmallBudget) {
  for (uint32_t seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    initdat();
    run(seed, 24 * 1024, false);
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(haslog("Condensing in-memory edit structure, please standby ..."));
}

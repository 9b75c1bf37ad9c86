// The undo journal against a plain model: random scripts of typed runs,
// fills, inserts, deletes, merges, discarding loads, checksum bytes, saves,
// undos and redos, with spills and condensing in between and small budgets,
// checked byte for byte (holes included) and for the modified flag after
// every step.
#include <gtest/gtest.h>

#include <random>

#include "bufcase.h"
#include "editor/buffer/journal.h"
#include "editor/buffer/place.h"
#include "editor/buffer/recover.h"
#include "editor/buffer/runs.h"
#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"
#include "winkit/winkit.h"

namespace {

using bytes = std::vector<int>;  // -1 stands for an unset byte

// The whole buffer as the store holds it, unset bytes as -1.
bytes contents() {
  bytes out;
  out.reserve(static_cast<size_t>(store.size));
  runwalk w = run_from(0);
  std::vector<uint8_t> piece;
  while (run_next(&w, 4096)) {
    if (w.kind == SEG_UNSET) {
      out.insert(out.end(), static_cast<size_t>(w.len), -1);
      continue;
    }
    piece.resize(static_cast<size_t>(w.len));
    run_read(&w, piece.data());
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

// A step of the model: the state on its other side, and, for a load that
// left the buffer unmodified, the clean point of the other side.
struct mstep {
  bytes b;
  bool swaps = false;
  int64_t other = 0;
};

struct model {
  bytes b;
  std::vector<mstep> undo;  // the state before each step done, oldest first
  std::vector<mstep> redo;  // the state after each step undone, next to redo last
  int64_t pos = 0, clean = 0;
  bool modified = false;
  bool stepped = false;  // the key now being applied has made its step

  void grow(size_t to) {
    if (b.size() < to) b.resize(to, -1);
  }
  void put(int32_t a, int v) {
    grow(static_cast<size_t>(a) + 1);
    b[static_cast<size_t>(a)] = v;
  }
  void ins(int32_t a, int n, int v) {
    grow(static_cast<size_t>(a));
    b.insert(b.begin() + a, static_cast<size_t>(n), v);
  }
  bool del(int32_t a, int n) {
    if (static_cast<size_t>(a) >= b.size()) return false;
    size_t e = std::min(b.size(), static_cast<size_t>(a) + static_cast<size_t>(n));
    b.erase(b.begin() + a, b.begin() + static_cast<long>(e));
    return true;
  }
  // A key starts; its first change (called before the change is made to b)
  // makes a step unless it goes on the step before (a run of typed keys).
  void key() { stepped = false; }
  void change(bool goes_on = false) {
    modified = true;
    if (stepped || goes_on) return;
    stepped = true;
    if (clean > pos) clean = -1;
    redo.clear();
    undo.push_back(mstep{b});
    pos++;
  }
};

class Journal : public BufCase {
 protected:
  std::mt19937 rng;
  model m;
  bool typing = false;  // the last step is a run of typed keys
  int drops = 0;        // times the journal gave up old steps

  int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

  // The journal may have given up old steps (memory): the model forgets
  // the same ones. It must never keep more than the model.
  void follow_drops() {
    const int u = jrn_undoable(), r = jrn_redoable();
    ASSERT_LE(u, static_cast<int>(m.undo.size()));
    ASSERT_LE(r, static_cast<int>(m.redo.size()));
    if (r < static_cast<int>(m.redo.size())) {
      m.redo.erase(m.redo.begin(), m.redo.begin() + static_cast<long>(m.redo.size() - r));
      if (m.clean > m.pos) m.clean = -1;
    }
    if (u < static_cast<int>(m.undo.size()))
      m.undo.erase(m.undo.begin(), m.undo.begin() + static_cast<long>(m.undo.size() - u));
  }

  void check(int step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(store.size, static_cast<int32_t>(m.b.size()));
    ASSERT_EQ(buf_size(), static_cast<int32_t>(m.b.size()));
    const bytes have = contents();
    ASSERT_EQ(have.size(), m.b.size());
    if (have != m.b) {
      for (size_t i = 0; i < have.size(); ++i) ASSERT_EQ(have[i], m.b[i]) << "address " << i;
    }
    ASSERT_EQ(store.modified != 0, m.modified);
    ASSERT_EQ(jrn_pos(), m.pos);
    ASSERT_EQ(jrn_clean(), m.clean);
  }

  // One typed key: the byte at a becomes v. The run goes on from the first
  // key that changed something.
  void typed(int32_t a, uint8_t v) {
    m.key();
    jrn_begin(JRN_TYPE);
    const int kind = kindat(a);
    const bool same = a < static_cast<int32_t>(m.b.size()) && m.b[static_cast<size_t>(a)] == v;
    if (!(same && !m.modified && kind == SEG_MEM)) {
      m.change(typing);
      m.put(a, v);
      typing = true;
    }
    posdat(a);
    putdat(v);
    jrn_end();
    jrn_sync();
  }

  // The fast way of a load (whole groups, the places between filled) or the
  // byte by byte way of a merge at split positions.
  void loadrun(int32_t a, int n, int positions, bool merge) {
    const int step = place_step(positions), place = place_of(positions);
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (auto& x : v) x = static_cast<uint8_t>(rng());
    store.place = store_place{};
    store.place.positions = positions;
    store.place.merge = merge;
    posdat(a);
    ASSERT_EQ(storedat(static_cast<int16_t>(n), v.data()), n);
    const bool fast = positions == 1 || !merge;
    for (int k = 0; k < n; ++k) {
      if (fast)
        for (int j = 0; j < step; ++j) m.put(a + k * step + j, 0xFF);
      m.put(a + k * step + place, v[static_cast<size_t>(k)]);
    }
    store.place = store_place{};
  }

  void run(uint32_t seed, int64_t budget, int32_t span, int steps) {
    rng.seed(seed);
    m = model{};
    typing = false;
    if (budget > 0) mem_setbudget(budget);
    // A loaded image to start from, the span long when that is large: the
    // state the first undo goes back to.
    for (int32_t at = 0; span >= 100000 && at < span; at += 32000) {
      loadrun(at, 32000, 1, false);
      if (HasFatalFailure()) return;
    }
    store.modified = 0;
    jrn_enable(1);
    for (int step = 0; step < steps; ++step) {
      const int32_t size = static_cast<int32_t>(m.b.size());
      int32_t a = pick(size + 40);
      if (a > span) a = pick(span);
      m.key();
      const int op = pick(20);
      SCOPED_TRACE(op);
      if (op >= 4) typing = false;
      switch (op) {
        case 0: case 1: case 2: case 3: {  // typed keys, hex digits in pairs or ASCII
          if (!typing) jrn_break();
          const int n = 1 + pick(12);
          const bool hex = pick(2) == 0;
          for (int i = 0; i < n; ++i) {
            const auto v = static_cast<uint8_t>(rng());
            if (hex) typed(a + i, static_cast<uint8_t>(v & 0xF0));
            typed(a + i, v);
          }
          break;
        }
        case 4: case 5: {  // fill, now and then a long one
          const int n = pick(5) == 0 ? 1 + pick(span < 0xFFFF ? span : 0xFFFF) : 1 + pick(300);
          const auto v = static_cast<uint8_t>(rng());
          jrn_begin(JRN_CMD);
          m.change();
          m.del(a, n);
          m.ins(a, n, v);
          buf_fill(a, static_cast<uint16_t>(n), v);
          jrn_end();
          break;
        }
        case 6: {
          const int n = 1 + pick(64);
          const auto v = static_cast<uint8_t>(rng());
          jrn_begin(JRN_CMD);
          m.change();
          m.ins(a, n, v);
          ASSERT_EQ(buf_insert(a, static_cast<uint16_t>(n), v), 0);
          setmod();
          jrn_end();
          break;
        }
        case 7: {
          const int n = 1 + pick(120);
          jrn_begin(JRN_CMD);
          const bool any = static_cast<size_t>(a) < m.b.size();
          if (any) m.change();
          m.del(a, n);
          ASSERT_EQ(buf_delete(a, static_cast<uint16_t>(n)), any ? 0 : -1);
          if (any) setmod();
          jrn_end();
          break;
        }
        case 8: {  // a merge: runs near each other, overlapping, touching or apart
          const int positions = 1 + pick(7);
          jrn_begin(JRN_CMD);
          m.change();
          for (int r = 1 + pick(6); r > 0; --r) {
            loadrun(a + pick(160), 1 + pick(40), positions, true);
            if (HasFatalFailure()) return;
          }
          jrn_end();
          break;
        }
        case 9: {  // a discarding load: the buffer goes, a new one comes
          jrn_begin(JRN_CMD);
          m.change();
          m.b.clear();
          if (jrn_cut(0, store.size) == 0) {
            jrn_done();
          } else {  // the journal could not take it: as without one
            freedat();
            initdat();
          }
          int32_t at = pick(64);
          const int positions = pick(3) == 0 ? 1 + pick(7) : 1;
          for (int r = 1 + pick(4); r > 0; --r) {
            const int n = 1 + pick(std::min(span / 8, 32000));
            loadrun(at, n, positions, false);
            if (HasFatalFailure()) return;
            at += n * place_step(positions) + pick(3) * 16;
          }
          jrn_end();
          if (pick(2) == 0) {
            // A plain load into the emptied buffer leaves it unmodified.
            store.modified = 0;
            m.modified = false;
            if (m.clean != m.pos && m.stepped) {
              m.undo.back().swaps = true;
              m.undo.back().other = m.clean;
            }
          }
          break;
        }
        case 10: {  // the checksum's byte
          const auto v = static_cast<uint8_t>(rng());
          jrn_begin(JRN_CMD);
          const int kind = kindat(a);
          const bool same = a < size && m.b[static_cast<size_t>(a)] == v;
          if (!(same && !m.modified && kind == SEG_MEM)) {
            m.change();
            m.put(a, v);
          }
          posdat(a);
          putdat(v);
          jrn_end();
          break;
        }
        case 11: case 12: case 13: {
          jrn_where w;
          const int r = jrn_undo(&w);
          if (m.undo.empty()) {
            ASSERT_EQ(r, JRN_NONE);
          } else if (r == 0) {
            mstep e = m.undo.back();
            m.undo.pop_back();
            std::swap(e.b, m.b);
            if (e.swaps) std::swap(e.other, m.clean);
            m.redo.push_back(e);
            m.pos--;
            m.modified = m.pos != m.clean;
          }
          break;
        }
        case 14: case 15: {
          jrn_where w;
          const int r = jrn_redo(&w);
          if (m.redo.empty()) {
            ASSERT_EQ(r, JRN_NONE);
          } else if (r == 0) {
            mstep e = m.redo.back();
            m.redo.pop_back();
            std::swap(e.b, m.b);
            if (e.swaps) std::swap(e.other, m.clean);
            m.undo.push_back(e);
            m.pos++;
            m.modified = m.pos != m.clean;
          }
          break;
        }
        case 16:  // a save
          store.modified = 0;
          m.modified = false;
          break;
        case 17:
          packdat();
          break;
        case 18:
          if (pick(3) == 0) flushdat(1);
          break;
        default:
          break;
      }
      if (HasFatalFailure()) return;
      jrn_sync();
      if (!m.modified) m.clean = m.pos;
      else if (m.clean == m.pos) m.clean = -1;
      if (jrn_dropped()) drops++;
      follow_drops();
      check(step);
      if (HasFatalFailure()) return;
    }
  }
};

TEST_F(Journal, RandomScriptsPlentyOfMemory) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    run(seed, -1, 6000, 1500);
    if (HasFatalFailure()) return;
    ASSERT_EQ(drops, 0);
    store_reset();
    initdat();
  }
}

// 64 KiB: old steps are given up and the rest spill with the buffer, again
// and again; every step left must still undo and redo exactly.
TEST_F(Journal, RandomScripts64k) {
  for (uint32_t seed : {21u, 22u, 23u}) {
    SCOPED_TRACE(seed);
    run(seed, 64 * 1024, 30000, 1500);
    if (HasFatalFailure()) return;
    store_reset();
    initdat();
  }
  EXPECT_TRUE(haslog("Creating spill file, please standby..."));
  EXPECT_GT(drops, 0);
}

TEST_F(Journal, RandomScripts1M) {
  for (uint32_t seed : {31u}) {
    SCOPED_TRACE(seed);
    run(seed, 1024 * 1024, 400000, 2000);
    if (HasFatalFailure()) return;
    store_reset();
    initdat();
  }
  EXPECT_GT(drops, 0);
}

}  // namespace

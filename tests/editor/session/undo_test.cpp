// Alt-U / Alt-Backspace and Alt-R in the editor: steps, grouping of typed
// keys, the cursor on the change, the modified flag and the file name.
#include <gtest/gtest.h>

#include "editor/buffer/journal.h"
#include "run.h"
#include "tests/files.h"

namespace {

const int CR = 13, TAB = 9, UNDO = KEY_ALT_U, REDO = KEY_ALT_R;

class SessionUndo : public tmpdir_test {};

std::vector<int> retype(int n, const std::string& text) { return times(n, 8) + typed(text); }

std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> k;
  for (const auto& p : parts) k = k + p;
  return k;
}

std::string bytes(int32_t a, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (char)byteat(a + i);
  return s;
}

TEST_F(SessionUndo, TypedRunIsOneStepBackToTheEmptyBuffer) {
  ASSERT_EQ(start(typed("41424344") + std::vector<int>{UNDO}), -1);
  EXPECT_EQ(buf_size(), 0);
  EXPECT_FALSE(store.modified);
  EXPECT_EQ(ed.cursor_addr, 0);
  ASSERT_EQ(more({UNDO}), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "Nothing to undo.");
  ASSERT_EQ(more({REDO}), -1);
  EXPECT_EQ(bytes(0, 4), "ABCD");
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(ed.cursor_addr, 0);  // on the change, not where typing stopped
  ASSERT_EQ(more({REDO}), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "Nothing to redo.");
}

TEST_F(SessionUndo, AnyOtherKeyEndsTheRun) {
  // A cursor key, a beeped key and a side switch each end a run.
  ASSERT_EQ(start(keys({typed("41"), {KEY_RIGHT}, typed("42"), typed("g"), typed("43"),
                        {TAB}, typed("Z"), {26}})),
            -1);
  EXPECT_EQ(bytes(0, 6), std::string("A\xff" "BCZ\x1a", 6));  // Ctrl-Z on the ASCII side is data
  ASSERT_EQ(more({UNDO}), -1);                     // "Z" and Ctrl-Z went together
  EXPECT_EQ(buf_size(), 4);
  ASSERT_EQ(more({KEY_ALT_BS}), -1);               // the same as Alt-U
  EXPECT_EQ(buf_size(), 3);
  EXPECT_EQ(bytes(0, 3), "A\xff" "B");
  ASSERT_EQ(more({UNDO, UNDO}), -1);
  EXPECT_EQ(buf_size(), 0);
  EXPECT_FALSE(store.modified);
}

TEST_F(SessionUndo, ANewChangeDropsTheRedoSteps) {
  ASSERT_EQ(start(keys({typed("41"), {TAB, TAB}, typed("42"), {UNDO}, typed("99"), {REDO}})), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "Nothing to redo.");
  EXPECT_EQ(bytes(0, 2), "A\x99");
}

// Fill, insert and delete are a step each; undo puts the cursor on each
// change in turn and goes back to the loaded file, unmodified again.
TEST_F(SessionUndo, CommandsStepByStepBackToTheLoadedFile) {
  std::string data(0x200, '\0');
  for (int i = 0; i < 0x200; i++) data[i] = (char)(i * 7);
  writefile("ROM.BIN", data);
  const std::vector<int> down = {KEY_DOWN}, f9 = {KEY_F9};
  ASSERT_EQ(start_on("ROM.BIN", f9), -1);
  ASSERT_EQ(more(keys({{KEY_F6}, retype(1, "100"), down, retype(1, "20"), down, retype(2, "AA"), f9,
                       {KEY_F7}, retype(1, "180"), down, retype(1, "8"), down, retype(2, "55"), f9,
                       {KEY_F8}, retype(1, "10"), down, retype(1, "4"), f9})),
            -1);
  std::string edited = bytes(0, 0x204);
  EXPECT_EQ(buf_size(), 0x204);
  const int32_t where[] = {0x10, 0x180, 0x100};
  for (int32_t a : where) {
    ASSERT_EQ(more({UNDO}), -1);
    EXPECT_EQ(ed.cursor_addr, a);
  }
  EXPECT_EQ(bytes(0, 0x200), data);
  EXPECT_EQ(buf_size(), 0x200);
  EXPECT_FALSE(store.modified);
  EXPECT_EQ(hl_attr(22, 54), 0x07);  // the file name no longer light red
  ASSERT_EQ(more({REDO, REDO, REDO}), -1);
  EXPECT_EQ(bytes(0, 0x204), edited);
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(hl_attr(22, 54), 0x0C);
}

TEST_F(SessionUndo, SaveMovesTheUnmodifiedPoint) {
  writefile("ROM.BIN", "wxyz");
  ASSERT_EQ(start_on("ROM.BIN", {KEY_F9}), -1);
  ASSERT_EQ(more(keys({typed("41"), {KEY_F10, CR, KEY_F9, 'r', CR}, typed("42")})), -1);
  EXPECT_EQ(readfile("ROM.BIN"), "Axyz");
  ASSERT_EQ(more({UNDO}), -1);
  EXPECT_FALSE(store.modified);  // as saved
  ASSERT_EQ(more({UNDO}), -1);
  EXPECT_TRUE(store.modified);   // as loaded: no longer what the file holds
  EXPECT_EQ(bytes(0, 4), "wxyz");
}

TEST_F(SessionUndo, DiscardingLoadComesBackWithItsName) {
  writefile("A.BIN", "wwww");
  writefile("B.BIN", "pppppppp");
  ASSERT_EQ(start_on("A.BIN", {KEY_F9}), -1);
  ASSERT_EQ(more(keys({typed("41"), {KEY_F5, 'y', CR}, typed("B.BIN"), {KEY_F9}})), -1);
  EXPECT_EQ(bytes(0, 8), "pppppppp");
  EXPECT_EQ(ed.filename, "B.BIN");
  EXPECT_FALSE(store.modified);
  ASSERT_EQ(more({UNDO}), -1);
  EXPECT_EQ(buf_size(), 4);
  EXPECT_EQ(bytes(0, 4), "Awww");
  EXPECT_EQ(ed.filename, "A.BIN");
  EXPECT_TRUE(store.modified);
  ASSERT_EQ(more({UNDO}), -1);
  EXPECT_FALSE(store.modified);
  ASSERT_EQ(more({REDO, REDO}), -1);
  EXPECT_EQ(bytes(0, 8), "pppppppp");
  EXPECT_EQ(ed.filename, "B.BIN");
  EXPECT_FALSE(store.modified);
}

TEST_F(SessionUndo, MergeLoadAndChecksumByte) {
  writefile("A.BIN", std::string(16, '\x01'));
  writefile("B.BIN", "pp");
  const std::vector<int> down = {KEY_DOWN}, f9 = {KEY_F9};
  ASSERT_EQ(start_on("A.BIN", f9), -1);
  // Merge B at 0x20, past the end: a hole comes between.
  ASSERT_EQ(more(keys({{KEY_F5, 'n', CR}, retype(5, "B.BIN"), down, down, retype(1, "20"), f9})),
            -1);
  EXPECT_EQ(buf_size(), 0x22);
  // The checksum forced to FF at 0 (inside the range).
  ASSERT_EQ(more(keys({{KEY_F9, KEY_DOWN, KEY_DOWN}, retype(4, "0"), f9})), -1);
  const uint8_t forced = byteat(0);
  EXPECT_NE(forced, 1);
  ASSERT_EQ(more({UNDO}), -1);
  EXPECT_EQ(byteat(0), 1);
  EXPECT_EQ(ed.cursor_addr, 0);
  ASSERT_EQ(more({UNDO}), -1);
  EXPECT_EQ(buf_size(), 16);
  EXPECT_FALSE(store.modified);
  ASSERT_EQ(more({REDO, REDO}), -1);
  EXPECT_EQ(byteat(0), forced);
  EXPECT_EQ(buf_size(), 0x22);
  posdat(0x18);
  EXPECT_EQ(store.cur->kind, SEG_UNSET);  // the hole stays a hole
}

// With little memory the oldest steps go, once said, and the newest
// still undo.
TEST_F(SessionUndo, OldestStepsGiveWayToMemory) {
  writefile("ROM.BIN", std::string(0x10000, 'x'));
  const std::vector<int> down = {KEY_DOWN}, f9 = {KEY_F9};
  ASSERT_EQ(start_on("ROM.BIN", f9), -1);
  mem_setbudget(mem_inuse() + 16 * 1024);
  std::vector<int> k;
  for (int i = 0; i < 8; ++i) {
    char at[16];
    std::snprintf(at, sizeof at, "%X", i * 0x2000);
    k = k + keys({{KEY_F6}, retype(1, at), down, retype(1, "1000"), down,
                  retype(2, "A" + std::to_string(i)), f9});
  }
  EXPECT_EQ(more(k), -1);
  EXPECT_EQ(trimmed(hl_row(21)), "oldest undo steps dropped");
  EXPECT_LT(jrn_undoable(), 8);
  EXPECT_GE(jrn_undoable(), 1);
  ASSERT_EQ(more({UNDO}), -1);
  mem_setbudget(-1);
  EXPECT_EQ(byteat(0xE000), 'x');
  EXPECT_EQ(byteat(0xC000), 0xA6);
  EXPECT_EQ(ed.cursor_addr, 0xE000);
  EXPECT_EQ(buf_size(), 0x10000);
}

}  // namespace

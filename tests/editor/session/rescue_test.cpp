// The recovery record in the editor: kept while the buffer is modified, gone
// when it is not, and a record left behind offered, replayed, discarded or
// kept at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "editor/buffer/journal.h"
#include "editor/buffer/reclog.h"
#include "run.h"
#include "tests/files.h"

namespace {

const int CR = 13, UNDO = KEY_ALT_U;

std::vector<int> retype(int n, const std::string& text) { return times(n, 8) + typed(text); }

std::vector<int> keys(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> k;
  for (const auto& p : parts) k = k + p;
  return k;
}

// The buffer as bytes, unset ones as -1.
std::vector<int> contents() {
  std::vector<int> v;
  const int32_t n = buf_size();
  for (int32_t a = 0; a < n; ++a) {
    posdat(a);
    v.push_back(store.cur->kind == SEG_UNSET ? -1 : getdat());
  }
  return v;
}

std::string privfolder() { return std::string(getenv("TMPDIR")) + "/rompad-" + std::to_string(geteuid()); }

std::vector<std::string> records() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(privfolder(), ec))
    if (e.path().extension() == ".rec") out.push_back(e.path().string());
  return out;
}

class Rescue : public tmpdir_test {
 protected:
  void SetUp() override {
    tmpdir_test::SetUp();
    testtmp();
    for (const auto& r : records()) std::remove(r.c_str());
  }
  // The session so far ends as a kill would end it: its record stays, as
  // a dead run's (its lock goes with the closed descriptor).
  std::string killed() {
    rec_flush();
    const std::string path = rec_path();
    EXPECT_FALSE(path.empty());
    const std::string dead = privfolder() + "/dead.rec";
    std::filesystem::copy_file(path, dead);
    rec_disown();  // the copies it kept stay, as after a kill
    return dead;
  }
};

TEST_F(Rescue, RecordOnlyWhileModified) {
  writefile("ROM.BIN", std::string(64, 'w'));
  ASSERT_EQ(start_on("ROM.BIN", {KEY_F9}), -1);
  EXPECT_TRUE(rec_path().empty());  // loaded, unmodified: no record
  ASSERT_EQ(more(typed("41")), -1);
  EXPECT_EQ(records().size(), 1u);
  ASSERT_EQ(more({UNDO}), -1);  // back to the file as loaded
  EXPECT_TRUE(records().empty());
  ASSERT_EQ(more({KEY_ALT_R}), -1);
  EXPECT_EQ(records().size(), 1u);
  // A save leaves it unmodified: the record goes; Exit leaves none either.
  ASSERT_EQ(more({KEY_F10, CR, KEY_F9, 'r', CR}), -1);
  EXPECT_FALSE(store.modified);
  EXPECT_TRUE(records().empty());
  ASSERT_EQ(more(typed("42")), -1);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(more({KEY_F10, 'e', CR}), 0);
  EXPECT_TRUE(records().empty());
}

// Every kind of edit, undo and redo, a merge with a hole, a save between;
// the session killed; the next start recovers exactly what it had.
TEST_F(Rescue, RecoverReplaysEverything) {
  std::string data(0x300, '\0');
  for (int i = 0; i < 0x300; i++) data[i] = (char)(i * 13 + 1);
  writefile("ROM.BIN", data);
  writefile("B.BIN", "pqrstuvw");
  const std::vector<int> down = {KEY_DOWN}, f9 = {KEY_F9};
  ASSERT_EQ(start_on("ROM.BIN", f9), -1);
  ASSERT_EQ(more(keys({typed("4142"), {KEY_RIGHT}, typed("43"), {9}, typed("xyz"), {9},
                       {KEY_F6}, retype(1, "100"), down, retype(1, "20"), down, retype(2, "AA"), f9,
                       {KEY_F10, CR, KEY_F9, 'r', CR},
                       {KEY_F7}, retype(1, "180"), down, retype(1, "8"), down, retype(2, "55"), f9,
                       {KEY_F8}, retype(1, "10"), down, retype(1, "4"), f9, {UNDO, UNDO, KEY_ALT_R},
                       {KEY_F5, 'n', CR}, retype(7, "B.BIN"), down, down, retype(1, "400"), f9})),
            -1);
  // (A key waiting stops a load, so the checksum's keys come after it.)
  ASSERT_EQ(more(keys({{KEY_F9, KEY_DOWN, KEY_DOWN}, retype(4, "3"), f9})), -1);
  const std::vector<int> want = contents();
  ASSERT_EQ(want.size(), 0x408u);
  ASSERT_EQ(want[0x3FF], -1);  // the hole before the merge
  EXPECT_EQ(readfile("ROM.BIN").substr(0x100, 2), "\xAA\xAA");  // the save replaced it
  const std::string dead = killed();

  ASSERT_EQ(start({'y'}), -1);
  EXPECT_EQ(contents(), want);
  EXPECT_TRUE(store.modified);
  EXPECT_EQ(ed.filename, "B.BIN");
  EXPECT_EQ(trimmed(hl_row(21)), "Edits recovered; the buffer is modified.");
  EXPECT_NE(access(dead.c_str(), F_OK), 0);  // replaced by the new session's own
  EXPECT_EQ(records().size(), 1u);
  // The history came back too: undo of the checksum byte, the merge and the
  // insert gives the buffer as saved, unmodified.
  ASSERT_EQ(more({UNDO, UNDO, UNDO}), -1);
  EXPECT_FALSE(store.modified);
  EXPECT_EQ(buf_size(), 0x300);
  EXPECT_EQ(byteat(0x100), 0xAA);
}

TEST_F(Rescue, TheQuestionNamesTheFileAndDiscardAndKeepDoAsTheySay) {
  writefile("ROM.BIN", std::string(16, 'w'));
  ASSERT_EQ(start_on("ROM.BIN", {KEY_F9}), -1);
  ASSERT_EQ(more(typed("41")), -1);
  const std::string dead = killed();
  // ESC: the record stays for later; the new session starts empty.
  ASSERT_EQ(start({27}), -1);
  EXPECT_EQ(buf_size(), 0);
  EXPECT_EQ(access(dead.c_str(), F_OK), 0);
  // Offered again; the last screen before the key holds the whole question.
  hl_begin();
  session_reset();
  hl_keys({});
  finish([] {
    static char name[] = "rompad";
    static char* argv[] = {name, nullptr};
    rompad_main(1, argv);
  });
  std::string screen;
  for (int r = 0; r < 25; ++r) screen += trimmed(hl_row(r)) + " ";
  EXPECT_NE(screen.find("Edits of ROM.BIN from a session that ended abnormally on "),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("were found. Recover (Y), discard (N), or keep for later (ESC)?"),
            std::string::npos)
      << screen;
  // N: gone.
  ASSERT_EQ(start({'n'}), -1);
  EXPECT_NE(access(dead.c_str(), F_OK), 0);
  EXPECT_EQ(buf_size(), 0);
}

TEST_F(Rescue, AChangedSourceStopsTheReplayWithItsName) {
  writefile("A.BIN", std::string(16, 'w'));
  writefile("B.BIN", "pppp");
  const std::vector<int> down = {KEY_DOWN}, f9 = {KEY_F9};
  ASSERT_EQ(start_on("A.BIN", f9), -1);
  ASSERT_EQ(more(keys({typed("41"), {KEY_F5, 'n', CR}, retype(5, "B.BIN"), down, down,
                       retype(1, "8"), f9})),
            -1);
  ASSERT_EQ(more(typed("42")), -1);
  ASSERT_EQ(byteat(8), 'p');
  const std::string dead = killed();
  writefile("B.BIN", "pppq");  // changed since
  ASSERT_EQ(start({'y'}), -1);
  // A's load and the first byte came back; B's merge and what followed not.
  EXPECT_EQ(buf_size(), 16);
  EXPECT_EQ(byteat(0), 0x41);
  EXPECT_EQ(byteat(8), 'w');
  const std::string real = std::filesystem::canonical("B.BIN").string();
  EXPECT_EQ(trimmed(hl_row(21)), "Recovery stopped: '" + real + "' has changed since.");
  EXPECT_EQ(trimmed(hl_row(23)), "The record is kept for later.");
  EXPECT_EQ(access(dead.c_str(), F_OK), 0);
  EXPECT_TRUE(store.modified);
}

TEST_F(Rescue, AnAbortedLoadStopsWhereItStopped) {
  // A long Straight hex file whose load was stopped part way: the replay
  // stores as many runs as the load did, not the whole file.
  std::string hex;
  for (int i = 0; i < 4000; i++) hex += "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A\r\n";
  writefile("BIG.HEX", hex);
  // ESC waits while the file loads: the load stops early.
  ASSERT_EQ(start(keys({typed("41"), {KEY_F5, 'n', CR}, typed("BIG.HEX"), {KEY_F9, 27}})), -1);
  const int32_t got = buf_size();
  ASSERT_GT(got, 0);
  ASSERT_LT(got, 40000);
  const std::vector<int> want = contents();
  const std::string dead = killed();
  ASSERT_EQ(start({'y'}), -1);
  EXPECT_EQ(contents(), want);
}

// The discard question answered Yes and the load form quit: the buffer was
// emptied, and that comes back too; so does a record whose end was cut off
// (a power cut), up to its last whole record, and it says so.
TEST_F(Rescue, ADiscardWithoutALoadAndATornEnd) {
  writefile("ROM.BIN", std::string(16, 'w'));
  ASSERT_EQ(start_on("ROM.BIN", {KEY_F9}), -1);
  ASSERT_EQ(more(keys({typed("41"), {KEY_F5, 'y', CR, 27}, typed("4243")})), -1);
  ASSERT_EQ(buf_size(), 2);
  const std::string dead = killed();
  ASSERT_EQ(start({'y'}), -1);
  EXPECT_EQ(buf_size(), 2);
  EXPECT_EQ(byteat(0), 0x42);
  EXPECT_EQ(trimmed(hl_row(21)), "Edits recovered; the buffer is modified.");
  ASSERT_EQ(more({UNDO, UNDO}), -1);  // the typing, then the discard
  EXPECT_EQ(buf_size(), 16);
  EXPECT_EQ(byteat(0), 0x41);

  // The same record with its last three bytes gone: the last typed run is
  // lost, the rest comes back.
  const std::string torn = privfolder() + "/torn.rec";
  std::filesystem::copy_file(rec_path(), torn);
  std::filesystem::resize_file(torn, std::filesystem::file_size(torn) - 3);
  rec_disown();
  ASSERT_EQ(start({'y'}), -1);
  EXPECT_EQ(trimmed(hl_row(21)),
            "Edits recovered up to where the record was cut off; the buffer is modified.");
  EXPECT_EQ(buf_size(), 0);  // the discard, without the typing after it
}

TEST_F(Rescue, BatchModeKeepsNone) {
  writefile("ROM.BIN", std::string(16, 'w'));
  const bool had = access(privfolder().c_str(), F_OK) == 0;
  const std::string cmd = std::string("'") + KQ_BINARY_DIR +
                          "/rompad' --load ROM.BIN --fill 0,4,AA --save OUT.BIN 2>err";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << readfile("err");
  EXPECT_EQ(readfile("OUT.BIN").substr(0, 4), "\xAA\xAA\xAA\xAA");
  EXPECT_TRUE(records().empty());
  if (!had) {
    EXPECT_NE(access(privfolder().c_str(), F_OK), 0);  // not even the folder
  }
}

}  // namespace

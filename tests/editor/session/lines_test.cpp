// The message and prompt lines: levels, colours, pauses, ageing.
#include <gtest/gtest.h>

#include "run.h"

namespace {

// How many keys of the key loop the message line survives: the number of the
// key with which it goes blank (0 if it stays through five).
int keys_until_blank() {
  for (int n = 1; n <= 5; n++) {
    if (more({KEY_RIGHT}) != -1) return -1;
    if (trimmed(hl_row(21)).empty()) return n;
  }
  return 0;
}

TEST(SessionLines, ErrorBeepsHoldsAndVanishesWithThirdKey) {
  ASSERT_EQ(start({}), -1);
  hl_clear_tones();
  int64_t t0 = kit_now_ms();
  message(MSG_ERROR, "getdat:  seek error");
  int64_t held = kit_now_ms() - t0;
  ASSERT_EQ(hl_tones().size(), 1u);
  EXPECT_EQ(hl_tones()[0].hz, 523);
  EXPECT_EQ(hl_tones()[0].ticks, 2);
  // 2 ticks of tone and 36 of pause, 18.2 ticks a second.
  EXPECT_GE(held, 1900);
  EXPECT_LE(held, 2200);
  EXPECT_EQ(trimmed(hl_row(21)), "getdat:  seek error");
  EXPECT_EQ(hl_attr(21, 0), 0x0C);
  EXPECT_EQ(keys_until_blank(), 3);
}

// The same error again within a few seconds (keys typed ahead, each one
// refused) beeps but is not held again; another error, or the same one
// later, is.
TEST(SessionLines, RepeatedErrorIsNotHeldAgain) {
  ASSERT_EQ(start({}), -1);
  auto held = [](const char* text) {
    const int64_t t0 = kit_now_ms();
    message(MSG_ERROR, text);
    return kit_now_ms() - t0;
  };
  const char* refused = "clean_mem(2):  not enough memory, refused";
  hl_clear_tones();
  EXPECT_GE(held(refused), 1900);
  EXPECT_LE(held(refused), 200);
  EXPECT_LE(held(refused), 200);
  EXPECT_EQ(hl_tones().size(), 3u);
  EXPECT_GE(held("getdat:  seek error"), 1900);
  EXPECT_GE(held(refused), 1900);
  kit_sleep_ms(6000);
  EXPECT_GE(held(refused), 1900);
}

// The last error on the message line is what a fatal end leaves for the
// shell; an information message or the error's going blank forgets it.
TEST(SessionLines, LastErrorIsKeptForTheShell) {
  ASSERT_EQ(start({}), -1);
  message(MSG_ERROR, "clean_mem(2):  not enough memory to continue!!");
  EXPECT_EQ(hl_lastwords(), "clean_mem(2):  not enough memory to continue!!");
  message(MSG_INFO, "Creating spill file, please standby...");
  EXPECT_EQ(hl_lastwords(), "");
  message(MSG_ERROR, "getdat:  seek error");
  EXPECT_EQ(more({KEY_RIGHT, KEY_RIGHT}), -1);
  EXPECT_EQ(hl_lastwords(), "getdat:  seek error");
  EXPECT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(hl_lastwords(), "");
}

TEST(SessionLines, InformationDoesNotBeepOrWait) {
  ASSERT_EQ(start({}), -1);
  hl_clear_tones();
  int64_t t0 = kit_now_ms();
  message(MSG_INFO, "filling area...");
  EXPECT_EQ(kit_now_ms(), t0);
  EXPECT_TRUE(hl_tones().empty());
  EXPECT_EQ(hl_attr(21, 0), 0x09);
  EXPECT_EQ(keys_until_blank(), 3);
}

TEST(SessionLines, MonochromeErrorColour) {
  ASSERT_EQ(start({}, true), -1);
  message(MSG_ERROR, "x");
  EXPECT_EQ(hl_attr(21, 0), 0x09);
}

TEST(SessionLines, ShorterTextLeavesNothingOfTheLonger) {
  ASSERT_EQ(start({}), -1);
  message(MSG_INFO, "a rather long message text");
  message(MSG_INFO, "short");
  EXPECT_EQ(trimmed(hl_row(21)), "short");
  prompt("a rather long prompt text");
  prompt("tiny");
  EXPECT_EQ(trimmed(hl_row(23)), "tiny");
  EXPECT_EQ(hl_attr(23, 0), 0x07);
}

TEST(SessionLines, PromptGoesWithTheNextKey) {
  ASSERT_EQ(start({}), -1);
  prompt("No file loaded.");
  ASSERT_EQ(more({KEY_RIGHT}), -1);
  EXPECT_EQ(trimmed(hl_row(23)), "");
}

TEST(SessionLines, BlankNextClearsBothLinesWhole) {
  ASSERT_EQ(start({}), -1);
  // Text that no length recorded covers, as a reader's console report leaves.
  scr_putsat(21, 70, 21, 75, "report", 7, 0, 0);
  scr_putsat(23, 60, 23, 65, "report", 7, 0, 0);
  msgs_blank_next();
  clear_msgs();
  EXPECT_EQ(trimmed(hl_row(21)), "");
  EXPECT_EQ(trimmed(hl_row(23)), "");
}

TEST(SessionLines, MessageSurvivesAnykey) {
  ASSERT_EQ(start({}), -1);
  message(MSG_INFO, "checksum is 1234");
  hl_keys({'x'});
  anykey();
  EXPECT_EQ(trimmed(hl_row(23)), "");
  EXPECT_EQ(trimmed(hl_row(21)), "checksum is 1234");
  // Age 1 after anykey's two clears: gone with the second key of the loop.
  EXPECT_EQ(keys_until_blank(), 2);
}

TEST(SessionLines, AnykeyPutsCursorBack) {
  ASSERT_EQ(start({}), -1);
  scr_setcur(5, 7);
  hl_keys({'x'});
  anykey();
  int r, c;
  hl_cursor(&r, &c, nullptr);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(hl_pending(), 0u);
}

TEST(SessionLines, CursorHideRecordsShape) {
  ASSERT_EQ(start({}), -1);
  scr_setshape(0, 2, 5);
  cursor(0);
  int r, c, s, e;
  EXPECT_EQ(scr_getshape(&r, &c, &s, &e), 1);
  scr_setshape(1, 0, 0);
  cursor(1);
  EXPECT_EQ(scr_getshape(&r, &c, &s, &e), 0);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 5);
}

}  // namespace

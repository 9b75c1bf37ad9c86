// Key script, key codes, the virtual clock and the speaker.
#include <gtest/gtest.h>

#include "winkit/headless.h"
#include "winkit/winkit.h"

namespace {

TEST(Keys, ReadSplitsAsciiAndScanCodes) {
  hl_begin();
  hl_keys({'x', KEY_F10, KEY_CTRL_BREAK, KEY_CTRL_2});
  int code = -1;
  EXPECT_EQ(kbd_read(&code), 1);
  EXPECT_EQ(code, 'x');
  EXPECT_EQ(kbd_read(&code), 0);
  EXPECT_EQ(code, KEY_F10 - 256);
  EXPECT_EQ(kbd_getkey(), KEY_CTRL_BREAK);
  EXPECT_EQ(kbd_getkey(), KEY_CTRL_2);
  EXPECT_THROW(kbd_read(&code), hl_keys_exhausted);
}

TEST(Keys, ReadyLeavesTheKeyWaiting) {
  hl_begin();
  int a = -1, s = -1;
  EXPECT_EQ(kbd_ready(&a, &s), 0);
  hl_type("q");
  hl_keys({KEY_PGDN});
  EXPECT_EQ(kbd_ready(&a, &s), 1);
  EXPECT_EQ(a, 'q');
  EXPECT_EQ(hl_pending(), 2u);
  EXPECT_EQ(kbd_getkey(), 'q');
  EXPECT_EQ(kbd_ready(&a, &s), 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(s, KEY_PGDN - 256);
  EXPECT_EQ(hl_pending(), 1u);
}

TEST(Clock, WaitsMoveTheVirtualClockOnly) {
  hl_begin();
  EXPECT_EQ(kit_now_ms(), 0);
  kit_sleep_ms(250);
  EXPECT_EQ(kit_now_ms(), 250);
  hl_advance_ms(50);
  EXPECT_EQ(kit_now_ms(), 300);
  EXPECT_EQ(kit_wait_key(100), 0);
  EXPECT_EQ(kit_now_ms(), 400);
  hl_keys({'a'});
  EXPECT_EQ(kit_wait_key(100), 1);
  EXPECT_EQ(kit_now_ms(), 400);
  snd_delay(182);  // ten seconds
  EXPECT_EQ(kit_now_ms(), 10400);
}

// A program loop that polls for a key that never comes: waiting with the
// clock, or spinning without it, it ends with hl_keys_exhausted.
TEST(Keys, PollingAnEmptyScriptEnds) {
  hl_begin();
  int a, s;
  int64_t waits = 0;
  try {
    while (!kbd_ready(&a, &s)) {
      kit_wait_key(20);
      ASSERT_LT(++waits, 1000000) << "polling never ended";
    }
    FAIL() << "a key appeared";
  } catch (const hl_keys_exhausted&) {
  }
  EXPECT_GE(kit_now_ms(), (int64_t)HL_IDLE_MS);
  EXPECT_LE(kit_now_ms(), (int64_t)HL_IDLE_MS + 40);

  hl_begin();
  hl_idle_limit(0, 5000);
  int64_t spins = 0;
  try {
    while (!kbd_ready(&a, &s)) ASSERT_LT(++spins, 1000000) << "spinning never ended";
  } catch (const hl_keys_exhausted&) {
  }
  EXPECT_EQ(spins, 4999);
  EXPECT_EQ(kit_now_ms(), 0);
}

// The idle time counts from the last key there was, not from the start, and
// a wait that moves the clock starts the spin count again.
TEST(Keys, IdleTimeCountsFromTheLastKey) {
  hl_begin();
  hl_idle_limit(1000, 10);
  int a, s;
  for (int i = 0; i < 8; i++) EXPECT_EQ(kbd_ready(&a, &s), 0);
  EXPECT_EQ(kit_wait_key(600), 0);   // the ninth poll; the clock moves
  for (int i = 0; i < 8; i++) EXPECT_EQ(kbd_ready(&a, &s), 0);
  hl_keys({'k'});
  EXPECT_EQ(kit_wait_key(600), 1);
  EXPECT_EQ(kit_now_ms(), 600);
  EXPECT_EQ(kbd_getkey(), 'k');
  EXPECT_EQ(kit_wait_key(900), 0);
  EXPECT_EQ(kbd_ready(&a, &s), 0);   // 1500 ms from the start, 900 since the key
  EXPECT_EQ(kit_wait_key(200), 0);
  EXPECT_THROW(kbd_ready(&a, &s), hl_keys_exhausted);
  // After the throw the idle time starts again (a test may add keys and go on).
  EXPECT_EQ(kit_wait_key(10), 0);

  // Polls between keys that are read count from each key afresh.
  hl_begin();
  hl_idle_limit(0, 10);
  for (int k = 0; k < 5; k++) {
    hl_keys({'a'});
    EXPECT_EQ(kbd_getkey(), 'a');
    for (int i = 0; i < 9; i++) EXPECT_EQ(kbd_ready(&a, &s), 0);
  }
  EXPECT_THROW(kbd_ready(&a, &s), hl_keys_exhausted);
}

TEST(Sound, TonesAreRecordedAndTakeTheirTime) {
  hl_begin();
  snd_tone(523, 2);
  snd_tone(222, 2);
  snd_tone(1200, 3);
  ASSERT_EQ(hl_tones().size(), 3u);
  EXPECT_EQ(hl_tones()[0].hz, 523);
  EXPECT_EQ(hl_tones()[2].hz, 1200);
  EXPECT_EQ(hl_tones()[2].ticks, 3);
  EXPECT_NEAR(kit_now_ms(), 385, 5);  // 7 ticks of 1/18.2 s
  hl_clear_tones();
  EXPECT_TRUE(hl_tones().empty());
}

TEST(Life, ExitThrowsUnderHeadless) {
  hl_begin();
  try {
    kit_exit(3);
    FAIL() << "kit_exit returned";
  } catch (const kit_exit_signal& s) {
    EXPECT_EQ(s.status, 3);
  }
}

TEST(Life, BeginResetsScreenAndKeys) {
  hl_begin();
  scr_putsat(0, 0, 0, 0, "z", 7, 0, 0);
  scr_setcur(4, 4);
  hl_keys({'a'});
  kit_sleep_ms(10);
  hl_begin();
  EXPECT_EQ(hl_row(0)[0], ' ');
  EXPECT_EQ(hl_pending(), 0u);
  EXPECT_EQ(kit_now_ms(), 0);
  int r, c;
  scr_getcur(&r, &c);
  EXPECT_EQ(r + c, 0);
}

}  // namespace

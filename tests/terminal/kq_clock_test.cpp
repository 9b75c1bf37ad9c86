// Time of day, waits across midnight and the speed measurement.
#include <gtest/gtest.h>

#include "kq_rig.h"
#include "terminal/kq.h"
#include "winkit/winkit.h"

namespace {

const int64_t DAY_MS = 86400000;

struct Clock : ::testing::Test {
  void SetUp() override { rig_begin(); }
};

TEST_F(Clock, DelayEndsAcrossMidnight) {
  // Midnight comes 100 ms into the 300 ms delay, so the time of day ends near 20 hundredths while
  // kit_now_ms keeps rising.
  rig_clock(DAY_MS - 100, 1);
  int64_t t0 = kit_now_ms();
  delay_ms(300);
  EXPECT_LT(timeofday(), 100);   // the day has turned
  EXPECT_GE(kit_now_ms() - t0, 300);
  EXPECT_LT(kit_now_ms() - t0, 330);
}

TEST_F(Clock, ElapsedTimeAcrossMidnight) {
  rig_clock(DAY_MS - 50, 1);
  int32_t t = timeofday();
  // timeofday counts hundredths, so 50 ms before midnight is 5 below KQ_DAY. After 120 ms the raw
  // value is about 7, and tod_since has to add the day back: 7 - (KQ_DAY - 5) + KQ_DAY = 12.
  EXPECT_GE(t, KQ_DAY - 5);
  kit_sleep_ms(120);
  EXPECT_GE(tod_since(t), 12);
  EXPECT_LE(tod_since(t), 13);
}

TEST_F(Clock, FibIsThePlainRecursion) {
  EXPECT_EQ(fib(1), 1);
  EXPECT_EQ(fib(2), 1);
  EXPECT_EQ(fib(3), 2);
  EXPECT_EQ(fib(10), 55);
}

TEST_F(Clock, AutobaudByCount) {
  struct Case {
    int64_t us_per_read;   // one clock read per fib(10) round
    int baud;
  } cases[] = {{1000, 38400}, {2500, 19200}, {10000, 9600}};
  for (const Case& k : cases) {
    // A dearer clock read makes time pass faster per round, so fewer rounds are counted and a
    // lower baud is chosen.
    rig_clock(0, k.us_per_read);
    EXPECT_EQ(autobaud(), k.baud) << k.us_per_read;
  }
}

TEST_F(Clock, AutobaudAcrossMidnightShowsSpeed) {
  // At 1 ms per read midnight falls after about 200 reads, well inside a count of 450 to 510.
  rig_clock(DAY_MS - 200, 1000);
  kq.speed_display = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(autobaud(), 38400);
  std::string out = testing::internal::GetCapturedStdout();
  int count = 0;
  ASSERT_EQ(sscanf(out.c_str(), "speed=%d\n", &count), 1) << out;
  EXPECT_GT(count, 450);
  EXPECT_LT(count, 510);
}

TEST_F(Clock, MeasuredBaudIsUsed) {
  rig_script({{" ", ">\x1bq"}});
  rig_result r = rig_run({"1", "-b0", "-m", "-m"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("speed=", 0), 0u) << r.out;
  EXPECT_EQ(kq.baud, 38400);
}

}  // namespace

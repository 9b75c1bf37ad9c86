// A terminal line's exact speed: a rate between the standard ones goes out
// and reads back as set; no terminal, no speed.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>

#include "host/ttyspeed.h"

namespace {

TEST(TtySpeed, ExactRatesOnATerminalNoneElsewhere) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (uint32_t baud : {1600u, 9600u, 250000u}) {
    EXPECT_TRUE(host_exact_speed(slave, baud)) << baud;
    EXPECT_EQ(host_line_speed(slave), baud);
  }
  close(master);
  close(slave);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  errno = 0;
  EXPECT_FALSE(host_exact_speed(p[0], 1200));
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(host_line_speed(p[0]), 0u);
  EXPECT_EQ(host_line_speed(-1), 0u);
  close(p[0]);
  close(p[1]);
}

}  // namespace

// Reading what a peer sends on a descriptor, for tests that play the far
// end of a line.
#pragma once

#include <poll.h>
#include <string>
#include <unistd.h>

// Appends what fd gives to got until it holds want bytes or `quiet` polls
// of 100 ms have found nothing (in all, not in a row).
inline void read_until(int fd, std::string& got, size_t want, int quiet) {
  for (int idle = 0; got.size() < want && idle < quiet;) {
    pollfd f{fd, POLLIN, 0};
    if (poll(&f, 1, 100) <= 0) {
      idle++;
      continue;
    }
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
  }
}

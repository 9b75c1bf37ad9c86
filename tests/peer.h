// A peer a test needs (a tool such as srec_cat, a tmpfs mount) that is not
// there: under CI, which installs every peer and runs as root, the test
// fails, so a missing peer cannot pass unseen; elsewhere it is skipped.
#pragma once

#include <cstdlib>

#define PEER_MISSING(what)                                \
  do {                                                    \
    if (std::getenv("CI")) FAIL() << what << " (CI set)"; \
    GTEST_SKIP() << what;                                 \
  } while (0)

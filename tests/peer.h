// A peer a test needs (a tool such as srec_cat, a tmpfs mount) that is not
// there: under CI, which installs every peer and runs as root, the test
// fails, so a missing peer cannot pass unseen; elsewhere it is skipped.
#pragma once

#include <cstdlib>
#include <string>

// The tool is on PATH.
inline bool have_tool(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

#define PEER_MISSING(what)                                \
  do {                                                    \
    if (std::getenv("CI")) FAIL() << what << " (CI set)"; \
    GTEST_SKIP() << what;                                 \
  } while (0)

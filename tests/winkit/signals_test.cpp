// The kit's handlers of the signals that end a program: the signal ends it
// as before; a signal it was started ignoring (nohup, a background job)
// stays ignored; every handler restarts the call it broke into.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "winkit/winkit.h"

namespace {

void hook() {}

// A child that sets sig to ignored (or not), has the kit take the signals,
// then raises sig: its status.
int child(int sig, bool ignored) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (ignored) signal(sig, SIG_IGN);
    kit_atrestore(hook);
    raise(sig);
    _exit(0);
  }
  int st = -1;
  waitpid(pid, &st, 0);
  return st;
}

TEST(KitSignals, IgnoredStaysIgnoredOthersEndTheProgram) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    int st = child(sig, false);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << st;
    st = child(sig, true);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  }
}

TEST(KitSignals, HandlersRestartTheCallsTheyBreakInto) {
  kit_atrestore(hook);
  for (int sig : {SIGWINCH, SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    if (now.sa_handler == SIG_IGN) continue;  // started ignored
    SCOPED_TRACE(strsignal(sig));
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_TRUE(now.sa_flags & SA_RESTART);
  }
}

}  // namespace

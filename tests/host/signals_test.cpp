// The one owner of the fatal signals: every restorer runs once, in order,
// the terminal's last, and the program then ends by the signal; a signal
// started ignored stays ignored; the stop hook takes the first request to
// end. Each case runs in a child of its own, which takes the signals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <utility>

#include "host/signals.h"

namespace {

int out = -1;   // the child's end of the pipe its restorers write to

void put(char c) {
  ssize_t r = write(out, &c, 1);
  (void)r;
}
void ra() { put('a'); }
void rb() { put('b'); }
void rc() { put('c'); }
void stop(int sig) { put(sig == SIGTERM ? 'T' : sig == SIGHUP ? 'H' : '?'); }
void foreign(int) { put('f'); }
// A restorer whose write to the terminal fails with SIGPIPE.
void pipes() {
  put('p');
  raise(SIGPIPE);
}

struct result {
  int status;
  std::string said;
};

// Runs body in a child; what its restorers wrote and how it ended.
template <class F>
result inchild(F body) {
  int p[2];
  if (pipe(p) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    out = p[1];
    body();
    put('.');
    _exit(0);
  }
  close(p[1]);
  std::string said;
  char buf[64];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) said.append(buf, size_t(n));
  close(p[0]);
  int st = -1;
  waitpid(pid, &st, 0);
  return {st, said};
}

bool killedby(int st, int sig) { return WIFSIGNALED(st) && WTERMSIG(st) == sig; }

TEST(Signals, RestorersRunOnceInOrderTheLastOnesLastThenTheSignalEnds) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(sig));
    result r = inchild([sig] {
      signal(sig, SIG_DFL);
      sig_atrestore(ra, 1);
      sig_atrestore(rb);
      sig_atrestore(rc);
      sig_atrestore(rb);   // once only
      raise(sig);
    });
    EXPECT_TRUE(killedby(r.status, sig)) << r.status;
    EXPECT_EQ(r.said, "bca");
  }
}

TEST(Signals, StartedIgnoredStaysIgnored) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    result r = inchild([sig] {
      signal(sig, SIG_IGN);
      sig_atrestore(ra);
      sig_atstop(stop);
      raise(sig);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
    EXPECT_EQ(r.said, ".");
  }
}

// A handler a library set after the signals were taken is taken back.
TEST(Signals, CatchTakesBackWhatALibrarySetSince) {
  result r = inchild([] {
    sig_atrestore(ra);
    signal(SIGINT, foreign);
    sig_catch();
    raise(SIGINT);
  });
  EXPECT_TRUE(killedby(r.status, SIGINT)) << r.status;
  EXPECT_EQ(r.said, "a");
}

TEST(Signals, TheStopHookTakesTheFirstRequestAndASecondEndsTheProgram) {
  const struct { int first, second; const char* said; int ends; } cases[] = {
      {SIGTERM, SIGTERM, "Tra", SIGTERM},   // asked, went on ('r'), asked again
      {SIGHUP, SIGTERM, "Hra", SIGTERM},
      {SIGTERM, SIGABRT, "Tra", SIGABRT},
      {SIGABRT, 0, "a", SIGABRT},           // a crash is no request
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.first)) + " then " + (c.second ? strsignal(c.second) : "none"));
    result r = inchild([&c] {
      sig_atrestore(ra);
      sig_atstop(stop);
      raise(c.first);
      put('r');
      if (c.second) raise(c.second);
    });
    EXPECT_TRUE(killedby(r.status, c.ends)) << r.status;
    EXPECT_EQ(r.said, c.said);
  }
}

// A terminal that went away asks as its hang-up would, once, the signal
// then counting as the second request; a wait can tell it has been asked.
TEST(Signals, AskingToStopCallsTheHookOnce) {
  result r = inchild([] {
    if (sig_askstop(SIGHUP) || sig_stopasked()) put('!');   // no hook yet
    sig_atrestore(ra);
    sig_atstop(stop);
    if (sig_stopasked()) put('!');
    if (!sig_askstop(SIGHUP) || !sig_askstop(SIGTERM) || !sig_stopasked()) put('!');
    raise(SIGHUP);
  });
  EXPECT_TRUE(killedby(r.status, SIGHUP)) << r.status;
  EXPECT_EQ(r.said, "Ha");
}

TEST(Signals, HandlersRestartTheCallsTheyBreakInto) {
  result r = inchild([] {
    sig_atrestore(ra);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV}) {
      struct sigaction now {};
      if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_DFL ||
          !(now.sa_flags & SA_RESTART))
        put('!');
    }
  });
  EXPECT_EQ(r.said, ".");
}

// A SIGPIPE from a restorer's write does not take over from the signal the
// program ends by.
TEST(Signals, ASignalWhileEndingLeavesTheStatusToTheFirst) {
  result r = inchild([] {
    sig_atrestore(pipes, 1);
    raise(SIGTERM);
  });
  EXPECT_TRUE(killedby(r.status, SIGTERM)) << r.status;
  EXPECT_EQ(r.said, "p");
}

template <int N>
void nth() { put(char('A' + N)); }

template <int... N>
int fill(std::integer_sequence<int, N...>) {
  int refused = 0;
  ((refused += sig_atrestore(nth<N>) != 0), ...);
  return refused;
}

TEST(Signals, TheRegistryRefusesOneTooMany) {
  result r = inchild([] {
    const int refused = fill(std::make_integer_sequence<int, SIG_RESTORERS + 1>{});
    if (refused != 1) put('!');
    raise(SIGTERM);
  });
  EXPECT_TRUE(killedby(r.status, SIGTERM)) << r.status;
  std::string want;
  for (int i = 0; i < SIG_RESTORERS; i++) want += char('A' + i);
  EXPECT_EQ(r.said, want);
}

}  // namespace

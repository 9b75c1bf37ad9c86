// The direct console on a real (pseudo-)terminal: raw mode while in use, key
// sequences as DOS extended keys, and the terminal put back on every exit.
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pc/double.h"
#include "pc/pc.h"

namespace {

struct Console : ::testing::Test {
  int master = -1, slave = -1, saved0 = -1;
  struct termios cooked {};
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave, &cooked);
    ASSERT_TRUE(cooked.c_lflag & ICANON);
    saved0 = dup(0);
    dup2(slave, 0);
    pc_con_double(0);  // a fresh console on the new standard input
  }
  void TearDown() override {
    dos_conrestore();
    dup2(saved0, 0);
    close(saved0);
    close(slave);
    close(master);
  }
  bool same_as_found() {
    struct termios now;
    tcgetattr(slave, &now);
    return now.c_lflag == cooked.c_lflag && now.c_iflag == cooked.c_iflag &&
           now.c_oflag == cooked.c_oflag;
  }
};

}  // namespace

TEST_F(Console, RawWhileInUseAndKeySequencesAsExtendedKeys) {
  EXPECT_EQ(dos_conin(), -1);
  struct termios raw;
  tcgetattr(slave, &raw);
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(raw.c_oflag & OPOST);
  struct {
    std::string typed;
    std::vector<int> keys;
  } rows[] = {
      {"a", {'a'}},
      {"\x1b[A", {0, 72}},
      {"\x1bOP", {0, 59}},
      {"\x1b[21~", {0, 68}},
      {"\x1b[6~x", {0, 81, 'x'}},
      {"\x1b[99~", {0x1B, '[', '9', '9', '~'}},  // unknown: as typed
      {"\x03\r", {3, 13}},
  };
  for (auto& r : rows) {
    ASSERT_EQ(write(master, r.typed.data(), r.typed.size()), ssize_t(r.typed.size()));
    std::vector<int> got;
    for (int i = 0; i < 250 && got.size() < r.keys.size(); i++) {
      if (!dos_conwait(20)) continue;
      int k;
      while ((k = dos_conin()) >= 0) got.push_back(k);
    }
    EXPECT_EQ(got, r.keys) << r.typed;
  }
  int out = dup(1);
  dup2(slave, 1);  // the console's screen, just for these two
  dos_conout('o');
  dos_conout('\n');
  dup2(out, 1);
  close(out);
  // The two writes may come out of the master one at a time.
  std::string shown;
  pollfd p{master, POLLIN, 0};
  while (shown.size() < 2 && poll(&p, 1, 5000) == 1) {
    char buf[8];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, size_t(n));
  }
  EXPECT_EQ(shown, "o\n");  // no CR added: output is raw
  dos_conrestore();
  EXPECT_TRUE(same_as_found());
}

TEST_F(Console, PutBackAtExitAndOnSignals) {
  for (int how : {0, SIGTERM, SIGHUP}) {
    pid_t pid = fork();
    if (pid == 0) {
      dos_conin();
      if (how) raise(how);
      std::exit(0);  // atexit
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (how) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << how;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(same_as_found()) << "after " << how;
  }
}

TEST_F(Console, TerminalInputNeverEnds) {
  EXPECT_EQ(dos_coneof(), 0);
  ASSERT_EQ(write(master, "k", 1), 1);
  ASSERT_EQ(dos_conwait(2000), 1);
  EXPECT_EQ(dos_coneof(), 0);
  EXPECT_EQ(dos_conin(), 'k');
  EXPECT_EQ(dos_coneof(), 0);
}

// Standard input that is not a terminal: the end shows only once every key
// before it has been taken.
TEST(ConsoleEnd, EndOfPipeAndNullAfterTheLastKey) {
  int saved0 = dup(0);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  dup2(p[0], 0);
  close(p[0]);
  pc_con_double(0);
  EXPECT_EQ(dos_coneof(), 0);  // the writer is still there
  ASSERT_EQ(write(p[1], "ab", 2), 2);
  close(p[1]);
  EXPECT_EQ(dos_coneof(), 0);
  EXPECT_EQ(dos_conin(), 'a');
  EXPECT_EQ(dos_coneof(), 0);
  EXPECT_EQ(dos_conin(), 'b');
  EXPECT_EQ(dos_coneof(), 1);
  EXPECT_EQ(dos_conin(), -1);
  EXPECT_EQ(dos_coneof(), 1);

  FILE* null = std::fopen("/dev/null", "r");
  ASSERT_NE(null, nullptr);
  dup2(fileno(null), 0);
  std::fclose(null);
  pc_con_double(0);
  EXPECT_EQ(dos_coneof(), 1);
  dos_conrestore();
  dup2(saved0, 0);
  close(saved0);
}

TEST(ConsoleEnd, DoubleEndsAfterTheFedKeys) {
  pc_con_double(1);
  pc_con_feed("x");
  EXPECT_EQ(dos_coneof(), 0);
  pc_con_feed_end();
  EXPECT_EQ(dos_coneof(), 0);
  EXPECT_EQ(dos_conin(), 'x');
  EXPECT_EQ(dos_coneof(), 1);
  pc_con_double(1);
  EXPECT_EQ(dos_coneof(), 0);  // a fresh double has no end
  pc_con_double(0);
}

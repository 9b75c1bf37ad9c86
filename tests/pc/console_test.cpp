// The direct console on a real (pseudo-)terminal: raw mode while in use, key
// sequences as DOS extended keys, and the terminal put back on every exit.
#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
    for (int i = 0; i < 50 && got.size() < r.keys.size(); i++) {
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
  char buf[8];
  ASSERT_EQ(read(master, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "o\n");  // no CR added: output is raw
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

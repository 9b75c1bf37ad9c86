// The kq9sim program over its pseudo-terminal: the link, XON/XOFF, one
// connection after another, the silent option, a clean stop.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program as a child for one test. The constructor passes the extra options with the link
// path last and returns once that link exists; the destructor stops the child, so a test that
// leaves early on a failed ASSERT leaves no process behind.
struct Sim {
  pid_t pid = -1;
  std::string link;
  explicit Sim(std::vector<std::string> extra) {
    link = testing::TempDir() + "kq9sim_link_" + std::to_string(getpid());
    // A link left over from an earlier run would end the wait below before the child has made its
    // own.
    unlink(link.c_str());
    std::vector<std::string> args = {KQ_BINARY_DIR "/kq9sim"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(link);
    pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit keeps the child from running the test program's exit
      // handlers and flushing its copied output buffers.
      _exit(127);
    }
    struct stat st;
    // Waits 1000 times 10 ms, about 10 s, at most. lstat looks at the link itself, not at its
    // target. After a timeout the constructor still returns, and connect gives -1 for the absent
    // link.
    for (int i = 0; i < 1000 && lstat(link.c_str(), &st) != 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Gives the raw wait status, 0 only for a normal exit with code 0. Setting pid to -1 makes the
  // destructor's call after an explicit stop return at once; kill with -1 would signal every
  // process it may reach.
  int stop() {
    if (pid < 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  ~Sim() { stop(); }
};

int connect(const std::string& link) {
  int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  struct termios t;
  tcgetattr(fd, &t);
  // Raw mode turns off echo, CR/LF translation and the terminal's own XON/XOFF handling, so the
  // bytes pass unchanged.
  cfmakeraw(&t);
  cfsetospeed(&t, B38400);
  cfsetispeed(&t, B38400);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// What arrives until `until` is seen or ms of silence pass.
std::string collect(int fd, int ms, const std::string& until = "") {
  std::string s;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // ms limits each gap between reads, not the total time.
    if (poll(&p, 1, ms) <= 0) return s;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return s;
    s.append(buf, size_t(n));
    // Searches all that has come so far, since the marker may be split between two reads.
    if (!until.empty() && s.find(until) != std::string::npos) return s;
  }
}

void send(int fd, const std::string& s) { ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size())); }

}  // namespace

TEST(SimLink, SignOnXoffAndOneConnectionAfterAnother) {
  Sim sim({});
  int fd = connect(sim.link);
  ASSERT_GE(fd, 0);
  // The length is given because a plain C string would end at the NUL.
  send(fd, std::string("\0", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  send(fd, " ");
  std::string s = collect(fd, 10000, ">");
  EXPECT_NE(s.find("KQ-9"), std::string::npos);
  EXPECT_EQ(s.back(), '>');
  // Held by XOFF: nothing comes; XON lets the help text out.
  send(fd, "\x13H\r");
  EXPECT_EQ(collect(fd, 300), "");
  auto t0 = std::chrono::steady_clock::now();
  send(fd, "\x11");
  s = collect(fd, 10000, "help\r\n>");
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NE(s.find("RH [from[,to]]"), std::string::npos);
  // Ten bits a character: 1000 characters need 0.26 s at 38400 baud, and the test asks for at
  // least 0.21 s.
  EXPECT_GE(took, 0.8 * double(s.size()) * 10 / 38400);  // paced at the line's rate
  // Output nobody reads is not left for the next connection.
  send(fd, "H\r");
  close(fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fd = connect(sim.link);
  ASSERT_GE(fd, 0);
  send(fd, std::string("\0", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tcflush(fd, TCIFLUSH);  // as KQ discards what came before its blank
  send(fd, " ");
  s = collect(fd, 10000, ">");
  EXPECT_EQ(s.substr(0, 6), "\r\nKQ-9");
  close(fd);
  EXPECT_EQ(sim.stop(), 0);
  struct stat st;
  EXPECT_NE(lstat(sim.link.c_str(), &st), 0) << "the link is removed at the end";
}

TEST(SimLink, LogHasBothDirectionsLineByLine) {
  std::string log = testing::TempDir() + "kq9sim_log_" + std::to_string(getpid());
  unlink(log.c_str());
  {
    Sim sim({"--log", log});
    int fd = connect(sim.link);
    ASSERT_GE(fd, 0);
    send(fd, std::string("\0 ", 2));
    collect(fd, 10000, ">");
    send(fd, "zz\r");
    collect(fd, 10000, "help.\r\n>");
    close(fd);
    // The child has ended before the log is read, so the log is complete by then.
    EXPECT_EQ(sim.stop(), 0);
  }
  FILE* f = std::fopen(log.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  unlink(log.c_str());
  // The doubled backslashes match escapes spelled out in the log: the NUL appears there as four
  // characters. The prompt has no line end and still gets an entry of its own.
  for (const char* want : {"PC   \"\\x00 \"\n",
                           "KQ-9 \"KQ-9 Universal Programmer (simulator)  V1.0\\r\\n\"\n",
                           "PC   \"zz\\r\"\n",
                           "KQ-9 \"Unknown command.  Type H for help.\\r\\n\"\n",
                           "KQ-9 \">\"\n"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
}

TEST(SimLink, SilentNeverAnswers) {
  Sim sim({"--silent"});
  int fd = connect(sim.link);
  ASSERT_GE(fd, 0);
  send(fd, std::string("\0 H\r", 4));
  EXPECT_EQ(collect(fd, 500), "");
  close(fd);
}

TEST(SimLink, IgnoreXoffKeepsSending) {
  Sim sim({"--ignore-xoff"});
  int fd = connect(sim.link);
  ASSERT_GE(fd, 0);
  send(fd, std::string("\0 ", 2));
  collect(fd, 10000, ">");
  // In the first test the same bytes bring no answer until XON follows; here none is sent.
  send(fd, "\x13H\r");
  EXPECT_NE(collect(fd, 10000, "help\r\n>").find("RH [from[,to]]"), std::string::npos);
  close(fd);
}

TEST(SimLink, SerialDeviceInsteadOfALink) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  pid_t pid = fork();
  if (pid == 0) {
    execl(KQ_BINARY_DIR "/kq9sim", "kq9sim", "--device", name, "--baud", "115200", nullptr);
    _exit(127);
  }
  // Wake it until it answers: it may still be opening the device.
  std::string s;
  for (int i = 0; i < 20 && s.find("KQ-9") == std::string::npos; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    send(master, std::string("\0 ", 2));
    s = collect(master, 1000, ">");
  }
  EXPECT_NE(s.find("KQ-9"), std::string::npos);
  send(master, "zz\r");
  EXPECT_NE(collect(master, 10000, "help.\r\n>").find("Unknown command."), std::string::npos);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(master);
}

TEST(SimLink, RefusesToReplaceAFile) {
  std::string path = testing::TempDir() + "kq9sim_plain_" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string cmd = std::string(KQ_BINARY_DIR "/kq9sim ") + path + " 2>/dev/null";
  int r = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(r), 1);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  // lstat would show a link put in the file's place, where stat would follow it.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  unlink(path.c_str());
}

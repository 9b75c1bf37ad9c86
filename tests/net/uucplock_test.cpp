// UUCP lock files: which locks refuse a device, which are stale, and that
// only our own lock is removed. In the system's lock folder, under a device
// name of this test's own.
#include <gtest/gtest.h>
#include <vector>

#include <dirent.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "net/uucplock.h"

namespace {

std::string lockdir() {
  for (const char* d : {"/run/lock", "/var/lock"})
    if (access(d, W_OK) == 0) return d;
  return "";
}

struct UucpLock : ::testing::Test {
  std::string dir = lockdir();
  std::string device = "/dev/kq-lock-test-" + std::to_string(getpid());
  std::string lock = dir + "/LCK..kq-lock-test-" + std::to_string(getpid());
  void SetUp() override {
    if (dir.empty()) {
      if (getenv("CI")) FAIL() << "no writable lock folder";
      GTEST_SKIP() << "no writable lock folder";
    }
    unlink(lock.c_str());
  }
  void TearDown() override {
    uucp_unlock(0);
    unlink(lock.c_str());
  }
  void plant(const std::string& bytes, time_t age = 0) {
    std::ofstream(lock, std::ios::binary) << bytes;
    if (age) {
      struct utimbuf t{time(nullptr) - age, time(nullptr) - age};
      utime(lock.c_str(), &t);
    }
  }
  std::string content() {
    std::ifstream f(lock, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

// A PID that is surely gone: a child that has ended and been reaped.
pid_t dead_pid() {
  pid_t p = fork();
  if (p == 0) _exit(0);
  waitpid(p, nullptr, 0);
  return p;
}

std::string ten(long pid) {
  char b[16];
  std::snprintf(b, sizeof b, "%10ld\n", pid);
  return b;
}

TEST_F(UucpLock, OursHoldsThePidAndGoesAtUnlock) {
  std::string why;
  ASSERT_EQ(uucp_lock(0, device.c_str(), &why), 0) << why;
  EXPECT_EQ(content(), ten(getpid()));
  uucp_unlock(0);
  struct stat sb;
  EXPECT_NE(stat(lock.c_str(), &sb), 0);
}

TEST_F(UucpLock, WhichLocksRefuse) {
  int32_t self = getppid();   // a live process that is not us
  struct Case {
    const char* name;
    std::string bytes;
    time_t age;
    bool refused;
  } cases[] = {
      {"live, ten characters", ten(getppid()), 0, true},
      {"live, binary", std::string((const char*)&self, 4), 0, true},
      {"gone", ten(dead_pid()), 0, false},
      {"no PID yet, being written", "", 0, true},
      {"no PID for a minute", "", 60, false},
      {"garbage for a minute", "junk\n", 60, false},
  };
  for (const Case& k : cases) {
    unlink(lock.c_str());
    plant(k.bytes, k.age);
    std::string why;
    int r = uucp_lock(0, device.c_str(), &why);
    EXPECT_EQ(r, k.refused ? -1 : 0) << k.name;
    if (k.refused) {
      EXPECT_EQ(content(), k.bytes) << k.name;   // left alone
      EXPECT_NE(why.find("in use by another program"), std::string::npos) << k.name;
      EXPECT_NE(why.find(lock), std::string::npos) << k.name << why;
    } else {
      EXPECT_EQ(content(), ten(getpid())) << k.name;   // taken over
    }
    uucp_unlock(0);
  }
  unlink(lock.c_str());
  plant(ten(getppid()));
  std::string why;
  uucp_lock(0, device.c_str(), &why);
  EXPECT_EQ(why, "in use by another program (process " + std::to_string(getppid()) + ", lock file " +
                     lock + ")");
}

// A live process's binary lock whose PID's low byte is a digit's code
// (such as 0x2839, "9(\0\0") is still binary, never the number 9.
TEST_F(UucpLock, BinaryLockStartingWithADigitIsRefused) {
  std::vector<pid_t> tried;
  pid_t live = -1;
  for (int i = 0; i < 2000 && live < 0; i++) {
    pid_t p = fork();
    if (p == 0) {
      pause();
      _exit(0);
    }
    ASSERT_GT(p, 0);
    tried.push_back(p);
    if ((p & 0xFF) >= '0' && (p & 0xFF) <= '9') live = p;
  }
  ASSERT_GT(live, 0);
  for (pid_t p : tried)
    if (p != live) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  int32_t v = live;
  unlink(lock.c_str());
  plant(std::string((const char*)&v, 4));
  std::string why;
  EXPECT_EQ(uucp_lock(0, device.c_str(), &why), -1);
  EXPECT_NE(why.find("process " + std::to_string(live)), std::string::npos) << why;
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  // Four ASCII bytes stay a number: "123\n" names process 123.
  unlink(lock.c_str());
  plant("  1\n");
  EXPECT_EQ(uucp_lock(0, device.c_str(), &why), -1);   // process 1 lives
  EXPECT_NE(why.find("process 1,"), std::string::npos) << why;
  uucp_unlock(0);
}

// A live process whose PID has four digits, else 0.
long four_digit_pid() {
  DIR* d = opendir("/proc");
  if (!d) return 0;
  long found = 0;
  while (dirent* e = readdir(d)) {
    char* end;
    long p = std::strtol(e->d_name, &end, 10);
    if (*end == 0 && p >= 1000 && p <= 9999 && p != getpid() && kill(pid_t(p), 0) == 0) {
      found = p;
      break;
    }
  }
  closedir(d);
  return found;
}

// Four ASCII characters and no line end ("4242") name a process as a
// number; read as the binary form they would name none that lives, and the
// live program's lock would be removed.
TEST_F(UucpLock, FourAsciiCharactersWithoutLineEndAreANumber) {
  std::vector<std::pair<std::string, long>> cases = {{"   1", 1}};
  if (long p = four_digit_pid()) cases.push_back({std::to_string(p), p});
  for (auto& [bytes, pid] : cases) {
    ASSERT_EQ(bytes.size(), 4u);
    unlink(lock.c_str());
    plant(bytes);
    std::string why;
    EXPECT_EQ(uucp_lock(0, device.c_str(), &why), -1) << bytes;
    EXPECT_NE(why.find("process " + std::to_string(pid) + ","), std::string::npos) << why;
    EXPECT_EQ(content(), bytes);   // left alone
    uucp_unlock(0);
  }
}

// A dead program's lock that we may not remove (root's, in the sticky lock
// folder, tried as another user): no lock is made, and the caller is told
// once why, to pass on. Run in a child that changes its user.
TEST_F(UucpLock, StaleLockThatCannotBeRemovedIsTold) {
  struct stat sb;
  if (getuid() != 0 || stat(dir.c_str(), &sb) != 0 || !(sb.st_mode & S_ISVTX) ||
      !(sb.st_mode & S_IWOTH))
    GTEST_SKIP() << "needs root and a sticky lock folder all may write";
  plant(ten(dead_pid()));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::string why;
    int r = uucp_lock(0, device.c_str(), &why);
    std::string out = std::to_string(r) + "|" + why;
    ssize_t w = write(fds[1], out.data(), out.size());
    (void)w;
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(got, "1|cannot take over the stale lock " + lock +
                     ": Operation not permitted; the port is only flock-ed");
  struct stat after;
  EXPECT_EQ(stat(lock.c_str(), &after), 0);   // still there, still root's
  EXPECT_EQ(after.st_uid, 0u);
}

TEST_F(UucpLock, AnotherProgramsNewerLockIsNotRemoved) {
  std::string why;
  ASSERT_EQ(uucp_lock(0, device.c_str(), &why), 0);
  plant(ten(getppid()));   // someone replaced it
  uucp_unlock(0);
  EXPECT_EQ(content(), ten(getppid()));
}

}  // namespace

// A signal while a load or a save waits on a named pipe (a terminal resized,
// SIGWINCH) must not fail it: the open that waits for the other end, and a
// read that waits for data, go on. With the kit's own handlers (SA_RESTART)
// and with a handler that has none (the calls themselves retry EINTR).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "editor/buffer/spill.h"
#include "editor/transfer/instream.h"
#include "winkit/winkit.h"
#include "xfer_fixture.h"

namespace {

class SignalOnPipe : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    sigaction(SIGWINCH, nullptr, &saved);
  }
  void TearDown() override {
    sigaction(SIGWINCH, &saved, nullptr);
    XferTest::TearDown();
  }
  struct sigaction saved {};
};

void nothing() {}
void quiet(int) {}

// The handlers each case runs with.
void handlers(bool kit) {
  if (kit) {
    kit_atrestore(nothing);  // the kit installs its handlers, SIGWINCH's too
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = quiet;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the call returns EINTR
  sigaction(SIGWINCH, &sa, nullptr);
}

// SIGWINCH at the test's thread every two milliseconds for ms.
void resize(pthread_t to, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pthread_kill(to, SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST_F(SignalOnPipe, LoadOpensAndReads) {
  for (bool kit : {true, false}) {
    SCOPED_TRACE(kit ? "the kit's handlers" : "a handler without SA_RESTART");
    const std::string p = path(kit ? "in1" : "in2");
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    handlers(kit);
    const pthread_t me = pthread_self();
    std::thread other([&] {
      resize(me, 60);  // while the load waits for a writer
      // (Not held up should the load have given up: a reader is there to
      // be found for three seconds at most.)
      int fd = -1;
      for (int i = 0; i < 300 && fd < 0; i++) {
        fd = open(p.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, "first ", 6), 6);
      resize(me, 60);  // while it waits for more
      ASSERT_EQ(write(fd, "second", 6), 6);
      close(fd);
    });
    const int opened = in_open(p.c_str(), 0);
    uint8_t buf[64] = {};
    int got = 0;
    if (opened == 0)
      for (int n; got < 12 && (n = in_read(buf + got, 12 - got)) > 0;) got += n;
    other.join();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(got)), "first second");
    EXPECT_EQ(in.err, 0);
    closein();
  }
}

TEST_F(SignalOnPipe, SaveOpens) {
  for (bool kit : {true, false}) {
    SCOPED_TRACE(kit ? "the kit's handlers" : "a handler without SA_RESTART");
    const std::string p = path(kit ? "out1" : "out2");
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    handlers(kit);
    const pthread_t me = pthread_self();
    std::string read_back;
    std::thread other([&] {
      resize(me, 60);  // while the save waits for a reader
      // (Not held up should the save have given up: three seconds at most
      // for the bytes.)
      const int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      char b[16];
      for (;;) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 3000) <= 0) break;
        const ssize_t n = read(fd, b, sizeof b);
        if (n <= 0) break;
        read_back.append(b, static_cast<size_t>(n));
      }
      close(fd);
    });
    int h = -1;
    const int rc = fil_create(p.c_str(), &h, 0);
    uint32_t done = 0;
    if (rc == 0) fil_write(h, "saved", 5, &done);
    if (h >= 0) fil_close(h);
    other.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_back, rc == 0 ? "saved" : "");
  }
}

}  // namespace

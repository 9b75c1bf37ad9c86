// A host line on a pseudo-terminal: opened on first touch in raw mode with
// the UART's format and speed, held exclusively, and put back as found.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "host/ttyspeed.h"
#include "pc/pc.h"
#include "tests/fdread.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;

struct HostLine : ::testing::Test {
  int master = -1;
  std::string name;
  struct termios found {};
  void SetUp() override {
    int slave;
    char buf[128];
    ASSERT_EQ(openpty(&master, &slave, buf, nullptr, nullptr), 0);
    name = buf;
    // Settings a careful open must change: cooked, host flow control, hang-up.
    struct termios t;
    tcgetattr(slave, &t);
    t.c_iflag |= IXON | IXOFF;
    t.c_cflag |= HUPCL | CRTSCTS;
    t.c_cflag &= ~CLOCAL;
    cfsetspeed(&t, B1200);
    tcsetattr(slave, TCSANOW, &t);
    close(slave);
    tcgetattr(master, &found);  // a master reports its slave's settings
    pc_stop();
    setenv("KQ_COM1", name.c_str(), 1);
    for (const char* v : {"KQ_COM2", "KQ_COM3", "KQ_COM4"}) setenv(v, "", 1);
    pc_start();
  }
  void TearDown() override {
    pc_stop();
    close(master);
    unsetenv("KQ_COM1");
  }
  bool as_found() {
    struct termios now;
    tcgetattr(master, &now);
    return now.c_iflag == found.c_iflag && now.c_oflag == found.c_oflag &&
           now.c_cflag == found.c_cflag && now.c_lflag == found.c_lflag &&
           host_line_speed(master) == 1200;
  }
};

void set_divisor(uint16_t d, uint8_t lcr) {
  outb(COM1 + 3, 0x80);
  outb(COM1, uint8_t(d));
  outb(COM1 + 1, uint8_t(d >> 8));
  outb(COM1 + 3, lcr);
}

}  // namespace

TEST_F(HostLine, RawAtFirstTouchExclusiveAndPutBackAtStop) {
  EXPECT_TRUE(as_found()) << "opened before the program touched the UART";
  set_divisor(72, 0x07);  // 1600 baud, 8 data bits, 2 stop bits (a pseudo-terminal keeps no parity)
  struct termios t;
  tcgetattr(master, &t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_TRUE(t.c_iflag & PARMRK);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(host_line_speed(master), 1600u);  // the exact rate, not the nearest standard one
  set_divisor(3, 0x03);
  tcgetattr(master, &t);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_EQ(host_line_speed(master), 38400u);

  // Nobody else gets the port: refused outright, or the lock is taken.
  int other = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (other >= 0) {
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
  } else {
    EXPECT_EQ(errno, EBUSY);
  }

  pc_stop();
  EXPECT_TRUE(as_found());
  other = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

TEST_F(HostLine, PortInUseVanishes) {
  int other = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(inb(COM1 + 5), 0xFF);  // no UART answers
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, name + ": in use by another program\n");
  EXPECT_TRUE(as_found());
  close(other);
}

// The path of a signal handler: no locks, no stop, and the line is put back.
TEST_F(HostLine, RestoreLinesWithoutStopping) {
  pc_stop();
  pid_t pid = fork();
  if (pid == 0) {
    pc_start();
    set_divisor(12, 0x03);
    struct termios t;
    tcgetattr(master, &t);
    if (t.c_lflag & ICANON) _exit(2);  // not raw: nothing to put back
    pc_restore_lines();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(as_found());
}

// A polling sender that waits in pc_tx_wait while the holding register is
// full: its bytes follow on from one another at the line's pace, so each
// wait lets a batch go (a quantum of 115200 baud holds 92 characters),
// where a sender that only slept between its polls would get the two the
// UART holds. Every byte arrives, in order.
TEST_F(HostLine, APollingSenderWaitingOnTheTransmitterSendsInBatches) {
  set_divisor(1, 0x03);
  std::string data(4000, ' ');
  for (size_t i = 0; i < data.size(); i++) data[i] = char('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    read_until(master, got, data.size(), 100);
  });
  int waits = 0;
  for (size_t i = 0; i < data.size();) {
    if (inb(COM1 + 5) & 0x20) {
      outb(COM1, uint8_t(data[i++]));
    } else {
      pc_tx_wait(COM1, 100);
      waits++;
    }
  }
  reader.join();
  EXPECT_TRUE(got == data) << got.size() << " bytes";
  EXPECT_LE(waits, int(data.size() / 30));
}

// Exact line speeds through termios2 (BOTHER), so rates such as 1600 baud go
// out as programmed and read back as they are. Kept apart: <asm/termbits.h>
// and <termios.h> cannot meet in one file.
#include "host/ttyspeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool host_exact_speed(int fd, uint32_t baud) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ospeed = baud;
  t.c_ispeed = baud;
  return ioctl(fd, TCSETS2, &t) == 0;
}

uint32_t host_line_speed(int fd) {
  struct termios2 t;
  if (fd < 0 || ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

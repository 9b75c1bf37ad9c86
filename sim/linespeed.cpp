// The speed set on the line, exact (termios2), for the simulator's pace.
// Kept apart: <asm/termbits.h> and <termios.h> cannot meet in one file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

uint32_t sim_tty_speed(int fd) {
  struct termios2 t;
  if (fd < 0 || ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

// A terminal line's exact speed, for the machine model's host lines and the
// simulator's pace.
#pragma once

#include <cstdint>

// Sets the line's input and output speed to baud exactly; false (errno set)
// when the device takes no such speed or is no terminal.
bool host_exact_speed(int fd, uint32_t baud);
// The line's output speed in baud; 0 when fd is no terminal (or -1).
uint32_t host_line_speed(int fd);

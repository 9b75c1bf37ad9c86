// Set-up shared by the driver's tests: a machine with line doubles or a
// pseudo-terminal behind COM1, and a port opened the way KQ opens it.
#pragma once

#include <cstdlib>
#include <pty.h>
#include <unistd.h>

#include "pc/double.h"
#include "terminal/asy.h"

// A fresh machine with no host lines; a double behind COM1, characters
// taking no time.
inline void asy_machine_double() {
  pc_stop();
  for (const char* v : {"KQ_COM1", "KQ_COM2", "KQ_COM3", "KQ_COM4"}) setenv(v, "", 1);
  pc_start();
  pc_set_pacing(0);
  pc_attach_double(1);
  asyreset();
}

// A fresh machine with COM1 on a new pseudo-terminal; its master end in
// *master, or -1 when none could be made.
inline void asy_machine_pty(int* master) {
  int slave;
  char name[128];
  *master = -1;
  if (openpty(master, &slave, name, nullptr, nullptr) != 0) return;
  close(slave);  // the model opens it by name
  pc_stop();
  setenv("KQ_COM1", name, 1);
  pc_start();
  asyreset();
}

// The settings KQ writes after the open: mode, baud, DTR and RTS, 8N1.
inline void asy_setup(int h, uint16_t mode, uint16_t baud) {
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  p.mode = mode;
  p.baud = baud;
  p.mcr = 3;
  p.lcr = 3;
  asyctl(h, ASY_SET, &p);
}

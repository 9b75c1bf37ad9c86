// KQ 2.05a, the terminal program for the KQ-9 device programmer.
#include <unistd.h>

#include "pc/pc.h"
#include "terminal/kq.h"
#include "winkit/winkit.h"

int main(int argc, char** argv) {
  // One clock for the kit and the machine: every wait and time of day.
  pc_set_clock(kit_now_ms, kit_sleep_ms);
  // A signal that ends KQ puts the host serial lines back as well as the terminal.
  kit_atrestore(pc_restore_lines);
  // The screen is the session's record: its text stays when KQ ends.
  kit_keepscreen(1);
  // The kit's keyboard lives in its screen presenter: it needs both ends.
  kq_noscreen = !isatty(1);
  kq_nokeys = !isatty(0) || kq_noscreen;
  return kq_main(argc, argv);
}

// KQ 2.05a, the terminal program for the KQ-9 device programmer.
#include <csignal>
#include <string>
#include <unistd.h>

#include "cli/cli.h"
#include "pc/pc.h"
#include "terminal/kq.h"
#include "winkit/winkit.h"

namespace {

std::string help() {
  return std::string(kq_usage_text()) +
         "\n"
         "  kq PORT [options] [file ...]   (options also from the variable KQ9)\n"
         "  PORT 1 .. 4 is COM1 .. COM4; in hex, 3f8 2f8 3e8 2e8 are their UARTs;\n"
         "  a device path (/dev/ttyUSB0, ./link) in place of PORT is COM1 for the run.\n"
         "  Ctrl-\\ (Ctrl-Break) ends KQ at once; the KQ-9's Q is the normal end.\n"
         "  kq --help, --version: this text; the version\n"
         "  On a terminal of 24 rows the screen's top row is left out once the\n"
         "  screen is full, as a 24-row terminal scrolls; 25 rows show it, and\n"
         "  the whole screen's text stays on the terminal when KQ ends.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string usage = kq_usage_text();
  int r = cli_info(argc, argv, help(), usage.substr(0, usage.find('\n')), 4);
  if (r >= 0) return r;
  // One clock for the kit and the machine: every wait and time of day.
  pc_set_clock(kit_now_ms, kit_sleep_ms);
  // A printer pipe whose reader has gone fails the write (the byte is lost,
  // as a printer's would be) instead of killing KQ with the terminal raw.
  signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGHUP (a closed terminal) end KQ in good order, as Ctrl-Break
  // does: a download's file keeps what arrived. A second signal ends it at once.
  kit_atstop(kq_onstop);
  // The screen is the session's record: its text stays when KQ ends.
  kit_keepscreen(1);
  // A glass terminal: on 24 rows the oldest line goes once the screen is full.
  kit_fold(KIT_FOLD_SCROLL);
  // The kit's keyboard lives in its screen presenter: it needs both ends.
  kq_noscreen = !isatty(1);
  kq_nokeys = !isatty(0) || kq_noscreen;
  return kq_main(argc, argv);
}

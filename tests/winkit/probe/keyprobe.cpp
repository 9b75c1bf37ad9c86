// A small program on the window kit for the end-to-end tests: shows a
// bordered window and every colour, then names each key it reads on row 20.
// q ends it normally, s suspends and resumes, k, i and h send it SIGTERM,
// SIGINT and SIGHUP, c crashes it with SIGSEGV and a aborts, so the tests
// can see the terminal come back every way.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winkit/winkit.h"

int main() {
  int mode = 0;
  int colour = scr_getmode(&mode, nullptr, nullptr);
  scr_clear();
  char line[81];
  snprintf(line, sizeof line, "keyprobe mode %d %s", mode, colour ? "colour" : "mono");
  scr_putsat(0, 0, 0, (int)strlen(line) - 1, line, 7, 0, 0);
  for (int a = 0; a < 16; a++) scr_putsat(2, 2 * a, 2, 2 * a + 1, "##", a, 0, 0);
  // The whole bottom row, its last cell included.
  char bottom[81];
  snprintf(bottom, sizeof bottom, "%-79s%c", "bottom row", 'Z');
  scr_putsat(24, 0, 24, 79, bottom, 0, 7, 0);
  WINDOW* w = win_create(3, 30, 0x17);
  win_display(w, 1, 0, 5, 10, WIN_BORDER_DOUBLE, 0x04);
  win_puts(0, "Press keys; q quits.", 7, 1, 0);
  scr_setcur(20, 0);
  for (;;) {
    int code = kbd_getkey();
    snprintf(line, sizeof line, "code=%-5d", code);
    scr_putsat(20, 0, 20, 9, line, 7, 0, 0);
    scr_setcur(20, 10);
    if (code == 'q') break;
    if (code == 's') {
      kit_suspend();
      printf("suspended\n");
      fflush(stdout);
      kit_sleep_ms(300);
    }
    if (code == 'k') raise(SIGTERM);
    if (code == 'i') raise(SIGINT);
    if (code == 'h') raise(SIGHUP);
    if (code == 'c') raise(SIGSEGV);
    if (code == 'a') abort();
  }
  win_destroy(w);
  kit_exit(0);
}

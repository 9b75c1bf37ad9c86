// Placeholder terminal presenter until the ncurses one lands.
#include "winkit/kit.h"

void pr_start() {}
void pr_flush() {}
int pr_poll(int64_t) { return 0; }
void pr_stop() {}
void pr_beep() {}
int pr_colour_probe() { return 1; }

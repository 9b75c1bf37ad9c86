// How programs end: the terminal goes back to the shell first.
#include <cstdio>
#include <cstdlib>

#include "winkit/kit.h"

void kit_exit(int status) {
  if (kt.presenter == KIT_HEADLESS) throw kit_exit_signal{status};
  pr_stop();
  fflush(nullptr);
  exit(status);
}

void kit_suspend() {
  if (kt.presenter == KIT_HEADLESS) return;
  pr_stop();
}

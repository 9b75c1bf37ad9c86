// How programs end: the terminal goes back to the shell first.
#include <cstdio>
#include <cstdlib>

#include "winkit/kit.h"

void kit_lastwords(const char* text) { kt.lastwords = text ? text : ""; }

void kit_keepscreen(int on) { pr_keepscreen(on); }

void kit_needterm() {
  if (kt.presenter == KIT_TERMINAL) pr_needterm();
}

std::string hl_lastwords() { return kt.lastwords; }

void kit_exit(int status) {
  if (kt.presenter == KIT_HEADLESS) throw kit_exit_signal{status};
  pr_stop();
  if (status != 0 && !kt.lastwords.empty()) fprintf(stderr, "%s\n", kt.lastwords.c_str());
  fflush(nullptr);
  exit(status);
}

void kit_suspend() {
  if (kt.presenter == KIT_HEADLESS) return;
  pr_stop();
}

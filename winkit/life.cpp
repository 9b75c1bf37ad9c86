// How programs end: the terminal goes back to the shell first.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "winkit/kit.h"

static std::string lastwords;

void kit_lastwords(const char* text) { lastwords = text ? text : ""; }

std::string hl_lastwords() { return lastwords; }

void kit_exit(int status) {
  if (kt.presenter == KIT_HEADLESS) throw kit_exit_signal{status};
  pr_stop();
  if (status != 0 && !lastwords.empty()) fprintf(stderr, "%s\n", lastwords.c_str());
  fflush(nullptr);
  exit(status);
}

void kit_suspend() {
  if (kt.presenter == KIT_HEADLESS) return;
  pr_stop();
}

// How programs end: the terminal goes back to the shell first.
#include <cstdio>
#include <cstdlib>

#include "winkit/kit.h"

// Keeps its own copy, so the caller's buffer may go; null clears it.
void kit_lastwords(const char* text) { kt.lastwords = text ? text : ""; }

void kit_keepscreen(int on) { pr_keepscreen(on); }

void kit_needterm() {
  if (kt.presenter == KIT_TERMINAL) pr_needterm();
}

void kit_exit(int status) {
#ifdef KQ_TEST_SEAMS
  // Leaves by exception, so headless runs neither print the last words nor end the process here.
  if (kit_headless()) throw kit_exit_signal{status};
#endif
  pr_stop();
  if (status != 0 && !kt.lastwords.empty()) fprintf(stderr, "%s\n", kt.lastwords.c_str());
  fflush(nullptr);
  // Static destructors run now, freeing windows and blocks still held.
  exit(status);
}

void kit_suspend() {
  if (kit_headless()) return;
  pr_stop();
}

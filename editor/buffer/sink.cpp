/*
 * Hands each engine report to the function set in the shared snk; a null pointer there means
 * standard error, a result of 0 or silence instead.
 */
#include "editor/buffer/sink.h"

#include <cstdio>
#include <cstring>

sink snk;

// A fresh sink has every pointer null, which is what selects the fallbacks.
void sink_stderr() { snk = sink{}; }

void message(int level, const char* text) {
  if (snk.message) return snk.message(level, text);
  // A blank message only clears the editor's line: nothing to say here.
  if (!text || text[std::strspn(text, " ")] == 0) return;
  std::fprintf(stderr, "rompad: %s%s\n", level == MSG_ERROR ? "error: " : "", text ? text : "");
}

// With err 0 the text goes out as a plain message even when syserror is set.
void message_sys(int level, const char* text, int err) {
  if (snk.syserror && err) return snk.syserror(level, text, err);
  message(level, text);
}

void report_badline(const char* what, const char* line, long lineno) {
  if (snk.badline) return snk.badline(what, line, lineno);
  std::fprintf(stderr, "rompad: line %ld: %s: %s\n", lineno, what, line ? line : "");
}

int report_stop() { return snk.stop ? snk.stop() : 0; }

int report_readend(int errors) { return snk.readend ? snk.readend(errors) : 0; }

void report_modified() {
  if (snk.modified) snk.modified();
}

void report_progress(int64_t done, int64_t total) {
  if (snk.progress) snk.progress(done, total);
}

// Without busy, the closing " " from flushdat reaches message, which prints nothing for it on
// standard error.
void report_busy(const char* text) {
  if (snk.busy) return snk.busy(text);
  message(MSG_INFO, text);
}

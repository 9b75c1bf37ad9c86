// Where the engine reports: the buffer, the reader, the writer and the field
// checks tell the sink, never the screen. The editor points it at its
// message line and console; batch mode (and anything that sets nothing) at
// standard error.
#pragma once

#include <cstdint>

enum { MSG_INFO = 1, MSG_ERROR = 4 };

struct sink {
  // One line: information (MSG_INFO) or an error (MSG_ERROR).
  void (*message)(int level, const char* text) = nullptr;
  // A bad record or checksum of a load: the report (what is wrong) and the
  // text of the line, which is line lineno of the input.
  void (*badline)(const char* what, const char* line, long lineno) = nullptr;
  // A long read or write asks whether to stop (a key waiting); nonzero stops.
  int (*stop)() = nullptr;
  // The end of a read: errors is nonzero when bad lines were reported.
  // Returns nonzero when the read was stopped by the user.
  int (*readend)(int errors) = nullptr;
  // The buffer has become modified.
  void (*modified)() = nullptr;
  // How far a load or save has got: done of total units (bytes).
  void (*progress)(int64_t done, int64_t total) = nullptr;
  // A message about a failed system call, with its errno: batch mode says
  // the reason too. Without this function it is a plain message (the
  // editor's message line keeps its texts as they are).
  void (*syserror)(int level, const char* text, int err) = nullptr;
  // The buffer's own work that the user waits for (condensing, a spill):
  // text says what, a blank text that it is over. Without this function
  // it is an information message; batch mode drops it.
  void (*busy)(const char* text) = nullptr;
};
extern sink snk;

// The sink of standard error (the start-up one).
void sink_stderr();

// The calls the engine makes; each goes to the sink's function, or to
// standard error where the sink has none.
void message(int level, const char* text);
// A message about a failed system call; err is its errno (0: unknown).
void message_sys(int level, const char* text, int err);
void report_badline(const char* what, const char* line, long lineno);
int report_stop();
int report_readend(int errors);
void report_modified();
void report_progress(int64_t done, int64_t total);
void report_busy(const char* text);

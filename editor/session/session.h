// ROMPAD's start-up, key loop, key dispatch, help window and exit dialog.
#pragma once

#include <cstdint>

// The whole program; main calls it. Ends through kit_exit.
int rompad_main(int argc, char** argv);
// --version (info.cpp), which main answers first: the exit status, or -1
// when the command line does not ask for it.
int rompad_info(int argc, char** argv);
extern const char ROMPAD_SIGNON[];  // the sign-on line, with the version
// Every program-wide value of the editor back to its start-up state (tests).
void session_reset();

void scrinit();
// One pass of the key loop: refresh, read one key, clear the lines, dispatch.
void keypass();
void keyloop();
// Start-up: the records of sessions that ended abnormally, offered one by
// one; 1 when one was recovered (the buffer holds its edits, the journal
// and the recovery record are on), else 0.
int rescue_offer();
void dispatch(int k);
void help();
void quitmenu();
void quitsave();
// The beep of a key that means nothing where it is pressed.
void badkey();

enum { SESSION_BEEP_HZ = 222, SESSION_BEEP_TICKS = 2 };

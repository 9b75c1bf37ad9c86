// The spill file rom-pad.TMP and the checkpoint file rom-pad.CKP.
//
// Both live in the current directory when it can be written; otherwise in a
// private per-user directory (see ckpdir). The load command registers its
// input stream with set_loadin so that fatal ends can close it.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes every data byte to a new checkpoint file and frees all blocks.
// quiet clear shows "Creating spill file, please standby..." first.
// All or nothing: 0 when the new checkpoint took over; -1 when a write of
// it failed, the spill was given up (store.spillerr names the error) and
// the old checkpoint and every segment are as they were.
int flushdat(int quiet);
void closeckp();
void closein();

// The load command's input: set_loadin(f) registers an open stream (input
// open set); closein closes it with fclose unless store.loading is set.
// set_loadin(nullptr) forgets the stream without closing it.
void set_loadin(FILE* f);
// A load command that keeps its own stream registers its closer instead:
// closein then calls fn (which must itself leave a stream being read open).
void set_inclose(void (*fn)());
// Exit and discard: closein, closeckp and delete rom-pad.CKP.
void delckp();
// The directory chosen for the two files (decided on the first spill; "."
// when the current directory is writable).
const char* ckpdir();
// True when path names rom-pad.TMP or rom-pad.CKP of the store (in the
// folder chosen, or the current one while none is): files the program
// replaces and deletes, so no save may go there.
bool spillname(const char* path);
// The choice itself: "." when the current directory is writable, else
// <tmpbase>/rompad-<uid> (tmpbase "/tmp" when unset or relative), created
// with mode 0700 and used only when it is a real directory of our own that
// nobody else can enter. When it is not, a new folder
// <tmpbase>/rompad-<uid>-XXXXXX is made for the run, and pickdir returns 1
// (the folder goes again with the checkpoint); "." when even that fails.
int pickdir(char* out, size_t size, int cwd_writable, const char* tmpbase);
// Forgets the choice; a folder made for the run is removed (it must be
// empty by then).
void dropdir();
// Full paths of the two files in that directory.
const char* tmppath();
const char* ckppath();
// Fatal end of the store: closein, closeckp, kit_exit(1).
[[noreturn]] void store_fatal();

// The spill file and the checkpoint file: rom-pad.TMP and rom-pad.CKP in
// the current directory when they are free, names of the run's own or a
// private per-user folder otherwise (ckpfile.h). The load command registers
// its input stream with set_loadin so that the spill can close it.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes every data byte to a new checkpoint file and frees all blocks.
// quiet clear shows "Creating spill file, please standby..." first.
// All or nothing: 0 when the new checkpoint took over; -1 when it could not
// be made, written or read from the old one whole: the spill was given up
// (store.spillerr says why), and the old checkpoint and every segment are
// as they were.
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
// Exit and discard: closein, and the run's checkpoint closed and deleted.
void delckp();
// The folder of the run's checkpoint; "." while it has none.
const char* ckpdir();
// True when path names the run's checkpoint, or rom-pad.TMP or rom-pad.CKP
// in the current directory or the private folder: files the program
// replaces and deletes, so no save may go there.
bool spillname(const char* path);
// The private folder: <tmpbase>/rompad-<uid> (tmpbase "/tmp" when unset or
// relative), created with mode 0700 and used only when it is a real
// directory of our own that nobody else can enter. When it is not, a new
// folder <tmpbase>/rompad-<uid>-XXXXXX is made for the run, and pickdir
// returns 1 (the folder goes again with the checkpoint); -1 and "" when
// even that fails.
int pickdir(char* out, size_t size, const char* tmpbase);
// That folder for this run, chosen when first needed ("" when none).
const char* privdir();
// The shared one itself, <tmpbase>/rompad-<uid> (made when missing and make
// is set), where the next run looks for recovery records: 0, or -1 when it
// is not there or not a folder of our own that nobody else can enter (no
// record is kept then).
int recdir(char* out, size_t size, int make);
// Forgets the choice; a folder made for the run is removed (it must be
// empty by then).
void dropdir();
// The path of the run's checkpoint; "rom-pad.CKP" while it has none.
const char* ckppath();

// The files a spill makes, owned by the run that makes them. A run holds
// its checkpoint under an exclusive lock (flock) on the open file, from the
// moment it takes the name until it deletes the file or ends; the lock is
// how other runs (and later runs, of a leftover) tell a live checkpoint from
// a stale one.
#pragma once

#include "editor/buffer/store.h"

enum { CKP_HERE = 0, CKP_PRIVATE = 1, CKP_PLACES = 2 };

// One attempt at a new checkpoint in one place.
struct spillfile {
  int place = CKP_HERE;
  int h = -1;                // the new file, locked, open for reading and writing
  char path[CKP_PATH] = "";  // its name while it is written
  char ckp[CKP_PATH] = "";   // the name it takes when complete
  int claim = -1;            // a lock taken on that name for this attempt, -1 none
  int made = 0;              // the claimed name is an empty file this attempt made
};

// Makes the spill file for a checkpoint in the place: rom-pad.TMP for
// rom-pad.CKP when both are free, names of the run's own otherwise
// (rom-pad-XXXXXX.TMP, rom-pad-XXXXXX.CKP). 0, or -1 when the place cannot
// take the files at all (a folder that cannot be written, no private
// folder), nothing left behind then.
int spill_open(int place, spillfile* f);
// Gives the attempt up: the spill file and a name it made are deleted, the
// claim released. The run's checkpoint stays as it was.
void spill_drop(spillfile* f);
// The complete spill file becomes the run's checkpoint (store.ckp) under its
// name, replacing the old one (deleted when it lay elsewhere). 0, or -1
// when the rename failed (the attempt is dropped then).
int spill_commit(spillfile* f);
// Deletes the run's checkpoint and closes it.
void ckp_delete();
// Closes the run's checkpoint and leaves the file where it is.
void ckp_close();
// Batch mode: the checkpoint goes too when a signal ends the program (a
// spill file being written always does).
void ckp_dropondeath(int on);
// The folder of a place: "." or the private folder ("" when none can be had).
const char* placedir(int place);

// The output file of a save and the safe replacement of the file it saves
// over: the old file stays whole under its name until the new one, written
// whole and flushed, is renamed onto it.
#pragma once

#include <cstdint>
#include <string>

// Whether a save keeps the file it replaces as its .BAK.
enum {
  SAVE_BAK = 0,        // the editor's rule: a backup when there is room for one
  SAVE_NOBAK = 1,      // none
  SAVE_BAK_MUST = 2,   // the editor's rule, and a backup that cannot be made fails the save
};

enum {
  OUT_TEMP = 1,   // a new file beside the old, renamed onto the name at the end
  OUT_INPLACE,    // the old file written over, its contents copied first
  OUT_DEVICE,     // a device, a pipe, an open file of the process: written as it is
};

struct outfile {
  int how = 0;
  std::string name;      // as the save was given it
  std::string target;    // the file saved, links followed
  std::string temp;      // OUT_TEMP: the new output until the rename
  std::string copy;      // OUT_INPLACE: the old contents, whole, until the save is done
  int copy_is_bak = 0;   // the copy is the .BAK, which stays
  int copy_dir = 0;      // the copy's folder was made for it (removed with it)
  std::string bak;       // OUT_TEMP: the backup to make before the rename ("" none)
  int rule = SAVE_BAK;
  int exists = 0;        // a file was there before
  int h = -1;            // the output (OUT_TEMP, OUT_INPLACE)
};

// Opens the output of a save of need bytes to name under the backup rule:
// fills f and reports what it does ("Not enough disk space to make a
// back-up copy.", where the old contents are kept) and any failure
// ("hexopen:  failed to open '%s'"). For OUT_DEVICE nothing is open yet
// (hexopen_with opens the name). 0, or -1 with no file touched.
int out_open(outfile* f, const std::string& name, int rule, int64_t need);
// Ends the save, written whole (ok) or not: flushes the output, gives it the
// old file's attributes, makes the backup and renames it onto the name; or
// removes it (in place: writes the old contents back). 0 when the new file
// is under the name, -1 otherwise (reported).
int out_done(outfile* f, int ok);

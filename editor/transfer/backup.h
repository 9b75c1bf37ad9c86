// The backup a save makes of the file it replaces.
#pragma once

#include <string>

// The backup name of a file name: everything from the first "." of its last
// part replaced by ".BAK", or ".BAK" appended; "" when the name already ends
// in a three-letter "bak" extension (no backup then).
std::string bakname(const std::string& name);
// What a save did with the file it replaces.
struct bakstate {
  std::string moved;   // the name the old file has now; "" when it was not moved
  int keep = 0;        // moved is its backup (.BAK), which stays after the save
  std::string oldbak;  // where an older backup waits for the save's end; "" none
  std::string kept;    // the old file's bytes, when it could not be moved
  int haskept = 0;
  int device = 0;      // the name is a device or a pipe: written in place
};

// Before a save over an existing file: renames it to its backup name (an
// older backup of that name set aside until the save's end); when
// the file system it is on has no more room than need (the room the new
// file takes), or the name is a backup's own, no backup is kept, and the old
// file is only set aside until the new one is complete. A device or a pipe
// is left where it is.
bakstate backup(const std::string& name, int64_t need);
// After the save: when it succeeded, a file only set aside and an older
// backup are deleted; when it failed, the output (if created) is removed,
// the old file put back under its name and the older backup under its own.
void backup_end(const bakstate& b, const std::string& name, int saved, int created);
// While the output is written: should a signal end the program (the
// terminal closed, a kill), the output (when created) is removed and the old
// file and an older backup put back, as after a failed save. Unguard before
// backup_end.
void backup_guard(const bakstate& b, const std::string& name, int created);
void backup_unguard();

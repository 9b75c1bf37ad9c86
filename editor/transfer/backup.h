// The backup a save makes of the file it replaces, and the copies of the
// old contents a save in place makes first.
#pragma once

#include <string>

// The backup name of a file name: everything from the first "." of its last
// part replaced by ".BAK", or ".BAK" appended; "" when the name already ends
// in a three-letter "bak" extension (no backup then).
std::string bakname(const std::string& name);

// Makes bak a backup of the file old without taking old's name away: a hard
// link of it (a flushed copy where the file system has no links) made under
// a unique name beside bak and renamed onto bak, so that an older backup is
// replaced only by that rename. 0, or -1 with nothing changed.
int bak_link(const std::string& old, const std::string& bak);

// A whole copy of the file of handle h, flushed to the disk, in a new file
// beside near (named as fil_mktemp names); its name in *made. 0, or the
// kit's error code with nothing left behind (FIL_EFULL: no room for it).
int bak_copy(int h, const std::string& near, std::string* made);

// The same for a copy that becomes the backup of the file old: it takes
// old's owner, mode and attributes as far as the program may.
int bak_copyto(const std::string& old, int h, const std::string& bak, std::string* made);

// While a file of the save's own making is there to be renamed (the new
// output, a link on its way to the backup), a signal that ends the program
// removes it. Two at a time; "" forgets the one of that slot.
void bak_guard(int slot, const std::string& path);

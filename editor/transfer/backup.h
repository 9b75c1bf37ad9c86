// The backup a save makes of the file it replaces.
#pragma once

#include <string>

// The backup name of a file name: everything from the first "." of its last
// part replaced by ".BAK", or ".BAK" appended; "" when the name already ends
// in a three-letter "bak" extension (no backup then).
std::string bakname(const std::string& name);
// Before a save over an existing file: renames it to its backup name, or
// deletes it when the disk has no room for the copy. need is the room the
// new file takes.
void backup(const std::string& name, int64_t need);

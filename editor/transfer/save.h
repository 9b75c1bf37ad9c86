// The save without its form, for the save command and for batch mode.
#pragma once

#include <string>

#include "editor/transfer/xfer.h"

// The writer over the buffer into a new file that replaces the old one only
// once it is whole, with a backup by the rule (SAVE_BAK, SAVE_NOBAK,
// SAVE_BAK_MUST of outfile.h). When the output is not written whole (a failed or short write,
// an address too large, a piece of the checkpoint file that cannot be read,
// a create failure) the old file and its backup stay as they were. writing
// (may be null) is called with 1 once the output is open and with 0 when it
// is closed. 0 when written whole, -1 otherwise.
int save_file(const xfer_opts& o, const std::string& name, void (*writing)(int on), int rule = 0);

// The walk over the segment list: every segment, in pieces of the output
// type's size, through hexflush (after hexopen). 0, or -1 (stopped there)
// after an address too large for the format, a failed write, or a seek or
// read of the checkpoint file that failed.
int tran2hex();

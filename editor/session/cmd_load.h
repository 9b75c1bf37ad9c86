// The load command (F5, and the file named on the command line).
#pragma once

#include "editor/transfer/xfer.h"

// Asks the discard question (while editing), runs the load form, opens the
// input and reads it into the buffer. 0 after a load (also an aborted or
// partly failed one); -1 when nothing was loaded.
int load_cmd();
// The discard question's Yes: the undo journal keeps the buffer (and the
// checkpoint behind it) as a step; without the journal both go. The file
// name is forgotten.
void discardbuf();
// The reader with the load's settings, merging when the editor is running.
int tran2bin(const xfer_opts& o);

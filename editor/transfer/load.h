// The load command (F5, and the file named on the command line).
#pragma once

// Asks the discard question (while editing), runs the load form, opens the
// input and reads it into the buffer. 0 after a load (also an aborted or
// partly failed one); -1 when nothing was loaded.
int load_cmd();
// The reader with the form values, merging when the editor is running.
int tran2bin();

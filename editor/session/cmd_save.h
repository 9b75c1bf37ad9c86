// The save command (the exit dialog's Save).
#pragma once

// Runs the save form, backs up an existing file to .BAK and writes the
// buffer, or the chosen range of it. 0 when the output was written to the
// end; -1 otherwise (form quit, no file name, create failure, address too
// large for the format).
int save_cmd();

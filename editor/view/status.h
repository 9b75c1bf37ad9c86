// What the load and save commands show on the prompt line while they work.
#pragma once

struct statustext {
  int row = 0, col = 0;   // the editor's cursor row and column before
};

// Writes text on row 23 from column 0 in light red on white, makes its
// length the prompt line's (so the next clear_msgs blanks it) and puts the
// editor's cursor, and the hardware cursor, behind it.
statustext status_show(const char* text);
// The editor's cursor back where it was.
void status_done(const statustext& s);


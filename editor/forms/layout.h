// Helpers the form engine's files share.
#pragma once

struct WINDOW;

// Finds button k of a group's prompt: its column in the prompt and length.
// Returns 0 when the prompt has fewer names.
int btnfind(const char* caption, int k, int* pos, int* len);

// Creates, clears and shows a white-on-blue window with a double border, its
// interior's top left at (row, col); reports a failure with the "Oops!"
// messages naming the routine and returns null (nothing left allocated).
WINDOW* openwin(int rows, int cols, int row, int col, int border_attr, const char* routine);

// Helpers the form engine's files share.
#pragma once

// Finds button k of a group's prompt: its column in the prompt and length.
// Returns 0 when the prompt has fewer names.
int btnfind(const char* caption, int k, int* pos, int* len);

// What the editing commands share: their state, the radix wording of their
// forms and the redraws after a change.
#pragma once

#include <cstdint>

#include "editor/session/commands.h"

// "hex" or "decimal", as the prompts name the radix.
const char* radixname();
// The radix hint shown before the delete, fill, insert, load and save forms.
void radixmsg();
// A caption with its "%s" filled by the radix name (radixname()), into buf.
[[gnu::format(printf, 3, 4)]] const char* radixcap(char* buf, int size, const char* fmt, ...);
// Redraws the page from addr on after an insertion or deletion there, and
// marks the buffer modified.
void changedat(int32_t addr);
// Redraws the bytes from lo up to (not including) hi where they are on the page.
void drawspan(int64_t lo, int64_t hi);
// The field buffers of the command forms.
enum { CMD_FIELD = 80 };

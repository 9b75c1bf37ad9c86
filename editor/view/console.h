// Plain console output at the hardware cursor, as DOS prints to the screen:
// the text runs on from the cursor, wraps at the right edge and scrolls the
// whole screen up at the bottom. The reader's reports go here.
#pragma once

void con_puts(const char* text);

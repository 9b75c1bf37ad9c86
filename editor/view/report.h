// The editor's message line (row 21), prompt line (row 23) and the screen
// flags that the store and the commands share with the screen.
// Library target: editor_view (winkit and editor_buffer below it); the
// store itself reports through the sink of editor/buffer/sink.h, which the
// editor points here (viewsink.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "editor/buffer/sink.h"

// The message line: level 1 information, 4 error (with a tone and a pause).
// The editor's sink sends message() here.
void msgline(int level, const char* text);
void prompt(const char* text);
void clear_msgs();
void anykey();

// After a load the next clear_msgs blanks both lines over their full width.
void msgs_blank_next();

// Screen-line helpers shared by the editing screen and the forms.
void cursor(int on);             // 0 hides (recording the shape), 1 shows
void pfkeys(const char* text);   // the function-key line, row 24
void puttext(const char* text);  // at (cur_row, cur_col), attribute 7; moves cur_col on
void curback();                  // hardware cursor back to (cur_row, cur_col)

// The editing screen's function-key line.
extern const char* const ED_PFKEYS;

// Editor state shared by the screen, the key loop, the commands and the store.
struct edstate {
  int32_t cursor_addr = 0;  // byte under the editing cursor
  int32_t top_addr = 0;     // address at the top left of the data area
  int side = 0;             // 0 hex side, 1 ASCII side
  int nibble = 0;           // next hex digit: 0 high, 1 low
  int editing = 0;          // the key loop runs
  int colour = 0;           // a colour display was found at start-up
  int cga_only = 0;         // the only adapter is a plain colour graphics one
  int status_redraw = 1;    // the status line must be written in full
  int cur_row = 0;          // where the hardware cursor belongs
  int cur_col = 0;
  int16_t decimal = 0;      // radix of addresses and numbers: nonzero decimal (F2)
  std::string filename;     // the document: the file last loaded or named, "" none
};
extern edstate ed;
// Back to the start-up values (tests); also resets the message and prompt
// lines and points the engine's sink at the editor (view_sink).
void edstate_reset();
// The engine reports to the editor: messages on the message line, bad
// records on the console with a tone, a waiting key stops a load.
void view_sink();

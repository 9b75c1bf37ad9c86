// The editor's message line (row 21), prompt line (row 23) and the screen
// flags that the store and the commands share with the screen.
// Library target: editor_report (winkit only), so the store can report
// without depending on the rest of the session.
#pragma once

#include <cstdint>

enum { MSG_INFO = 1, MSG_ERROR = 4 };

void message(int level, const char* text);  // level 1 information, 4 error
void prompt(const char* text);
void clear_msgs();
void anykey();

struct report_state {
  int msg_len = 80;        // length of the text on the message line
  int msg_age = 0;         // keys read since it was written
  int prompt_len = 80;     // length of the text on the prompt line
  int cur_row = 0;         // where the editing cursor belongs
  int cur_col = 0;
  int colour = 0;          // a colour display was found at start-up
  int status_redraw = 1;   // the status line must be written in full
};
extern report_state rep;
void report_reset();

// Message line (row 21), prompt line (row 23), function-key line (row 24),
// the hardware cursor helpers and the shared editor state.
#include "editor/view/report.h"

#include <cstdio>
#include <cstring>

#include "winkit/winkit.h"

edstate ed;

const char* const ED_PFKEYS =
    "F1helpF2toggle radixF3set addrF4searchF5loadF6fillF7insertF8deleteF9chksumF0quit";

namespace {

enum { MSG_ROW = 21, PROMPT_ROW = 23, PFKEY_ROW = 24, MSG_HOLD_TICKS = 36, MSG_REPEAT_MS = 5000 };

// Lengths of the texts on the message and prompt lines, the message's age
// (key-loop clears survived) and the cursor shape recorded when it was hidden.
struct msgstate {
  // Starting at the full 80 columns makes the first message or prompt wipe whatever stood beside
  // it.
  int16_t msg_len = 80;
  int16_t msg_age = 0;
  int16_t prompt_len = 80;
  int16_t shape_start = 6;
  int16_t shape_end = 7;
};
msgstate ms;

// Null counts as empty, and the cut to SCR_COLS keeps the lengths stored in ms within one row.
int textlen(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  return n > SCR_COLS ? SCR_COLS : (int)n;
}

void putrun(int row, int col, const char* text, int n, int fg, int bg) {
  if (n <= 0) return;
  if (col + n > SCR_COLS) n = SCR_COLS - col;
  if (n <= 0) return;
  scr_putsat(row, col, row, col + n - 1, text, fg, bg, 0);
}

void blank(int row, int col, int n) {
  if (n <= 0 || col >= SCR_COLS) return;
  if (col + n > SCR_COLS) n = SCR_COLS - col;
  scr_putsat(row, col, row, col + n - 1, " ", 7, 0, 0);
}

// An error that repeats the last one within a few seconds (a key refused,
// then the keys typed after it) beeps but is not held again, so type-ahead
// is not held up for seconds a key.
bool repeated(const char* text) {
  static char last[SCR_COLS + 1] = "";
  static int64_t at = 0;
  const int64_t now = kit_now_ms();
  const bool same = std::strncmp(last, text ? text : "", SCR_COLS) == 0 && now - at < MSG_REPEAT_MS;
  std::snprintf(last, sizeof last, "%s", text ? text : "");
  at = now;
  return same;
}

}  // namespace

void curback() { scr_setcur(ed.cur_row, ed.cur_col); }

void msgline(int level, const char* text) {
  int fg;
  if (ed.colour)
    fg = level | 8;
  else
    fg = level == MSG_ERROR ? 9 : 15;
  if (level == MSG_ERROR) snd_tone(523, 2);
  int n = textlen(text);
  putrun(MSG_ROW, 0, text, n, fg, 0);
  if (ms.msg_len > n) blank(MSG_ROW, n, ms.msg_len - n);
  ms.msg_len = (int16_t)n;
  ms.msg_age = 0;
  // A fatal end follows its error message; the shell gets to see it too.
  kit_lastwords(level == MSG_ERROR ? text : nullptr);
  if (level == MSG_ERROR && !repeated(text)) snd_delay(MSG_HOLD_TICKS);
  curback();
}

void prompt(const char* text) {
  int n = textlen(text);
  putrun(PROMPT_ROW, 0, text, n, 7, 0);
  if (ms.prompt_len > n) blank(PROMPT_ROW, n, ms.prompt_len - n);
  ms.prompt_len = (int16_t)n;
  curback();
}

// The prompt goes at once, but a message outlives two calls: its age runs 0, 1, 2 and the third
// call blanks it.
void clear_msgs() {
  if (ms.prompt_len == 0 && ms.msg_len == 0) return;
  if (ms.prompt_len > 0) {
    blank(PROMPT_ROW, 0, ms.prompt_len);
    ms.prompt_len = 0;
  }
  if (ms.msg_len > 0) {
    if (ms.msg_age >= 2) {
      kit_lastwords(nullptr);
      blank(MSG_ROW, 0, ms.msg_len);
      ms.msg_len = 0;
      ms.msg_age = 0;
    } else {
      ms.msg_age++;
    }
  }
  curback();
}

void anykey() {
  static const char TEXT[] = "[Press ANY key to continue]";
  int row = 0, col = 0;
  scr_getcur(&row, &col);
  clear_msgs();
  // Takes back the ageing done by the clear just above, so the whole wait costs a surviving
  // message one step, not two.
  if (ms.msg_age > 0) ms.msg_age--;
  int n = (int)sizeof TEXT - 1;
  putrun(PROMPT_ROW, 0, TEXT, n, ed.colour ? 1 : 0, 7);
  ms.prompt_len = (int16_t)n;
  scr_setcur(PROMPT_ROW, n);
  int code = 0;
  kbd_read(&code);
  clear_msgs();
  scr_setcur(row, col);
}

// Age 2 lets the very next clear_msgs blank the message, and the lengths of 80 cover text that
// msgline and prompt did not write.
void msgs_blank_next() {
  ms.msg_len = 80;
  ms.prompt_len = 80;
  ms.msg_age = 2;
}

// Showing restores the shape recorded by the last hide, or 6 to 7 if nothing was hidden yet.
void cursor(int on) {
  if (!on) {
    int row = 0, col = 0, start = 0, end = 0;
    scr_getshape(&row, &col, &start, &end);
    ms.shape_start = (int16_t)start;
    ms.shape_end = (int16_t)end;
    scr_setshape(1, start, end);
  } else {
    scr_setshape(0, ms.shape_start, ms.shape_end);
  }
}

void pfkeys(const char* text) {
  char line[SCR_COLS + 1];
  int n = textlen(text);
  std::memset(line, ' ', SCR_COLS);
  if (n > 0) std::memcpy(line, text, (size_t)n);
  line[SCR_COLS] = 0;
  // Nonzero on a colour display: foreground 1 there, 0 otherwise, both on background 7.
  int mono = ed.colour ? 1 : 0;
  scr_putsat(PFKEY_ROW, 0, PFKEY_ROW, SCR_COLS - 1, line, mono, 7, 0);
  // Key names stand out: every digit, and every F followed by a digit.
  for (int c = 0; c < SCR_COLS; c++) {
    char ch = line[c];
    bool digit = ch >= '0' && ch <= '9';
    // The column test comes first so that an F in the last column does not look past the row.
    bool fkey = ch == 'F' && c + 1 < SCR_COLS && line[c + 1] >= '0' && line[c + 1] <= '9';
    if (digit || fkey) scr_putsat(PFKEY_ROW, c, PFKEY_ROW, c, &line[c], 15, 0, 0);
  }
}

// Text is cut at the right edge; once cur_col reaches SCR_COLS further calls write nothing. The
// hardware cursor stays put until curback.
void puttext(const char* text) {
  int n = text ? (int)std::strlen(text) : 0;
  if (ed.cur_col + n > SCR_COLS) n = SCR_COLS - ed.cur_col;
  putrun(ed.cur_row, ed.cur_col, text, n, 7, 0);
  if (n > 0) ed.cur_col = (ed.cur_col + n);
}

void edstate_reset() {
  ed = edstate{};
  ms = msgstate{};
  view_sink();
}

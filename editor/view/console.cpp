/*
 * Gathers printable characters into a run and writes it in one call, flushing at line ends,
 * carriage returns and the right edge. Row and column are tracked locally; the hardware cursor
 * moves once, at the end.
 */
#include "editor/view/console.h"

#include "winkit/winkit.h"

namespace {
constexpr int CON_FG = 7;   // light grey on black
constexpr int CON_BG = 0;

void newline(int* row, int* col) {
  *col = 0;
  if (*row < SCR_ROWS - 1) {
    ++*row;
    return;
  }
  scr_scroll(1, CON_FG | (CON_BG << 4), 0, 0, SCR_ROWS - 1, SCR_COLS - 1, 0);
}
}  // namespace

void con_puts(const char* text) {
  int row = 0, col = 0;
  scr_getcur(&row, &col);
  char run[SCR_COLS + 1];
  int n = 0;
  auto flush = [&]() {
    if (n == 0) return;
    run[n] = 0;
    scr_putsat(row, col, row, col + n - 1, run, CON_FG, CON_BG, 0);
    col += n;
    n = 0;
  };
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (c == '\n') {
      flush();
      newline(&row, &col);
      continue;
    }
    if (c == '\r') {
      flush();
      col = 0;
      continue;
    }
    if (c == '\t') c = ' ';
    run[n++] = c;
    // Wrapping as soon as the line is full keeps run within its SCR_COLS characters plus
    // terminator.
    if (col + n >= SCR_COLS) {
      flush();
      newline(&row, &col);
    }
  }
  flush();
  if (col >= SCR_COLS) newline(&row, &col);
  scr_setcur(row, col);
}

// The terminal screen: a glass terminal on the 25 x 80 text screen, with the
// optional copy of every byte to the parallel printer.
#include <cstdarg>
#include <cstring>

#include "pc/pc.h"
#include "terminal/kq.h"
#include "winkit/winkit.h"

namespace {

enum { TERM_ATTR = 7, TERM_LASTROW = 24, TERM_LASTCOL = 79 };
enum { LPT_WAIT = 100 };   // hundredths: how long lpt_putc waits for a busy printer

bool showing() { return kq.screen_on && !kq_noscreen; }

void putrun(int row, int col, const uint8_t* run, int n) {
  if (n <= 0 || !showing()) return;
  char text[SCR_COLS + 1];
  if (n > SCR_COLS) n = SCR_COLS;
  // The kit takes NUL-terminated text; a NUL cell looks blank anyway.
  for (int i = 0; i < n; i++) text[i] = run[i] ? (char)run[i] : ' ';
  text[n] = 0;
  if (kq.use_bios_video)
    scr_putsat_bios(row, col, row, col + n - 1, text, TERM_ATTR, 0, 0);
  else
    scr_putsat(row, col, row, col + n - 1, text, TERM_ATTR, 0, 0);
}

void scrollup(int lines) {
  if (!showing()) return;
  if (kq.use_bios_video)
    scr_scroll_bios(lines, TERM_ATTR, 0, 0, TERM_LASTROW, TERM_LASTCOL, 0);
  else
    scr_scroll(lines, TERM_ATTR, 0, 0, TERM_LASTROW, TERM_LASTCOL, 0);
}

void newline(int* row) {
  if (*row >= TERM_LASTROW)
    scrollup(1);
  else
    (*row)++;
}

}  // namespace

void termout(const uint8_t* bytes, int n) {
  if (kq.early) {
    // Before the port is open the shell still owns the terminal: standard
    // error, with a CR ending the line there.
    for (int i = 0; i < n; i++) {
      fputc(bytes[i], stderr);
      if (bytes[i] == 13) fputc(10, stderr);
    }
    fflush(stderr);
    return;
  }
  int row = 0, col = 0;
  if (showing()) scr_getcur(&row, &col);
  int start = 0;   // first byte of the run not yet written
  bool cut = false;
  for (int i = 0; i < n && !cut; i++) {
    uint8_t c = bytes[i];
    if (kq.printer_echo) lpt_putc(c);
    if (c == 13 || c == 10 || c == 8 || c == 7) {
      putrun(row, col, bytes + start, i - start);
      col += i - start;
      start = i + 1;
      if (c == 13) {
        col = 0;
        newline(&row);
        if (kq.quit_on_error && kq.bell_count != 0) {
          kq.bell_count++;
          cut = true;
        }
      } else if (c == 8) {
        if (col > 0) col--;
      } else if (c == 7) {
        if (showing()) snd_tone(1200, 3);
        kq.bell_count++;
      }
    } else if (c == 12) {
      scrollup(SCR_ROWS);
      row = col = 0;
      start = i + 1;
    } else if (col + (i - start) >= TERM_LASTCOL) {
      putrun(row, col, bytes + start, i - start + 1);
      col = 0;
      newline(&row);
      start = i + 1;
    }
  }
  if (!cut && start < n) {
    putrun(row, col, bytes + start, n - start);
    col += n - start;
  }
  if (showing()) scr_setcur(row, col);
}

void termprintf(const char* format, ...) {
  char text[KQ_MSGBUF];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) return;
  if (n > KQ_MSGBUF - 1) n = KQ_MSGBUF - 1;   // cut, never past the buffer
  termout((const uint8_t*)text, n);
}

// One byte to the printer: data, wait for not-busy, strobe. A printer that
// stays busy for LPT_WAIT hundredths loses the byte and the echo is switched
// off, so that KQ does not hang on it.
void lpt_putc(uint8_t byte) {
  uint16_t base = kq.printer_port;
  if (base == 0) return;
  outb(base, byte);
  int32_t t0 = timeofday();
  while (!(inb(base + 1) & 0x80)) {
    if (tod_since(t0) > LPT_WAIT) {
      kq.printer_echo = false;
      return;
    }
    pc_sleep_ms(1);
  }
  outb(base + 2, 0x0D);
  outb(base + 2, 0x0C);
}

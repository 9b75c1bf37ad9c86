// The terminal presenter: shows the cell screen through ncurses, reads the
// keys itself (raw bytes through the key decoder) and gives the terminal
// back on every way out, signals and crashes included.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/signals.h"
#include "winkit/cp437.h"
#include "winkit/keydecode.h"
#include "winkit/present.h"

// The screen's size, and the least a terminal must have: 24 rows show it
// with one row folded away (kit_fold). Keys typed while a smaller terminal
// shows its notice are held, up to PR_HELD_MAX, until it is large enough.
enum {
  PR_ROWS = 25, PR_COLS = 80, PR_MIN_ROWS = PR_ROWS - 1, PR_MIN_COLS = PR_COLS,
  PR_FLUSH_MS = 30, PR_HELD_MAX = 4096
};

struct prstate {
  int started = 0;
  int suspended = 0;
  SCREEN* scr = nullptr;
  uint8_t shown[PR_ROWS][PR_COLS][2];  // character and attribute on the terminal
  int valid = 0;            // shown matches the terminal
  int small = 0;            // the terminal is too small: the notice is up
  int fold = -1;            // the screen row not shown (a 24-row terminal), -1 none
  std::vector<int> held;    // keys typed while the notice was up
  int utf8 = 1;
  int colour = 0;
  int colours16 = 0;
  short pair_of[256];       // curses colour pair of a curses fg*16+bg, -1 none yet
  int next_pair = 1;
  keydecoder kd;
  struct termios saved;
  int have_saved = 0;
  char restore[256];        // what puts the terminal back, for signal handlers
  size_t restore_len = 0;
  int64_t last_flush = 0;
  int keepscreen = 0;       // write the screen's text out when giving the terminal back
};
static prstate ps;
static volatile sig_atomic_t pr_winch = 0;

// PC colour number (0..7) to curses colour.
static const short PR_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

static void add_restore(const char* cap) {
  const char* s = tigetstr(cap);
  if (!s || s == (char*)-1) return;
  size_t n = strlen(s);
  if (ps.restore_len + n >= sizeof ps.restore) return;
  memcpy(ps.restore + ps.restore_len, s, n);
  ps.restore_len += n;
}

// Signal-safe: writes the prepared sequences and the saved terminal modes.
static void restore_raw() {
  if (ps.restore_len) {
    ssize_t r = write(STDOUT_FILENO, ps.restore, ps.restore_len);
    (void)r;
  }
  if (ps.have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &ps.saved);
}

static wchar_t plain_char(uint8_t ch);

// The screen's text for the normal screen: rows up to the last one that is
// not blank, each without its trailing blanks. Signal-safe: no allocation,
// one write.
static void write_screen_text() {
  static char out[PR_ROWS * (PR_COLS * 3 + 1)];
  const uint8_t* cells = kit_cells();
  size_t n = 0, keep = 0;
  for (int r = 0; r < PR_ROWS; r++) {
    const uint8_t* row = cells + 2 * r * PR_COLS;
    int end = PR_COLS;
    while (end > 0 && (row[2 * (end - 1)] == 0x20 || row[2 * (end - 1)] == 0x00 ||
                       row[2 * (end - 1)] == 0xFF))
      end--;
    for (int c = 0; c < end; c++) {
      uint32_t u = ps.utf8 ? cp437_unicode(row[2 * c]) : (uint32_t)plain_char(row[2 * c]);
      if (row[2 * c] == 0x00 || row[2 * c] == 0xFF) u = ' ';
      if (u < 0x80) {
        out[n++] = (char)u;
      } else if (u < 0x800) {
        out[n++] = (char)(0xC0 | u >> 6);
        out[n++] = (char)(0x80 | (u & 0x3F));
      } else {
        out[n++] = (char)(0xE0 | u >> 12);
        out[n++] = (char)(0x80 | (u >> 6 & 0x3F));
        out[n++] = (char)(0x80 | (u & 0x3F));
      }
    }
    out[n++] = '\n';
    if (end > 0) keep = n;
  }
  for (size_t done = 0; done < keep;) {
    ssize_t w = write(STDOUT_FILENO, out + done, keep - done);
    if (w <= 0) break;
    done += (size_t)w;
  }
}

// The terminal went away while a program that ends itself when asked
// (kit_atstop) ran: it is not read again.
static int term_gone;

// The terminal back when a fatal signal ends the program: the last of the
// restorers (host/signals.h), after the files and lines.
static void on_fatal() {
  if (ps.started && !ps.suspended) {
    restore_raw();
    if (ps.keepscreen) write_screen_text();
  }
}

static void on_winch(int) { pr_winch = 1; }

static void at_exit() { pr_stop(); }

static void catch_signals() {
  sig_atrestore(on_fatal, 1);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_winch;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
}

void kit_atrestore(void (*fn)()) {
  catch_signals();
  sig_atrestore(fn);
}

void kit_atstop(void (*fn)(int)) {
  catch_signals();
  sig_atstop(fn);
}

// The terminal's own key sequences, from its terminfo entry.
static std::vector<keyseq> terminal_keys() {
  size_t n = 0;
  const kd_cap* caps = kd_caps(&n);
  std::vector<keyseq> out;
  for (size_t i = 0; i < n; i++) {
    const char* s = tigetstr(caps[i].cap);
    if (s && s != (char*)-1 && s[0] == '\x1b' && s[1]) out.push_back({s, caps[i].code});
  }
  return out;
}

// NO_COLOR set (to anything) asks for a terminal's monochrome attributes.
static int no_colour() { return getenv("NO_COLOR") != nullptr; }

int pr_colour_probe() {
  if (ps.started) return ps.colour;
  if (no_colour()) return 0;
  TERMINAL* old = cur_term;
  int err = 0;
  int colours = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    colours = tigetnum("colors") >= 8;
    del_curterm(cur_term);
  }
  set_curterm(old);
  return colours;
}

// Whether the terminal can place the cursor (its terminfo entry has cup):
// 1 yes, 0 no (TERM=dumb, a printing terminal), -1 an unknown terminal.
static int cursor_addressing() {
  TERMINAL* old = cur_term;
  int err = 0;
  int can = -1;
  if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    const char* cup = tigetstr("cup");
    can = cup && cup != (char*)-1 && *cup ? 1 : 0;
    del_curterm(cur_term);
  }
  set_curterm(old);
  return can;
}

void pr_needterm() {
  if (!isatty(STDOUT_FILENO)) return;
  const char* t = getenv("TERM");
  int can = cursor_addressing();
  if (can == 1) return;
  if (can == 0)
    fprintf(stderr, "Cannot use the terminal (TERM=%s): it has no cursor addressing.\n", t ? t : "");
  else
    fprintf(stderr, "Cannot use the terminal (TERM=%s).\n", t ? t : "");
  exit(1);
}

void pr_start() {
  if (!kit_is_terminal()) return;
  if (ps.started) {
    if (!ps.suspended) return;
    // Back from kit_suspend: take the terminal again and draw it all.
    reset_prog_mode();
    ps.suspended = 0;
    ps.valid = 0;
    ps.small = 0;
    clearok(curscr, TRUE);
    return;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    fprintf(stderr, "This program needs a terminal.\n");
    exit(1);
  }
  pr_needterm();
  setlocale(LC_CTYPE, "");
  ps.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  ps.have_saved = tcgetattr(STDIN_FILENO, &ps.saved) == 0;
  ps.scr = newterm(nullptr, stdout, stdin);
  if (!ps.scr) {
    const char* t = getenv("TERM");
    fprintf(stderr, "Cannot use the terminal (TERM=%s).\n", t ? t : "");
    exit(1);
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  typeahead(-1);
  ps.colour = has_colors() && !no_colour() ? 1 : 0;
  if (ps.colour) {
    start_color();
    ps.colours16 = COLORS >= 16;
  }
  for (auto& p : ps.pair_of) p = -1;
  ps.next_pair = 1;
  kit_set_display(ps.colour);
  kd_init(&ps.kd, terminal_keys(), ps.utf8);
  ps.restore_len = 0;
  add_restore("sgr0");
  add_restore("cnorm");
  add_restore("rmcup");
  catch_signals();
  static int registered = 0;
  if (!registered) atexit(at_exit);
  registered = 1;
  ps.started = 1;
  ps.valid = 0;
}

void pr_stop() {
  if (!kit_is_terminal() || !ps.started || ps.suspended) return;
  endwin();
  if (ps.have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &ps.saved);
  fflush(stdout);
  if (ps.keepscreen) write_screen_text();
  ps.suspended = 1;
}

void pr_keepscreen(int on) { ps.keepscreen = on ? 1 : 0; }

static short pair_for(int fg, int bg) {
  int key = fg * 16 + bg;
  if (ps.pair_of[key] >= 0) return ps.pair_of[key];
  if (ps.next_pair >= COLOR_PAIRS) return 0;
  short p = (short)ps.next_pair++;
  init_pair(p, (short)fg, (short)bg);
  ps.pair_of[key] = p;
  return p;
}

// Curses attributes and colour pair of a PC attribute byte.
static void attrs_of(uint8_t a, attr_t* at, short* pair) {
  int fg = a & 0x0F, bg = (a >> 4) & 0x0F;
  *at = A_NORMAL;
  *pair = 0;
  if (!ps.colour) {
    // Monochrome: light backgrounds are reverse video, bright is bold.
    if ((bg & 7) == 7) *at |= A_REVERSE;
    if (fg & 8) *at |= A_BOLD;
    if ((fg & 7) == 1 && (bg & 7) == 0) *at |= A_UNDERLINE;
    if (bg & 8) *at |= A_BLINK;
    return;
  }
  int cf = PR_COLOUR[fg & 7], cb = PR_COLOUR[bg & 7];
  if (ps.colours16) {
    // Sixteen colours: bright foregrounds and, for bit 7, bright backgrounds.
    if (fg & 8) cf += 8;
    if (bg & 8) cb += 8;
  } else {
    if (fg & 8) *at |= A_BOLD;
    if (bg & 8) *at |= A_BLINK;
  }
  *pair = pair_for(cf, cb);
}

// A character for a terminal that cannot show Unicode.
static wchar_t plain_char(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  switch (ch) {
    case 0xB3: case 0xBA: return '|';
    case 0xC4: return '-';
    case 0xCD: return '=';
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
      return '#';
    case 0x00: case 0xFF: return ' ';
    default: return (ch >= 0xB3 && ch <= 0xDA) ? '+' : '?';
  }
}

static void draw_cell(int r, int c, uint8_t ch, uint8_t attr) {
  wchar_t wc[2] = {ps.utf8 ? (wchar_t)cp437_unicode(ch) : plain_char(ch), 0};
  attr_t at;
  short pair;
  attrs_of(attr, &at, &pair);
  cchar_t cc;
  setcchar(&cc, wc, at, pair, nullptr);
  mvadd_wch(r, c, &cc);
}

static void take_resize() {
  if (!pr_winch) return;
  pr_winch = 0;
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  ps.valid = 0;
  ps.small = 0;
  clearok(curscr, TRUE);
}

static int too_small() { return LINES < PR_MIN_ROWS || COLS < PR_MIN_COLS; }

static void show_small() {
  if (ps.small) return;
  ps.small = 1;
  ps.valid = 0;
  erase();
  char line[120];
  snprintf(line, sizeof line, "This program needs a terminal of at least %d x %d;", PR_MIN_COLS,
           PR_MIN_ROWS);
  mvaddnstr(0, 0, line, COLS);
  snprintf(line, sizeof line, "this one is %d x %d. Please make it larger.", COLS, LINES);
  mvaddnstr(1, 0, line, COLS);
  curs_set(0);
  refresh();
}

void pr_flush() {
  if (!kit_is_terminal() || !ps.started || ps.suspended) return;
  take_resize();
  ps.last_flush = kit_now_ms();
  if (too_small()) {
    show_small();
    return;
  }
  ps.small = 0;
  // A terminal of 24 rows leaves out one screen row; the rows below it
  // move up one. When the row changes, every row moves: draw them all.
  int fold = LINES < PR_ROWS ? kit_fold_row() : -1;
  if (fold != ps.fold) ps.valid = 0;
  ps.fold = fold;
  if (!ps.valid) erase();
  const uint8_t* cells = kit_cells();
  for (int r = 0; r < PR_ROWS; r++) {
    if (r == fold) continue;
    int tr = fold >= 0 && r > fold ? r - 1 : r;
    for (int c = 0; c < PR_COLS; c++) {
      const uint8_t* cell = cells + 2 * (r * PR_COLS + c);
      uint8_t* old = ps.shown[r][c];
      if (ps.valid && old[0] == cell[0] && old[1] == cell[1]) continue;
      draw_cell(tr, c, cell[0], cell[1]);
      old[0] = cell[0];
      old[1] = cell[1];
    }
  }
  ps.valid = 1;
  int row, col, hidden, start, end;
  kit_cursor(&row, &col, &hidden, &start, &end);
  if (fold >= 0 && row > fold) row--;
  if (row >= LINES) row = LINES - 1;
  if (hidden) {
    curs_set(0);
  } else {
    // A cursor over most of the cell shows as a block.
    curs_set(end - start >= 3 ? 2 : 1);
  }
  move(row, col);
  refresh();
}

int pr_poll(int64_t wait_ms, int also_fd) {
  if (!kit_is_terminal()) return 0;
  pr_start();
  int got = 0;
  int64_t start = kit_now_ms();
  for (;;) {
    if (pr_winch) pr_flush();
    if (!ps.held.empty() && !too_small()) {
      for (int c : ps.held) kit_push_key(c);
      got += (int)ps.held.size();
      ps.held.clear();
      return got;
    }
    int64_t now = kit_now_ms();
    int64_t t = wait_ms < 0 ? -1 : wait_ms - (now - start);
    if (wait_ms >= 0 && t < 0) t = 0;
    int64_t dl = kd_deadline(&ps.kd, now);
    if (dl >= 0 && (t < 0 || dl < t)) t = dl;
    // A terminal that has gone is not read again: the program is ending
    // itself. A wait that only a key could end ends the program.
    if (term_gone && wait_ms < 0) kit_exit(1);
    struct pollfd pfd[2] = {{term_gone ? -1 : STDIN_FILENO, POLLIN, 0}, {also_fd, POLLIN, 0}};
    int r = poll(pfd, also_fd >= 0 ? 2 : 1, (int)(t > 100000 ? 100000 : t));
    // A wait broken off by a request to end returns, so the program ends
    // itself now (kit_atstop) rather than when the wait is over.
    if (r < 0 && errno == EINTR && sig_stopasked()) return got;
    bool also = also_fd >= 0 && r > 0 && (pfd[1].revents & POLLIN);
    if (also && !(pfd[0].revents & POLLIN)) r = 0;
    std::vector<int> codes;
    if (r > 0) {
      char buf[256];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        // The terminal has gone: end as a hang-up would. A program that ends
        // itself when asked (kit_atstop) is asked, as the hang-up's signal
        // would; it may not have come yet, or may have come first.
        if (!sig_askstop(SIGHUP)) kit_exit(1);
        term_gone = 1;
        return got;
      }
      if (n > 0) kd_feed(&ps.kd, buf, (size_t)n, kit_now_ms(), &codes);
    } else {
      kd_idle(&ps.kd, kit_now_ms(), &codes);
    }
    // While the notice is up the program gets no keys: they wait until the
    // terminal is large enough again (pr_flush has drawn the screen by then).
    if (!codes.empty() && (too_small() || !ps.held.empty())) {
      for (int c : codes)
        if (ps.held.size() < PR_HELD_MAX) ps.held.push_back(c);
      codes.clear();
    }
    for (int c : codes) kit_push_key(c);
    got += (int)codes.size();
    if (got || also) return got;
    if (wait_ms >= 0 && kit_now_ms() - start >= wait_ms) return 0;
  }
}

void pr_beep() {
  if (!kit_is_terminal()) return;
  if (ps.started && !ps.suspended) {
    beep();
  } else if (isatty(STDERR_FILENO)) {
    ssize_t r = write(STDERR_FILENO, "\a", 1);
    (void)r;
  }
}

// Shows the screen if nothing has been shown for a while (programs that poll
// the keyboard without waiting).
void pr_flush_now_and_then() {
  if (!kit_is_terminal() || !ps.started || ps.suspended) return;
  if (kit_now_ms() - ps.last_flush >= PR_FLUSH_MS) pr_flush();
}

// The keyboard: key codes with KQ's own keys, and the line input of prompts.
#include <cstdio>
#include <cstring>

#include "pc/pc.h"
#include "terminal/kq.h"
#include "terminal/portstat.h"
#include "winkit/winkit.h"

namespace {

enum {
  KQ_KEY_BREAK = 256,
  KQ_KEY_PAUSE = 19,           // Ctrl-S
  KQ_KEY_ECHO = 16,            // Ctrl-P
  KQ_KEY_PRTSC = 256 + 0x72,   // Ctrl-PrtSc
  KQ_KEY_STATUS = 256 + 0x5D,  // Shift-F10
  KQ_KEY_CODE = 256 + 0x5C,    // Shift-F9
};

void show(const char* text) { termout((const uint8_t*)text, (int)strlen(text)); }

int takekey() {
  int code = 0;
  int ascii = kbd_read(&code);
  return ascii ? code : 256 + code;
}

}  // namespace

volatile sig_atomic_t kq_stop = 0;

void kq_onstop(int sig) { kq_stop = sig; }

namespace {

// Asked to end by a signal or by a terminal that went away: in good order,
// a download's file written, status 128 + the signal.
void stopcheck() {
  if (kq_stop) terminate(128 + kq_stop);
}

// Waits until a key is ready, however long, but not past a request to end:
// the kit's wait returns when one comes, and KQ then ends as at any round.
enum { KQ_KEYWAIT_MS = 250 };
void keywait() {
  for (;;) {
    stopcheck();
    if (kbd_ready(nullptr, nullptr)) return;
    kit_wait_key(KQ_KEYWAIT_MS);
  }
}

// Shift-F9 writes its text to standard output. While KQ's screen holds the
// terminal, standard output is that screen: the text goes onto it at the
// cursor, as DOS's console output would, so the next redraw keeps it. It is
// console output, not KQ's own: no printer echo, and -s does not hide it.
void showcode(int code) {
  if (kq_noscreen) {
    printf("code=%d ", code);
    fflush(stdout);
    return;
  }
  bool echo = kq.printer_echo, on = kq.screen_on;
  kq.printer_echo = false;
  kq.screen_on = true;
  termprintf("code=%d ", code);
  kq.printer_echo = echo;
  kq.screen_on = on;
}

}  // namespace

int keypoll() {
  stopcheck();
  if (kq_nokeys) return 0;
  int ascii = 0, scan = 0;
  if (!kbd_ready(&ascii, &scan)) return 0;
  int code = ascii ? ascii : 256 + scan;
  switch (code) {
    case KQ_KEY_BREAK:
      takekey();
      terminate(1);
    case KQ_KEY_PAUSE:
      show("*Pause*");
      takekey();
      keywait();
      takekey();   // any key ends the pause and is not passed on
      show("\b\b\b\b\b\b\b       \b\b\b\b\b\b\b");
      return 0;
    case KQ_KEY_ECHO:
    case KQ_KEY_PRTSC:
      takekey();
      kq.printer_echo = !kq.printer_echo;
      if (kq.printer_echo) {
        kq.printer_port = pc_peekw(0x40, 0x08);
        if (kq.printer_port == 0) kq.printer_echo = false;
      }
      return 0;
    case KQ_KEY_STATUS:
      portstat();
      takekey();
      return 0;
    case KQ_KEY_CODE:
      takekey();
      showcode(getkey());
      return KQ_KEY_CODE;
    default:
      return code;
  }
}

int getkey() {
  if (kq_nokeys) return 27;   // no keyboard: a prompt is cancelled
  int code;
  while ((code = keypoll()) == 0) kit_wait_key(20);
  if (code != KQ_KEY_CODE) takekey();   // Shift-F9 has taken its keys already
  return code;
}

// Before the port is open the shell still owns the terminal: keys come
// through DOS direct console input, which leaves the screen alone. An answer
// that does not come within KQ_EARLY_WAIT counts as Esc, and so does one that
// cannot come: standard input at its end. A request to end ends KQ.
enum { KQ_EARLY_WAIT = 300000 };   // milliseconds

static int early_key() {
  for (int64_t waited = 0; waited < KQ_EARLY_WAIT; waited += 50) {
    stopcheck();
    int c = dos_conin();
    if (c == 0) {   // an extended key: 0, then its scan code
      int scan;
      while ((scan = dos_conin()) < 0) {
        stopcheck();
        if (dos_coneof()) return 27;
        dos_conwait(50);
      }
      return 256 + scan;
    }
    if (c == 127) return 8;   // the terminal's backspace
    if (c == 0x1C) terminate(1);   // Ctrl-\, the terminal's Ctrl-Break
    if (c > 0) return c;
    if (dos_coneof()) return 27;
    dos_conwait(50);
  }
  return 27;
}

// The next character of a prompt's answer: from the command file being sent,
// or from the keyboard. KQ_END when the command file has ended.
static int nextchar() {
  if (kq.cmdfile_in) return cmd_getc(kq.cmdfile_in);
  if (kq.early) return early_key();
  return getkey();
}

int inputline(char* buffer, int size) {
  int n = 0;
  for (;;) {
    int c = nextchar();
    if (c == KQ_END) {
      // A command file that ends inside an answer: what was read so far is
      // the answer; an answer with nothing in it is a cancel.
      c = n > 0 ? 13 : 27;
    }
    if (c == 3 || c == 27) {
      for (; n > 0; n--) show("\b \b");
      if (size > 0) buffer[0] = 0;
      show("\r");
      return c;
    }
    if (c == 8) {
      if (n > 0) {
        show("\b \b");
        n--;
      }
      continue;
    }
    if (c == 10) c = 13;
    if (c == 13) {
      if (size > 0) buffer[n] = 0;
      show("\r");
      return 13;
    }
    if (n < size - 1) {
      buffer[n++] = (char)(c & 0xFF);
      termprintf("%c", c & 0xFF);
    }
  }
}

int askfield(const char* label, char* value, int size) {
  if (value[0])
    termprintf("%s [%s]:  ", label, value);
  else
    termprintf("%s:  ", label);
  char answer[KQ_MSGBUF];
  if (size > (int)sizeof answer) size = sizeof answer;
  int r = inputline(answer, size);
  if (answer[0]) {
    size_t n = strlen(answer);
    memcpy(value, answer, n + 1);   // inputline kept it below size
  }
  return r;
}

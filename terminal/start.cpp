// Start-up of KQ: KQ9 and the command line, the checks, the opening of the
// port and the wake-up; then the session or the command files; terminate.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/pc.h"
#include "terminal/asy.h"
#include "terminal/kq.h"
#include "winkit/winkit.h"

namespace {

const char* const USAGE_TEXT =
    "KQ-9 Communication program, V2.05a\n"
    "\n"
    "Useage:\n"
    "   KQ n [-ixx] [-byyyy] [-q] [-v] [file...]\n"
    "where:\n"
    "   n      is the COM port number (i.e. 1 for COM1:) or\n"
    "   n      is the port number in hex (i.e. 3f8)\n"
    "   xx     is the interrupt number in decimal (0..15)\n"
    "   yyyy   is the baud rate (300 .. 38400)\n"
    "   -q     quit if an error is encountered\n"
    "   -s     silent:  no video output\n"
    "   -v     use BIOS video services\n"
    "   file   will be sent to the programmer instead of keyboard input\n"
    "\n"
    "Example for COM1:\n"
    "   KQ 1\n";

// A refusal that ends in the usage text; under -s it says nothing at all.
[[noreturn]] __attribute__((format(printf, 1, 2))) void refuse(const char* format, ...) {
  if (kq.screen_on) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
  }
  usage();
}

bool needs_confirm(int line) {
  static const bool ASK[16] = {1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0};
  return ASK[line];
}

bool is_con(const char* name) { return !strcasecmp(name, "con") || !strcasecmp(name, "con:"); }

void confirm(int line) {
  fprintf(stderr, "You have selected interrupt %d.\nAre you sure you want to use it?  ", line);
  fflush(stderr);
  char answer[4];
  int r = inputline(answer, (int)sizeof answer);
  dos_conrestore();   // the terminal back in the shell's mode
  if (r != 13 || (answer[0] != 'y' && answer[0] != 'Y')) terminate(1);
}

void wakeup(int h) {
  asyparm p{};
  asyctl(h, ASY_GET, &p);
  p.mode = (uint16_t)(kq.handshake + 512);
  p.baud = kq.baud;
  p.mcr = 3;
  p.lcr = 3;
  asyctl(h, ASY_SET, &p);
  asyctl(h, ASY_ATTN, &p);
  delay_ms(300);
  asyctl(h, ASY_RXFLUSH, &p);
  uint8_t* s;
  int n;
  rcvtoken(h, -1, 0, &s, &n);
  uint8_t space = ' ';
  asywrite(h, &space, 1);
}

void run_files() {
  if (waitprompt()) {
    tostderr("Cannot access programmer.\n");
    terminate(1);
  }
  for (int i = 0; i < kq.nfiles; i++) {
    if (is_con(kq.files[i])) {
      // No keyboard (standard input or output not a terminal): no key can
      // come to end the session, so a con among the files is none.
      if (!kq_nokeys) keysession();
    }
    else
      cmdfile(kq.files[i]);
    if (kq.quit_on_error && error_seen()) break;
  }
}

}  // namespace

const char* kq_usage_text() { return USAGE_TEXT; }

// Messages to standard error once KQ's screen may hold the terminal: give the
// terminal back first so the message reaches the shell.
void tostderr(const char* text) {
  if (!kq.early) kit_suspend();
  pc_say_hold(false);  // the line's reason first: "...: connection closed"
  fputs(text, stderr);
  fflush(stderr);
}

void usage() {
  if (kq.screen_on) tostderr(USAGE_TEXT);
  terminate(1);
}

// What is queued for the KQ-9 still goes out before the port closes. After
// a normal end (the end of a command file) the ring has up to two seconds
// to drain; after an error end (the Ctrl-Z or Ctrl-C that ends a transfer,
// a -q stop) only as long as the queued bytes take on the line and a few
// character times more, and not at all once the KQ-9 has gone. Then two
// character times for the holding and shift registers, so a held line
// cannot stop KQ.
static void drain(int h, bool normal) {
  asyparm p{};
  if (!normal && !kq9_present(h)) return;
  int32_t queued = asyctl(h, ASY_TXCOUNT, &p);
  int32_t baud = kq.baud ? kq.baud : 300;
  int32_t limit = normal ? 200 : (queued + 3) * 1000 / baud + 1;   // hundredths
  if (limit > 200) limit = 200;
  int32_t t0 = timeofday();
  while (asyctl(h, ASY_TXCOUNT, &p) > 0 && tod_since(t0) <= limit) pc_sleep_ms(2);
  pc_sleep_ms(2 * 10000 / baud + 1);
}

void terminate(int code) {
  // A download ended here (Ctrl-Break, the KQ-9 gone, a signal): what had
  // arrived, also what still waits in the driver's ring, goes into the file
  // before the port closes.
  if (kq.download) rcvfile_rest();
  if (kq.handle >= 0) drain(kq.handle, code == 0);
  if (kq.handle >= 0) asyclose(kq.handle, 1);
  kq.handle = -1;
  if (kq.xferfile) fil_close(kq.xferfile);
  kq.xferfile = 0;
  kq.download = 0;
  if (kq.cmdfile_in) fclose(kq.cmdfile_in);
  kq.cmdfile_in = nullptr;
  pc_stop();
  dos_conrestore();
  kit_suspend();
  pc_say_hold(false);
  kit_exit(code);
}

int kq_main(int argc, char** argv) {
  kq_reset();
  pc_say_hold(false);  // a run before this one (in-process) may have left a hold
  pc_start();

  if (sys_detect() == 0xFD) {
    fputs("Sorry, you cannot run KQ.EXE on the PC-Junior.\n", stderr);
    if (argc <= 1) terminate(1);
  }
  if (scr_adapters.colour_graphics == 1) kq.use_bios_video = true;

  // The words point into this copy of KQ9 for the whole run.
  static std::vector<char> kq9_store;
  const char* kq9 = getenv("KQ9");
  kq9_store.assign(kq9 ? strlen(kq9) + 1 : 1, 0);
  const char* words[KQ_MAXWORDS];
  int nwords = split_kq9(kq9, kq9_store.data(), kq9_store.size(), words, KQ_MAXWORDS);
  if (nwords == 0 && argc <= 1) usage();
  mem_farptr(kq.iobuf);

  // With KQ9 words the effective command line is echoed, each word just
  // before it is taken; the line is ended once all are taken.
  bool open_line = nwords > 0;
  if (nwords) fputs("KQ", stderr);
  for (int i = 0; i < nwords + argc - 1; i++) {
    const char* w = i < nwords ? words[i] : argv[i - nwords + 1];
    if (nwords) fprintf(stderr, " %s", w);
    open_line = !take_word(w) && nwords;
  }
  if (open_line) fputc('\n', stderr);
  fflush(stderr);

  if (kq.portpath) pc_com_device(1, kq.portpath);
  if (kq.baud == 0) kq.baud = (uint16_t)autobaud();
  if (kq.port >= 1 && kq.port <= 4 && kq.line == -1) {
    static const int16_t LINE_OF[5] = {0, 4, 3, 11, 12};
    kq.line = LINE_OF[kq.port];
  }
  if (kq.port == -1) refuse("You have not selected a port.\n\n");
  if (kq.line == -1) refuse("You have selected a port, but no interrupt.\n\n");
  if (kq.line < 0 || kq.line > 15) refuse("You have selected an invalid interrupt.\n\n");
  if (needs_confirm(kq.line)) confirm(kq.line);
  if (kq.baud < 300 || 38400 % kq.baud != 0) {
    fprintf(stderr, "%u is not a valid baud rate.\n\n", (unsigned)kq.baud);
    terminate(1);
  }

  // No keyboard (standard input or output is no terminal) and no command
  // file: nothing could ever end the session, which would hold the port for
  // good. Refused before the port is touched.
  if (kq_nokeys && kq.screen_on && kq.nfiles == 0) {
    fputs("This program needs a terminal.\n", stderr);
    terminate(1);
  }

  // A terminal that cannot show the screen is refused before the port is
  // opened and the KQ-9 woken.
  if (!kq_noscreen) kit_needterm();
  dos_setbreak(0);
  isr_seen = 0;
  int h = asyopen(kq.port, kq.line, kq.rxsize, kq.txsize);
  if (h < 0) {
    // Why the device is not there, when the machine knows (a missing path).
    if (h == ASY_NOPORT && kq.port >= 1 && kq.port <= 4) pc_com_tell(kq.port);
    if (h == ASY_NOPORT && kq.portpath) refuse("There is no port at %s\n\n", kq.portpath);
    if (h == ASY_NOPORT) refuse("There is no port at %x\n\n", (unsigned)(uint16_t)kq.port);
    refuse("ASYOPEN=%d\n\n", h);
  }
  kq.handle = h;
  kq.early = false;
  wakeup(h);
  // The full screen starts now: the machine's reports (why the line went)
  // wait until the terminal is given back.
  if (kq.screen_on && !kq_noscreen) pc_say_hold(true);
  if (!isr_seen) termprintf("Interrupts are not working properly.\r");

  if (kq.nfiles)
    run_files();
  else
    keysession();

  if (kq.quit_on_error && error_seen()) {
    if (kq.screen_on) tostderr("Error detected... quitting\n");
    terminate(1);
  }
  terminate(kq.file_lost ? 1 : 0);
}

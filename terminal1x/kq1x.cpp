// KQ 1.x start-up: the command line, the port, the sign-on and the items,
// and finish, through which every end after the port is open goes.
#include <cctype>
#include <cstring>
#include <new>
#include <unistd.h>

#include "terminal1x/kq1x.h"

kq1x_state kqx;

void kq1x_reset() {
#ifdef KQ_TEST_SEAMS
  auto put = kqx.con_put;
  auto get = kqx.con_get;
  auto eof = kqx.con_eof;
#endif
  kqx.~kq1x_state();
  new (&kqx) kq1x_state{};
  kq1x_stop = 0;
  kqx.speed_factor = 2;
  kqx.rx_news = 1;
  kqx.xfer_type[0] = 'H';
  kqx.hex_last = 0;
#ifdef KQ_TEST_SEAMS
  kqx.con_put = put;
  kqx.con_get = get;
  kqx.con_eof = eof;
#endif
}

namespace {

constexpr const char* KQ1X_NAMEVER = KQ1X_V105 ? "V1.05" : "V1.19";

// Matches a word against "-x%d" (bits 16) or "-x%ld" (bits 32) as DOS's
// scanf reads it: blanks, a sign and digits, kept to the given width.
bool scanopt(const char* w, char lower, int bits, int32_t* out) {
  if (w[0] != '-' || (w[1] != lower && w[1] != std::toupper(lower))) return false;
  const char* p = w + 2;
  while (std::isspace(uint8_t(*p))) p++;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if (!std::isdigit(uint8_t(*p))) return false;
  uint32_t v = 0;
  for (; std::isdigit(uint8_t(*p)); p++) v = v * 10 + uint32_t(*p - '0');
  if (neg) v = 0u - v;
  *out = bits == 16 ? int32_t(int16_t(uint16_t(v))) : int32_t(v);
  return true;
}

void usage() { conputs(kq1x_usage_text().c_str()); }

// The options after n, each looked for once and in this order; gives the
// divisor and moves i past the words taken.
uint16_t options(int argc, char** argv, int* i) {
  int32_t v;
  if constexpr (KQ1X_V105) {
    static const int16_t RATE[7] = {150, 300, 600, 1200, 2400, 4800, 9600};
    static const uint16_t DIV[7] = {768, 384, 192, 96, 48, 24, 12};
    uint16_t d = 12;
    kqx.baud = 9600;
    if (*i < argc && scanopt(argv[*i], 'b', 16, &v)) {
      ++*i;
      int k = 0;
      while (k < 7 && RATE[k] != v) k++;
      if (k < 7) {
        kqx.baud = v;
        d = DIV[k];
      } else {
        conputs("Bad baud rate selected.\n");
      }
    }
    if (*i < argc && scanopt(argv[*i], 'f', 16, &v)) {
      ++*i;
      kqx.speed_factor = int16_t(v);
    }
    return d;
  } else {
    if (*i < argc && strcasecmp(argv[*i], "-s") == 0) {
      kqx.silent = true;
      ++*i;
    }
    if (*i < argc && strcasecmp(argv[*i], "-n") == 0) {
      kqx.nul = true;
      ++*i;
    }
    kqx.baud = kqx.silent ? 9600 : 19200;
    if (*i < argc && scanopt(argv[*i], 'b', 32, &v)) {
      ++*i;
      kqx.baud = v;
    }
    // A divisor must also fit the UART's 16-bit latch (1 baud does not).
    if (kqx.baud <= 0 || 115200 % kqx.baud != 0 || 115200 / kqx.baud > 0xFFFF) {
      // Through the standard library to standard output, as the program
      // always wrote it; a raw console needs the CR itself.
      std::fputs(isatty(1) ? "Bad baud rate divisor; DEFAULT assumed.\r\n"
                           : "Bad baud rate divisor; DEFAULT assumed.\n",
                 stdout);
      std::fflush(stdout);
      kqx.baud = 19200;
    }
    return uint16_t(115200 / kqx.baud);
  }
}

// An item file that cannot be opened ends the program with a failure (1,
// or 3 after a time-out): the files after it are not sent either.
void cannot_open(const char* name) {
  if (kqx.exit_code == 0) kqx.exit_code = 1;
  conputs("Cannot open ");
  conputs(name);
  conputs(" for input.\n");
  finish();
}

// The items in order: "con" runs the keyboard loop, a file is sent by a
// loop of its own, V1.05's "-o" sends the next word's file hex-encoded.
void items(int argc, char** argv, int i) {
  for (; i < argc; i++) {
    const char* w = argv[i];
    if constexpr (KQ1X_V105) kqx.hexmode = false;
    if (strcasecmp(w, "con") == 0 || strcasecmp(w, "con:") == 0) {
      termloop();
      continue;
    }
    if (KQ1X_V105 && strcasecmp(w, "-o") == 0) {
      kqx.hexmode = true;
      kqx.hex_count = 0;
      kqx.hex_due = 0;
      kqx.hex_last = 0;
      if (++i >= argc) cannot_open("");  // "-o" with no file name after it
      w = argv[i];
    }
    FILE* f = std::fopen(w, "rb");
    if (!f) cannot_open(w);
    kqx.srcfile = kqx.argfile = f;
    termloop();
    kqx.srcfile = kqx.argfile = nullptr;
    std::fclose(f);
  }
}

void run(int argc, char** argv) {
  // A device path in place of the port number (/dev/ttyUSB0) is COM1.
  bool path = argc >= 2 && pc_devpath(argv[1]);
  if (path) pc_com_device(1, argv[1]);
  const char* n = path ? "1" : argc >= 2 ? argv[1] : "";
  if (std::strcmp(n, "1") != 0 && std::strcmp(n, "2") != 0) {
    usage();
    kqx.exit_code = 1;
    return;
  }
  kqx.port = uint16_t(n[0] - '1');
  // Why, when the device is not there; V1.05 takes its fixed address and
  // does not notice, so it is said before the open.
  pc_com_tell(kqx.port + 1);
  if (port_open(kqx.port) != 0) {
    conputs("Cannot open ");
    if (path) {
      conputs(argv[1]);
    } else {
      conputs("COM");
      con_out(uint8_t(n[0]));
    }
    conputs("\n");
    kqx.exit_code = 2;
    return;
  }
  int i = 2;
  set_divisor(options(argc, argv, &i));
  conputs("Use ^D to exit to system.\n");
  int r = signon();
  if (r != 0) {
    kqx.exit_code = 1;
    conputs("\aCannot access programmer\n");
    if (r != 1) finish();
  }
  if (r != 0 || i >= argc) termloop();
  items(argc, argv, i);
  finish();
}

void close_files() {
  FILE* open[3] = {kqx.outfile, kqx.srcfile, kqx.argfile};
  for (int k = 0; k < 3; k++) {
    if (!open[k]) continue;
    bool seen = false;
    for (int j = 0; j < k; j++) seen |= open[j] == open[k];
    if (!seen) std::fclose(open[k]);
  }
  kqx.outfile = kqx.srcfile = kqx.argfile = nullptr;
}

}  // namespace

std::string kq1x_usage_text() {
  std::string s = kq1x_version_line() + "\n\n";
  s += "Useage:  KQ n [file ...]\n";
  s += "where n is the COM port number, 1 or 2\n";
  if (KQ1X_V119) s += "See manual for other options.\n";
  return s;
}

std::string kq1x_version_line() { return std::string("KQ-9 Communications Program  ") + KQ1X_NAMEVER; }

[[noreturn]] void finish() {
  if constexpr (KQ1X_V105)
    delay_units(1000);
  else
    delay_ms(300);
  if (port_close() != 0) conputs("\aCannot close serial port.\n");
  throw kq1x_exit{kqx.exit_code};
}

int kq1x_main(int argc, char** argv) {
  kq1x_reset();
  pc_start();
  try {
    run(argc, argv);
  } catch (const kq1x_exit&) {
  } catch (...) {
    close_files();
    if (kqx.base != 0) port_close();
    dos_conrestore();
    throw;
  }
  close_files();
  if (kqx.base != 0) port_close();
  dos_conrestore();
  return kqx.exit_code;
}

int signon() {
  kq1x_linebuf& lb = kqx.linebuf[1];
  bool found = false;
  if constexpr (KQ1X_V105) {
    set_break(1);
    delay_units(600);
    set_break(0);
    delay_units(900);
    rx_reset();
    if (port_put_ready('\r') == -1) return -1;
    delay_units(400);
    while (portline() == 1) {
      if (!found && std::strstr(lb.text, "KQ-9")) found = true;
      if (found) {
        conputs(lb.text);
        conputs("\n");
      }
    }
    if (!found) return 1;
    conputn(lb.text, lb.count);
    lb.count = 0;
    lb.text[0] = 0;
    drain();
    conputn(lb.text, lb.count);
    for (const char* p = "SILENT\r"; *p; p++) port_put_ready(uint8_t(*p));
    return drain();
  } else {
    set_break(1);
    delay_ms(120);
    set_break(0);
    delay_ms(300);
    rx_reset();
    if (kqx.silent) delay_ms(800);
    port_put_ready(kqx.silent ? '\r' : kqx.nul ? 0 : ' ');
    for (;;) {
      int r = portline();
      if (r == 3) continue;  // Ctrl-C does not end the sign-on
      if (!found && std::strstr(lb.text, "KQ-9")) found = true;
      conputs(lb.text);
      if (r == 0) break;
      conputs("\n");
    }
    if (kqx.silent && found) {
      for (const char* p = "SILENT\r"; *p; p++) port_put_ready(uint8_t(*p));
      while (portline() != 0) {
      }
    }
    return found ? 0 : 1;
  }
}

// The KQ-9's side of KQ 1.x's conversation: no request escapes. A wake-up
// character brings the sign-on and the prompt; command lines are echoed
// after the prompt; P and V take an upload up to Ctrl-Z; RH, RI, RM and RT
// send the memory ended by Ctrl-D; Ctrl-C stops either.
#include "sim/conv1x.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint8_t X1_CTRLC = 0x03, X1_CTRLZ = 0x1A;
constexpr size_t X1_LINE_MAX = 80;
constexpr size_t X1_UPLINE_PIECE = 1024;  // read a long upload line at this length
constexpr const char* X1_SIGNON = "KQ-9 Universal Programmer (simulator)  V1.0";

enum x1_mode { X1_ASLEEP, X1_COMMAND, X1_UPLOAD };

struct x1_state {
  x1_mode mode = X1_ASLEEP;
  std::string line;      // the command line being typed
  sim_upload up;
  std::string upline;    // the part of the upload line not yet read
  bool updrop = false;   // the rest of this upload line is dropped (bad)
  bool silent = false;   // SILENT: no report after an upload
  int64_t quiet_ms = 0;  // how long the PC has been quiet (from the link's idle calls)
  int wake = -1;         // a possible wake-up character waiting to see what follows
};
x1_state x1;

void say(const std::string& s) { sim_send(s); }
void prompt() { say(">"); }

void signon() {
  x1 = x1_state{};
  x1.mode = X1_COMMAND;
  say(std::string("\r\n") + X1_SIGNON + "\r\nType H for help.\r\n");
  prompt();
}

// Hex words of "from[,to]" (blanks or a comma between); false when there
// are more than two or one is no hex number.
bool hexwords(const std::string& s, uint32_t* v, int* n) {
  *n = 0;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == ',') {
      i++;
      continue;
    }
    size_t j = i;
    while (j < s.size() && std::isxdigit(uint8_t(s[j]))) j++;
    if (j == i || j - i > 8 || *n == 2 || (j < s.size() && s[j] != ' ' && s[j] != ',')) return false;
    v[(*n)++] = uint32_t(std::strtoul(s.substr(i, j - i).c_str(), nullptr, 16));
    i = j;
  }
  return true;
}

void download(char form, const std::string& args) {
  uint32_t v[2];
  int n;
  uint32_t size = uint32_t(simmem.bytes.size());
  uint32_t to = simmem.top ? simmem.top - 1 : size - 1;
  if (!hexwords(args, v, &n) || (n >= 1 && v[0] >= size) || (n == 2 && (v[1] >= size || v[1] < v[0]))) {
    say("Bad address range.\r\n");
    return prompt();
  }
  uint32_t from = n >= 1 ? v[0] : 0;
  if (n == 2) to = v[1];
  if (n == 1 && from > to) to = size - 1;
  std::string err;
  std::string text = down_text(form, from, to, &err);
  if (text.empty()) {
    say(err + "\r\n");
    return prompt();
  }
  sim_send_download(text + "\r\n>");
}

void upload(const std::string& args) {
  uint32_t v[2];
  int n;
  if (!hexwords(args, v, &n) || n > 1 || (n == 1 && v[0] >= simmem.bytes.size())) {
    say("Bad address.\r\n");
    return prompt();
  }
  x1.up = sim_upload{};
  x1.up.next = n == 1 ? v[0] : 0;
  x1.upline.clear();
  x1.updrop = false;
  x1.mode = X1_UPLOAD;
}

// Reads what can be read of a long upload line, so that records run
// together on one line (a file whose line feeds were dropped) load whole
// however many there are, with a bounded line buffer.
void upload_piece() {
  bool rest_bad;
  size_t n = up_ready(x1.upline, &rest_bad);
  uint32_t bad = x1.up.bad;
  up_line(&x1.up, x1.upline.substr(0, n));
  x1.upline.erase(0, n);
  // Nothing that can be read fits in a piece: the line is bad from here on.
  if (!rest_bad && x1.up.bad == bad && x1.upline.size() < X1_UPLINE_PIECE) return;
  if (x1.up.bad == bad && !x1.up.ended) x1.up.bad++;
  x1.upline.clear();
  x1.updrop = true;
}

void upload_line_end() {
  if (!x1.updrop) up_line(&x1.up, x1.upline);
  x1.upline.clear();
  x1.updrop = false;
}

void upload_end(bool aborted) {
  upload_line_end();
  x1.mode = X1_COMMAND;
  if (aborted) say("\r\nUpload aborted.\r\n");
  if (!x1.silent || aborted) {
    char buf[120];
    const sim_upload& u = x1.up;
    std::snprintf(buf, sizeof buf, "\r\nLoaded %u bytes", u.bytes);
    std::string s = buf;
    if (u.bytes) {
      std::snprintf(buf, sizeof buf, " at %04X-%04X", u.lo, u.hi);
      s += buf;
    }
    if (u.bad) {
      std::snprintf(buf, sizeof buf, "; %u bad lines", u.bad);
      s += buf;
    }
    say(s + ".\r\n");
  } else {
    say("\r\n");
  }
  prompt();
}

void command(const std::string& typed) {
  std::string s;
  for (char c : typed) s.push_back(char(std::toupper(uint8_t(c))));
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return prompt();
  s.erase(0, a);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s == "SILENT") {
    x1.silent = true;
    return prompt();
  }
  if (s[0] == 'R' && s.size() > 1 && (s[1] == 'H' || s[1] == 'I' || s[1] == 'M' || s[1] == 'T'))
    return download(s[1], s.substr(2));
  if (s[0] == 'P' || s[0] == 'V') return upload(s.substr(1));
  if (s == "H" || s == "?") {
    say("P [addr], V [addr]  take an upload up to ^Z (hex digits or records)\r\n"
        "RH, RI, RM, RT [from[,to]]  send hex digits, Intel, Motorola or\r\n"
        "                 Tektronix records, ended by ^D\r\n"
        "E  erase the memory    SILENT  no upload reports\r\n");
    return prompt();
  }
  if (s == "E") {
    mem_reset(uint32_t(simmem.bytes.size()));
    say("Erased.\r\n");
    return prompt();
  }
  say("Unknown command.\r\n");
  prompt();
}

void on_command(uint8_t b) {
  switch (b) {
    case '\r':
      say("\r\n");
      command(x1.line);
      x1.line.clear();
      return;
    case X1_CTRLC:
      if (sim_drop_download()) say("\r\nDownload aborted.");
      x1.line.clear();
      say("\r\n");
      return prompt();
    case 0x08:
    case 0x7F:
      if (!x1.line.empty()) {
        x1.line.pop_back();
        say("\b \b");
      }
      return;
    default:
      if (b < 0x20 || x1.line.size() >= X1_LINE_MAX) return;
      x1.line.push_back(char(b));
      say(std::string(1, char(b)));
  }
}

void on_upload(uint8_t b) {
  switch (b) {
    case X1_CTRLZ:
      return upload_end(false);
    case X1_CTRLC:
      return upload_end(true);
    case '\r':
    case '\n':
      return upload_line_end();
    default:
      if (x1.updrop) return;
      x1.upline.push_back(char(b));
      if (x1.upline.size() >= X1_UPLINE_PIECE) upload_piece();
  }
}

void handle(uint8_t b) {
  if (x1.mode == X1_UPLOAD)
    on_upload(b);
  else
    on_command(b);
}

void x1_reset() {
  x1 = x1_state{};
  mem_reset(sim.size);
}

void x1_byte(uint8_t b) {
  int64_t quiet = x1.quiet_ms;
  x1.quiet_ms = 0;
  if (x1.wake >= 0) {
    // Something followed the CR or blank: it was typed, not a wake-up.
    uint8_t w = uint8_t(x1.wake);
    x1.wake = -1;
    handle(w);
  }
  if (b == 0 || x1.mode == X1_ASLEEP) {
    // The NUL of -n (or a break as a serial device shows it), or the
    // first character of all: the programmer wakes up.
    sim_forget_output();
    return signon();
  }
  // An upload that a KQ left waiting (an empty answer sends nothing) must
  // not keep the next KQ from waking the programmer either, nor, after a
  // long silence, a half-typed line that an earlier KQ left.
  bool idle_line = (x1.mode == X1_COMMAND && x1.line.empty()) || x1.mode == X1_UPLOAD;
  bool wake_char = b == '\r' || b == ' ';
  if (wake_char && ((idle_line && quiet >= X1_WAKE_QUIET_MS) || quiet >= X1_RESET_QUIET_MS)) {
    x1.wake = b;  // a new KQ's wake-up, if nothing follows it
    return;
  }
  handle(b);
}

void x1_idle(int64_t quiet_ms) {
  x1.quiet_ms = quiet_ms;
  if (x1.wake >= 0 && quiet_ms >= X1_WAKE_ALONE_MS) {
    x1.wake = -1;
    sim_forget_output();
    signon();
  }
}

// A new PC on the line. A real programmer is reset by the break of a KQ's
// wake-up, which a pseudo-terminal cannot carry: the half-typed line, an
// upload left waiting and output not yet sent are forgotten, and the next
// byte, whatever it is, wakes the programmer. The memory stays.
void x1_connect() {
  x1 = x1_state{};
  sim_forget_output();
}

}  // namespace

const sim_conv SIM_CONV_1X = {"1.x", x1_reset, x1_byte, x1_idle, x1_connect};

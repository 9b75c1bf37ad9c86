// The KQ-9's side of KQ 2.05a's conversation: wake-up and sign-on, the
// prompt, echo, the ENQ / ESC s handshake of command files, and the
// transfer commands with their request escapes.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/sim.h"

namespace {

constexpr char CV_ESC = 0x1B, CV_ENQ = 0x05, CV_CTRLC = 0x03, CV_CTRLZ = 0x1A;
constexpr size_t CV_LINE_MAX = 80;
constexpr const char* CV_PROMPT = ">";
constexpr const char* CV_SIGNON = "KQ-9 Universal Programmer (simulator)  V1.0";

enum cv_mode { CV_ASLEEP, CV_COMMAND, CV_UPLOAD };

struct cv_state {
  cv_mode mode = CV_ASLEEP;
  std::string line;         // the command line being typed
  bool quit_enq = false;    // the ENQ after a quit command needs no answer
  bool after_cr = false;    // the last byte ended a line with CR: an LF now is its pair
  sim_upload up;
  std::string upline;       // the upload line being received
};
cv_state cv;

void say(const std::string& s) { sim_send(s); }

void prompt() { say(CV_PROMPT); }

void signon() {
  cv = cv_state{};
  cv.mode = CV_COMMAND;
  say(std::string("\r\n") + CV_SIGNON + (sim.bell ? "\a" : "") + "\r\n");
  say("Type H for help.\r\n");
  prompt();
}

const char* HELP[] = {
    "Commands (addresses in hex):",
    "  P [addr]        program: take an upload until ^Z (Intel, Motorola,",
    "                  Tektronix records, or lines of hex digits loaded at addr)",
    "  V [addr]        the same as P",
    "  RH [from[,to]]  send the memory as lines of hex digits, ended by ^D",
    "  RI [from[,to]]  send Intel records",
    "  RM [from[,to]]  send Motorola S-records",
    "  RT [from[,to]]  send Tektronix records",
    "  D [from[,to]]   show the memory",
    "  C               checksum of the data",
    "  E               erase the memory (all FF)",
    "  Q               end the session",
    "  H or ?          this help",
};

// "from[,to]" in hex; the defaults run from 0 to the last byte written
// (the whole memory when nothing was). False on a malformed range.
bool range(const std::string& args, uint32_t* from, uint32_t* to) {
  uint32_t size = uint32_t(simmem.bytes.size());
  *from = 0;
  *to = simmem.top ? simmem.top - 1 : size - 1;
  unsigned long a = 0, b = 0;
  char extra;
  std::string s = args;
  for (auto& c : s)
    if (c == ',') c = ' ';
  int n = s.empty() ? 0 : std::sscanf(s.c_str(), "%lx %lx %c", &a, &b, &extra);
  if (s.find_first_not_of(' ') == std::string::npos) n = 0;
  if (n < 0 || n > 2) return false;
  if (n >= 1) *from = uint32_t(a);
  if (n == 2) *to = uint32_t(b);
  if (n == 1 && *from > *to) *to = size - 1;
  return a < size && b < size && *from <= *to;
}

void download(char form, const std::string& args) {
  uint32_t from, to;
  if (!range(args, &from, &to)) {
    say("Bad address range.\r\n");
    return prompt();
  }
  std::string err;
  std::string text = down_text(form, from, to, &err);
  if (text.empty()) {
    say(err + "\r\n");
    return prompt();
  }
  static const char ESCAPES[] = {'H', 'h', 'I', 'i', 'M', 'm', 'T', 't'};
  char esc = 'h';
  for (size_t i = 0; i < sizeof ESCAPES; i += 2)
    if (ESCAPES[i] == form) esc = ESCAPES[i + 1];
  sim_send_download(std::string(1, CV_ESC) + esc + text + "\r\n" + CV_PROMPT);
}

void upload(char cmd, const std::string& args) {
  cv.up = sim_upload{};
  unsigned long a = 0;
  if (args.find_first_not_of(' ') != std::string::npos) {
    char extra;
    if (std::sscanf(args.c_str(), "%lx %c", &a, &extra) != 1 || a >= simmem.bytes.size()) {
      say("Bad address.\r\n");
      return prompt();
    }
  }
  cv.up.next = uint32_t(a);
  cv.upline.clear();
  cv.mode = CV_UPLOAD;
  say(std::string(1, CV_ESC) + char(std::tolower(cmd)));
}

// "1 byte", "2 bytes".
std::string count(uint32_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

void upload_end(bool aborted) {
  up_line(&cv.up, cv.upline);
  cv.upline.clear();
  cv.mode = CV_COMMAND;
  const sim_upload& u = cv.up;
  std::string report = aborted ? "Upload aborted" : "";
  auto add = [&report](const std::string& part) { report += (report.empty() ? "" : ", ") + part; };
  if (u.bytes) {
    char range[24];
    std::snprintf(range, sizeof range, ", %04X-%04X", u.lo, u.hi);
    add(count(u.bytes, "byte") + " loaded" + range);
  } else if (!aborted) {
    add("No data loaded");
  }
  if (u.bad) add(count(u.bad, "bad record"));
  if (u.outside) add(count(u.outside, "byte") + " outside the memory");
  say("\r\n" + report + ".\r\n");
  prompt();
}

void show(const std::string& args) {
  uint32_t from, to;
  if (!range(args, &from, &to)) {
    say("Bad address range.\r\n");
    return prompt();
  }
  char buf[100];
  for (uint32_t a = from & ~15u; a <= to && a < simmem.bytes.size(); a += 16) {
    int n = std::snprintf(buf, sizeof buf, "%06X ", a);
    for (uint32_t i = 0; i < 16; i++) n += std::snprintf(buf + n, sizeof buf - size_t(n), " %02X", simmem.bytes[a + i]);
    say(std::string(buf, size_t(n)) + "\r\n");
    if (a + 16 < a) break;
  }
  prompt();
}

void command(const std::string& typed) {
  std::string s;
  for (char c : typed) s.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return prompt();
  s.erase(0, a);
  char c = s[0];
  if (c == 'R' && s.size() > 1 && std::strchr("HIMT", s[1])) return download(s[1], s.substr(2));
  if (c == 'P' || c == 'V') return upload(c, s.substr(1));
  std::string rest = s.substr(1);
  bool bare = rest.find_first_not_of(' ') == std::string::npos;
  if ((c == 'H' || c == '?') && (bare || s == "HELP")) {
    for (const char* l : HELP) say(std::string(l) + "\r\n");
    return prompt();
  }
  if (c == 'D') return show(rest);
  if (c == 'E' && bare) {
    mem_reset(uint32_t(simmem.bytes.size()));
    say("Memory erased.\r\n");
    return prompt();
  }
  if (c == 'C' && bare) {
    unsigned sum = 0;
    for (uint32_t i = 0; i < simmem.top; i++) sum += simmem.bytes[i];
    char buf[80];
    if (simmem.top)
      std::snprintf(buf, sizeof buf, "Checksum %04X over 0000-%04X.\r\n", sum & 0xFFFF, simmem.top - 1);
    else
      std::snprintf(buf, sizeof buf, "Checksum 0000, no data.\r\n");   // nothing written, or erased
    say(buf);
    return prompt();
  }
  if (c == 'Q' && bare) {
    say(std::string(1, CV_ESC) + "q");
    cv.quit_enq = true;
    return prompt();
  }
  say("Unknown command.  Type H for help.\r\n");
  prompt();
}

void on_command_byte(uint8_t b) {
  if (b == '\n') b = '\r';
  bool after_quit = cv.quit_enq;
  cv.quit_enq = false;
  switch (b) {
    case CV_ENQ:
      if (!after_quit) say(std::string(1, CV_ESC) + "s");
      return;
    case '\r':
      say("\r\n");
      command(cv.line);
      cv.line.clear();
      return;
    case 0x08:
    case 0x7F:
      if (!cv.line.empty()) {
        cv.line.pop_back();
        say("\b \b");
      }
      return;
    case CV_CTRLC:
      // Also what KQ sends after refusing or breaking off a download.
      if (sim_drop_download()) say("\r\nDownload aborted.");
      cv.line.clear();
      say("\r\n");
      return prompt();
    default:
      if (b < 0x20 || cv.line.size() >= CV_LINE_MAX) return;
      cv.line.push_back(char(b));
      say(std::string(1, char(b)));
  }
}

void on_upload_byte(uint8_t b) {
  switch (b) {
    case CV_ENQ:
      say(std::string(1, CV_ESC) + "s");  // a command file's KQ starts the upload on it
      return;
    case CV_CTRLZ:
      return upload_end(false);
    case CV_CTRLC:
      return upload_end(true);
    case '\r':
    case '\n':
      up_line(&cv.up, cv.upline);
      cv.upline.clear();
      return;
    default:
      if (cv.upline.size() < 1024) cv.upline.push_back(char(b));
  }
}

void cv_reset() {
  cv = cv_state{};
  mem_reset(sim.size);
}

void cv_byte(uint8_t b) {
  if (b == 0) {
    // The attention pulse: a new KQ is starting. It sends a blank next.
    sim_forget_output();
    cv.mode = CV_ASLEEP;
    return;
  }
  // CR, LF and CR LF each end a line once, whatever a terminal sends for Enter.
  bool pair = b == '\n' && cv.after_cr;
  cv.after_cr = false;
  if (pair) return;
  switch (cv.mode) {
    case CV_ASLEEP:
      signon();  // the blank (or any key) after the pulse
      break;
    case CV_COMMAND:
      on_command_byte(b);
      break;
    case CV_UPLOAD:
      on_upload_byte(b);
      break;
  }
  cv.after_cr = b == '\r';
}

}  // namespace

const sim_conv SIM_CONV_205 = {"2.05a", cv_reset, cv_byte, nullptr};

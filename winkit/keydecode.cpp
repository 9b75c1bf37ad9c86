// Terminal input to PC key codes: the terminal's own sequences first, then
// the CSI and SS3 forms that xterm, tmux, screen, rxvt and the Linux console
// send, ESC + digit for the function keys, UTF-8 to CP437.
#include "winkit/keydecode.h"

#include <cstring>

#include "winkit/cp437.h"
#include "winkit/winkit.h"

enum {
  KD_ESC = 0x1B,
  KD_CTRL_BS = 0x1C,          // Ctrl-\ stands in for Ctrl-Break
  KD_NONE = 0,                // a complete sequence that means no key
  KD_MORE = -1,               // the sequence is not complete yet
  KD_NOMATCH = -2,            // not one of the terminal's own sequences
  KD_STRING = -3,             // ESC and the first byte of a string (DCS, OSC, ...)
  KD_BEL = 0x07,              // ends an OSC string, as xterm takes it
  KD_PARAMS = 4,              // parameters a key sequence may have
  KD_SEQMAX = 32,             // bytes an unfinished sequence may hold
  KD_SHIFT_F1 = 256 + 0x54,   // Shift-F1..F10 are 0x54..0x5D
  KD_CTRL_F1 = 256 + 0x5E,    // Ctrl-F1..F10 are 0x5E..0x67
  KD_ALT_F1 = 256 + 0x68,     // Alt-F1..F10 are 0x68..0x71
  KD_CTRL_LEFT = 256 + 0x73,
  KD_CTRL_RIGHT = 256 + 0x74,
  KD_CTRL_UP = 256 + 0x8D,
  KD_CTRL_DOWN = 256 + 0x91,
};

void kd_init(keydecoder* d, const std::vector<keyseq>& terminal, int utf8) {
  d->table.clear();
  for (const keyseq& k : terminal)
    if (k.bytes.size() >= 2 && (uint8_t)k.bytes[0] == KD_ESC && k.code > 0) d->table.push_back(k);
  d->pending.clear();
  d->since = 0;
  d->dropping = 0;
  d->utf8 = utf8;
}

// Function key n (1..10) with xterm's modifier value (1 none, 2 shift,
// 3 alt, 5 ctrl, ...).
static int fkey(int n, int mod) {
  if (n < 1 || n > 10) return KD_NONE;
  int m = mod > 1 ? mod - 1 : 0;
  if (m & 4) return KD_CTRL_F1 + n - 1;
  if (m & 2) return KD_ALT_F1 + n - 1;
  if (m & 1) return KD_SHIFT_F1 + n - 1;
  return KEY_F1 + n - 1;
}

// A cursor or paging key with a modifier: Ctrl gives the PC's Ctrl forms,
// Shift is ignored, Alt forms are dropped.
static int motion(int key, int mod) {
  int m = mod > 1 ? mod - 1 : 0;
  if (m & 2) return KD_NONE;
  if (!(m & 4)) return key;
  switch (key) {
    case KEY_HOME: return KEY_CTRL_HOME;
    case KEY_END: return KEY_CTRL_END;
    case KEY_PGUP: return KEY_CTRL_PGUP;
    case KEY_PGDN: return KEY_CTRL_PGDN;
    case KEY_LEFT: return KD_CTRL_LEFT;
    case KEY_RIGHT: return KD_CTRL_RIGHT;
    case KEY_UP: return KD_CTRL_UP;
    case KEY_DOWN: return KD_CTRL_DOWN;
    default: return KD_NONE;
  }
}

static int letter_key(char f, int mod) {
  switch (f) {
    case 'A': return motion(KEY_UP, mod);
    case 'B': return motion(KEY_DOWN, mod);
    case 'C': return motion(KEY_RIGHT, mod);
    case 'D': return motion(KEY_LEFT, mod);
    case 'H': return motion(KEY_HOME, mod);
    case 'F': return motion(KEY_END, mod);
    case 'P': return fkey(1, mod);
    case 'Q': return fkey(2, mod);
    case 'R': return fkey(3, mod);
    case 'S': return fkey(4, mod);
    case 'Z': return KEY_SHIFT_TAB;
    default: return KD_NONE;
  }
}

// ESC [ n ~ (and rxvt's ^ for Ctrl, $ for Shift, @ for both).
static int tilde_key(int n, int mod) {
  switch (n) {
    case 1: case 7: return motion(KEY_HOME, mod);
    case 4: case 8: return motion(KEY_END, mod);
    case 2: return mod > 1 ? (int)KD_NONE : (int)KEY_INS;
    case 3: return mod > 1 ? (int)KD_NONE : (int)KEY_DEL;
    case 5: return motion(KEY_PGUP, mod);
    case 6: return motion(KEY_PGDN, mod);
    case 11: case 12: case 13: case 14: case 15: return fkey(n - 10, mod);
    case 17: case 18: case 19: case 20: case 21: return fkey(n - 11, mod);
    // Shifted F1..F10 as the Linux console and rxvt number them.
    case 23: case 24: case 25: case 26: return mod > 1 ? KD_NONE : fkey(n - 22, 2);
    case 28: case 29: return mod > 1 ? KD_NONE : fkey(n - 23, 2);
    case 31: case 32: case 33: case 34: return mod > 1 ? KD_NONE : fkey(n - 24, 2);
    default: return KD_NONE;
  }
}

static bool final_byte(uint8_t c) { return c >= 0x40 && c <= 0x7E; }

// A control sequence ESC [ params final. Returns the key, KD_NONE for a
// complete sequence that means nothing here, or KD_MORE. No key has more
// than KD_PARAMS parameters: a sequence with more is dropped whole.
static int csi(const std::string& s, size_t* used) {
  size_t i = 2;
  // The Linux console's F1..F5: ESC [ [ A..E. Any byte but a final one
  // (an ESC, a control) ends it and is a key of its own.
  if (s.size() >= 3 && s[2] == '[') {
    if (s.size() < 4) return KD_MORE;
    if (!final_byte((uint8_t)s[3])) {
      *used = 3;
      return KD_NONE;
    }
    *used = 4;
    return s[3] >= 'A' && s[3] <= 'E' ? fkey(s[3] - 'A' + 1, 1) : KD_NONE;
  }
  int params[KD_PARAMS] = {0, 0, 0, 0}, np = 0;
  bool odd = false;  // private markers, intermediates, too many parameters
  bool inter = false;
  for (; i < s.size(); i++) {
    uint8_t c = (uint8_t)s[i];
    if (c >= '0' && c <= '9' && !inter) {
      if (np == 0) np = 1;
      if (np > KD_PARAMS) continue;
      int& p = params[np - 1];
      p = p * 10 + (c - '0');
      if (p > 9999) p = 9999;
    } else if (c == ';' && !inter) {
      np = np == 0 ? 2 : np + 1;
      if (np > KD_PARAMS) odd = true;
    } else if (c >= 0x3C && c <= 0x3F && !inter) {
      odd = true;
    } else if (c == '$' && !inter && !odd && np >= 1) {
      // rxvt's Shift forms: ESC [ n $ ends at the $.
      *used = i + 1;
      return tilde_key(params[0], 2);
    } else if (c >= 0x20 && c <= 0x2F) {
      odd = inter = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      *used = i + 1;
      if (odd) return KD_NONE;
      int a = params[0], mod = np >= 2 ? params[1] : 1;
      if (c == '~' || c == '^' || c == '@') {
        if (c == '^') mod = 5;
        if (c == '@') mod = 6;
        return np >= 1 ? tilde_key(a, mod) : KD_NONE;
      }
      // ESC [ 1 ; 5 H and the like; a first parameter other than 1 is not a key.
      if (np >= 1 && a != 1) return KD_NONE;
      return letter_key((char)c, mod);
    } else {
      // Not a control sequence after all: the bytes up to here are dropped.
      *used = i;
      return KD_NONE;
    }
  }
  return KD_MORE;
}

// ESC O final, or ESC O mod final (older xterms), or rxvt's ESC O a..d.
static int ss3(const std::string& s, size_t* used) {
  size_t i = 2;
  int mod = 1;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') mod = (s[i++] - '0');
  if (i >= s.size()) return KD_MORE;
  if (!final_byte((uint8_t)s[i])) {
    *used = i;  // an ESC or a control ends it and is a key of its own
    return KD_NONE;
  }
  *used = i + 1;
  char f = s[i];
  switch (f) {
    case 'a': return motion(KEY_UP, 5);
    case 'b': return motion(KEY_DOWN, 5);
    case 'c': return motion(KEY_RIGHT, 5);
    case 'd': return motion(KEY_LEFT, 5);
    case 'M': return 13;  // keypad Enter
    default: return letter_key(f, mod);
  }
}

// Is s the start of one of the terminal's own sequences (or one whole)?
static int table_match(const keydecoder* d, const std::string& s, size_t* used) {
  bool prefix = false;
  for (const keyseq& k : d->table) {
    if (s.compare(0, k.bytes.size(), k.bytes) == 0) {
      *used = k.bytes.size();
      return k.code;
    }
    if (k.bytes.compare(0, s.size(), s) == 0) prefix = true;
  }
  return prefix ? KD_MORE : KD_NOMATCH;
}

// ESC P (DCS), ESC ] (OSC), ESC X (SOS), ESC ^ (PM), ESC _ (APC).
static bool string_start(uint8_t c) { return c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_'; }

// One key from the front of an ESC sequence.
static int escape(const keydecoder* d, const std::string& s, size_t* used) {
  size_t u = 0;
  int t = table_match(d, s, &u);
  if (t > 0) {
    *used = u;
    return t;
  }
  if (t == KD_MORE) return KD_MORE;
  if (s.size() < 2) return KD_MORE;
  uint8_t c = (uint8_t)s[1];
  if (c == '[') return csi(s, used);
  if (c == 'O') {
    if (s.size() < 3) return KD_MORE;
    return ss3(s, used);
  }
  if (string_start(c)) {
    // A string: a terminal's report, or junk pasted in, up to ESC \ or
    // BEL; none of it is a key. ESC P alone (no byte after it within the
    // escape wait, or another ESC) is Alt-P; ESC ] and the rest alone mean
    // nothing, as other Alt keys.
    if (s.size() < 3) return KD_MORE;
    *used = 2;
    if ((uint8_t)s[2] == KD_ESC) return c == 'P' ? (int)KEY_CTRL_PRTSC : (int)KD_NONE;
    return KD_STRING;
  }
  *used = 2;
  if (c >= '1' && c <= '9') return KEY_F1 + (c - '1');   // ESC 1..9, Alt-1..9
  if (c == '0') return KEY_F10;                         // ESC 0, Alt-0
  if (c == 'p') return KEY_CTRL_PRTSC;                  // Alt-P: Ctrl-PrtSc
  if (c == 'u' || c == 'U') return KEY_ALT_U;
  if (c == 'r' || c == 'R') return KEY_ALT_R;
  if (c == 0x7F || c == 0x08) return KEY_ALT_BS;        // Alt-Backspace (DEL or BS)
  if (c == KD_ESC) {
    // ESC ESC: the first is the Esc key alone.
    *used = 1;
    return 27;
  }
  return KD_NONE;  // other Alt keys
}

// A UTF-8 character as a CP437 byte; KD_NONE if the set lacks it.
static int utf8_char(const std::string& s, size_t* used) {
  uint8_t c = (uint8_t)s[0];
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (len == 1) {
    *used = 1;  // a stray continuation byte
    return KD_NONE;
  }
  uint32_t u = c & (0x3F >> (len - 1));
  for (size_t i = 1; i < len; i++) {
    if (i >= s.size()) return KD_MORE;
    uint8_t b = (uint8_t)s[i];
    if ((b & 0xC0) != 0x80) {
      *used = i;
      return KD_NONE;
    }
    u = (u << 6) | (b & 0x3F);
  }
  *used = len;
  int b = cp437_byte(u);
  return b > 0 ? b : KD_NONE;
}

static int plain(uint8_t c) {
  switch (c) {
    case 0x00: return KEY_CTRL_2;      // Ctrl-@ is the PC's Ctrl-2
    case 0x7F: return 8;               // DEL from the Backspace key
    case KD_CTRL_BS: return KEY_CTRL_BREAK;
    default: return c;
  }
}

// The end of what is being dropped: for the rest of an overlong control
// sequence its final byte, for a string BEL; for both an ESC, which starts
// the next sequence (the string terminator ESC \ among them).
static bool ends_dropping(int dropping, uint8_t c) {
  if (c == KD_ESC) return true;
  return dropping == KD_DROP_STRING ? c == KD_BEL : final_byte(c);
}

// Takes keys off the front of the pending bytes while they are complete.
static void drain(keydecoder* d, std::vector<int>* out) {
  while (!d->pending.empty()) {
    const std::string& s = d->pending;
    uint8_t c = (uint8_t)s[0];
    if (d->dropping) {
      // The rest of an overlong sequence or of a string, up to its end.
      if (c != KD_ESC) d->pending.erase(0, 1);
      if (ends_dropping(d->dropping, c)) d->dropping = 0;
      continue;
    }
    size_t used = 1;
    int code;
    if (c == KD_ESC) {
      code = escape(d, s, &used);
    } else if (c >= 0x80 && d->utf8) {
      code = utf8_char(s, &used);
    } else {
      code = plain(c);
    }
    if (code == KD_MORE) {
      if (s.size() < KD_SEQMAX) return;
      // No key is this long: drop it and what follows up to its end.
      d->pending.clear();
      d->dropping = KD_DROP_SEQ;
      return;
    }
    if (code == KD_STRING) {
      d->pending.erase(0, used);
      d->dropping = KD_DROP_STRING;
      continue;
    }
    if (code > 0) out->push_back(code);
    d->pending.erase(0, used);
  }
}

void kd_feed(keydecoder* d, const char* bytes, size_t n, int64_t now, std::vector<int>* out) {
  // An old unfinished sequence ends before new bytes are looked at.
  kd_idle(d, now, out);
  for (size_t i = 0; i < n; i++) {
    if (d->pending.empty()) d->since = now;
    d->pending.push_back(bytes[i]);
    drain(d, out);
  }
}

void kd_idle(keydecoder* d, int64_t now, std::vector<int>* out) {
  if (now - d->since < KD_ESC_MS) return;
  // Time is up: a lone ESC is the key, ESC P Alt-P; anything longer is
  // dropped whole, and so is the rest of a string.
  d->dropping = 0;
  if (d->pending == "\x1b") out->push_back(27);
  if (d->pending == "\x1bP") out->push_back(KEY_CTRL_PRTSC);
  d->pending.clear();
}

int64_t kd_deadline(const keydecoder* d, int64_t now) {
  if (d->pending.empty()) return -1;
  int64_t left = d->since + KD_ESC_MS - now;
  return left < 0 ? 0 : left;
}

const kd_cap* kd_caps(size_t* n) {
  static const kd_cap caps[] = {
      {"kf1", KEY_F1},      {"kf2", KEY_F2},          {"kf3", KEY_F3},         {"kf4", KEY_F4},
      {"kf5", KEY_F5},      {"kf6", KEY_F6},          {"kf7", KEY_F7},         {"kf8", KEY_F8},
      {"kf9", KEY_F9},      {"kf10", KEY_F10},        {"kcuu1", KEY_UP},       {"kcud1", KEY_DOWN},
      {"kcub1", KEY_LEFT},  {"kcuf1", KEY_RIGHT},     {"khome", KEY_HOME},     {"kend", KEY_END},
      {"kpp", KEY_PGUP},    {"knp", KEY_PGDN},        {"kcbt", KEY_SHIFT_TAB}, {"kich1", KEY_INS},
      {"kdch1", KEY_DEL},   {"kHOM5", KEY_CTRL_HOME}, {"kEND5", KEY_CTRL_END},
      {"kPRV5", KEY_CTRL_PGUP}, {"kNXT5", KEY_CTRL_PGDN},
  };
  *n = sizeof caps / sizeof caps[0];
  return caps;
}

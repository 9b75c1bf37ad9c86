// The words of KQ9 and of the command line: options, the port and file names.
#include <cctype>
#include <cstring>

#include "pc/pc.h"
#include "terminal/kq.h"

// Splits the KQ9 value at blanks, tabs, newlines and commas into words kept
// in store; at most max words, the rest are reported and ignored.
int split_kq9(const char* value, char* store, size_t size, const char** words, int max) {
  if (!value || !size) return 0;
  strncpy(store, value, size - 1);
  store[size - 1] = 0;
  int n = 0;
  char* save = nullptr;
  for (char* w = strtok_r(store, " \t\n,", &save); w; w = strtok_r(nullptr, " \t\n,", &save)) {
    if (n < max)
      words[n++] = w;
    else
      fprintf(stderr, "KQ9 has too many words, ignored:  %s.\n", w);
  }
  return n;
}

// An option's number: decimal, leading blanks and a sign allowed, up to the
// first non-digit; only the low 16 bits are kept, as a DOS int.
int16_t optnum(const char* text) {
  while (*text == ' ' || *text == '\t') text++;
  bool neg = false;
  if (*text == '+' || *text == '-') neg = *text++ == '-';
  uint32_t v = 0;
  while (*text >= '0' && *text <= '9') v = v * 10 + (uint32_t)(*text++ - '0');
  if (neg) v = 0u - v;
  return (int16_t)(uint16_t)v;
}

static bool hexword(const char* w) {
  if (!*w) return false;
  for (; *w; w++)
    if (!isxdigit((unsigned char)*w)) return false;
  return true;
}

static uint16_t hexvalue(const char* w) {
  uint16_t v = 0;
  for (; *w; w++) {
    int c = tolower((unsigned char)*w);
    v = (uint16_t)(v * 16 + (c <= '9' ? c - '0' : c - 'a' + 10));
  }
  return v;
}

// Returns 1 when it wrote a message (a whole line) about the word.
int take_word(const char* word) {
  // A device path (/dev/ttyUSB0, ./link) is never an option: the first one
  // while no port is chosen is the port, as COM1; later ones are files.
  bool path = pc_devpath(word);
  if (path && kq.port == -1) {
    kq.port = 1;
    kq.portpath = word;
    return 0;
  }
  if (!path && (word[0] == '-' || word[0] == '/')) {
    int16_t num = word[1] ? optnum(word + 2) : 0;
    switch (tolower((unsigned char)word[1])) {
      case 'b': kq.baud = (uint16_t)num; break;
      case 'd': break;
      case 'f': break;
      case 'h': kq.handshake = num; break;
      case 'i': kq.line = num; break;
      case 'm': kq.speed_display++; break;
      case 'q': kq.quit_on_error = true; break;
      case 'r': kq.rxsize = (uint16_t)num; break;
      case 's': kq.screen_on = false; break;
      case 't': kq.txsize = (uint16_t)num; break;
      case 'v': kq.use_bios_video = true; break;
      default: fprintf(stderr, "Not recognized:  %s.\n", word); return 1;
    }
    return 0;
  }
  if (kq.port == -1 && hexword(word)) {
    kq.port = (int16_t)hexvalue(word);
    return 0;
  }
  if (kq.nfiles < KQ_MAXFILES) {
    kq.files[kq.nfiles++] = word;
    return 0;
  }
  fprintf(stderr, "Too many files, ignored:  %s.\n", word);
  return 1;
}

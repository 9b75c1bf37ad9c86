// Terminal input bytes to PC key codes (ASCII 1..255, or 256 + scan code).
// A pure decoder: bytes and the time they came in, codes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A lone ESC becomes the Esc key when nothing follows within this time;
// an unfinished sequence, or a string, ends when no byte comes for as long.
enum { KD_ESC_MS = 50 };

// What a decoder is dropping: the rest of an overlong control sequence (up
// to its final byte), or of a string such as ESC P ... ESC \ (up to ESC or
// BEL); either also ends at the next ESC or after KD_ESC_MS without a byte.
enum { KD_DROP_SEQ = 1, KD_DROP_STRING = 2 };

struct keyseq {
  std::string bytes;
  int code;
};

struct keydecoder {
  std::vector<keyseq> table;  // the terminal's own sequences, tried first
  std::string pending;        // bytes of an unfinished sequence
  int64_t since = 0;          // when its first byte came (or the last dropped byte)
  int dropping = 0;           // KD_DROP_SEQ, KD_DROP_STRING, or 0
  int utf8 = 1;               // input is UTF-8 (else bytes are CP437 as they are)
};

// Starts a decoder with the terminal's sequences (from terminfo; may be empty).
void kd_init(keydecoder* d, const std::vector<keyseq>& terminal, int utf8);
// Decodes the bytes that came in at time now; finished keys go to out.
void kd_feed(keydecoder* d, const char* bytes, size_t n, int64_t now, std::vector<int>* out);
// Called when no byte came: a sequence older than KD_ESC_MS ends. A lone
// ESC is the Esc key; an unfinished longer one is dropped.
void kd_idle(keydecoder* d, int64_t now, std::vector<int>* out);
// Milliseconds until kd_idle has something to finish, or -1 when nothing waits.
int64_t kd_deadline(const keydecoder* d, int64_t now);

// Terminfo key capabilities and the key codes they stand for.
struct kd_cap {
  const char* cap;
  int code;
};
const kd_cap* kd_caps(size_t* n);

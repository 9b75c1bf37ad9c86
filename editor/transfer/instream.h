// The load's input stream. Text mode reads as DOS text mode does: CR LF
// comes in as LF and a Ctrl-Z ends the file. The stream stays open after a
// load until closein closes it (next load, exit, fatal ends).
#pragma once

#include <cstdint>
#include <cstdio>

struct instream {
  FILE* f = nullptr;
  int text = 0;         // text mode (hex types) or binary
  int in_open = 0;      // the stream was opened; closein closes only then
  int loading = 0;      // tran2bin runs; closein leaves the stream alone
  int eof = 0;          // end of file (or a Ctrl-Z in text mode) reached
  int err = 0;          // a read failed
  char* buf = nullptr;  // read-ahead
  uint32_t pos = 0, len = 0;
};
extern instream in;

int in_open(const char* path, int text);   // 0, or -1 when it cannot be opened
void in_closein();                         // closein's part: close unless loading
// Reads one line of at most max - 1 characters, as fgets does: the LF is kept
// and counts. Returns the length, 0 at the end.
int in_line(char* line, int max);
// Binary reads: seek to pos from the start (0 or -1), read up to n bytes.
int in_seek(int64_t pos);
int in_read(uint8_t* dst, int n);

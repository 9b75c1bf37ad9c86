// The load's input stream. The stream itself is registered with the store
// (set_loadin), whose closein closes it at the next load, at exit and on the
// fatal ends; this is its read-ahead. Text mode reads as DOS text mode does:
// CR LF comes in as LF and a Ctrl-Z ends the file.
#pragma once

#include <cstdint>
#include <cstdio>

enum { IN_BUFSIZE = 1 << 16 };

struct instream {
  FILE* f = nullptr;    // the stream this read-ahead belongs to
  int text = 0;         // text mode (hex types) or binary
  int eof = 0;          // end of file (or a Ctrl-Z in text mode) reached
  int err = 0;          // a read failed
  int errnum = 0;       // its errno (0: none known)
  uint32_t pos = 0, len = 0;
  int64_t base = 0;     // file position of buf[0]
  int64_t size = 0;     // length of the file when it was opened (progress)
  char buf[IN_BUFSIZE];
};
extern instream in;

// Closes the previous input (closein), opens path for reading and registers
// it as the load's input. 0, or -1 when it cannot be opened (errno says why).
int in_open(const char* path, int text);
// Reads one line of at most max - 1 characters, as fgets does: the LF is kept
// and counts. Returns the length, 0 at the end.
int in_line(char* line, int max);
// The next line as in_line gives it, without its line end and, where it
// can, without copying: *p then points into the read-ahead, else at spare
// (room for max characters), which in_line fills: a line that crosses the
// read-ahead's end or is cut at max - 1 characters. Returns the length, -1 at the end; *cut tells a piece
// that the line goes on in the next one (no line end met). The text is
// not NUL-terminated.
int in_linep(const char** p, char* spare, int max, bool* cut);
// Passes over the n bytes of mark when the input goes on with them.
void in_skip(const char* mark, int n);
// Binary reads: seek to pos from the start (0 or -1), read up to n bytes.
int in_seek(int64_t pos);
int in_read(uint8_t* dst, int n);

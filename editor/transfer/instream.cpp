#include "editor/transfer/instream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "editor/buffer/spill.h"
#include "editor/buffer/store.h"

instream in;

namespace {
// The registered stream, if it is still this read-ahead's.
FILE* stream() {
  if (!store.in_open || store.loadin != in.f) return nullptr;
  return in.f;
}

// Refills the read-ahead; 0 at the end or on a failed read.
int fill() {
  FILE* f = stream();
  if (in.eof || in.err) return 0;
  if (!f) {
    // The stream was closed under the reader: nothing more can come.
    in.err = 1;
    in.errnum = EBADF;
    return 0;
  }
  in.base += in.len;
  in.pos = 0;
  // A read of a pipe that a signal breaks off is read again.
  for (;;) {
    errno = 0;
    in.len = static_cast<uint32_t>(fread(in.buf, 1, IN_BUFSIZE, f));
    if (!ferror(f) || errno != EINTR) break;
    clearerr(f);
    if (in.len > 0) break;
  }
  if (in.len == 0) {
    if (ferror(f)) {
      in.err = 1;
      in.errnum = errno;
    } else {
      in.eof = 1;
    }
    return 0;
  }
  if (in.text) {
    // DOS text mode: a Ctrl-Z ends the file.
    if (void* z = memchr(in.buf, 0x1A, in.len)) {
      in.len = static_cast<uint32_t>(static_cast<char*>(z) - in.buf);
      in.eof = 1;
      if (in.len == 0) return 0;
    }
  }
  return 1;
}
}  // namespace

int in_open(const char* path, int text) {
  closein();
  // Opening a named pipe waits for its writer; a signal meanwhile is no
  // failure.
  FILE* f;
  do {
    errno = 0;
    f = fopen(path, "rb");
  } while (!f && errno == EINTR);
  if (!f) return -1;
  set_loadin(f);
  in.f = f;
  in.text = text;
  in.pos = in.len = 0;
  in.base = 0;
  in.eof = in.err = in.errnum = 0;
  struct stat st;
  in.size = fstat(fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  return 0;
}

namespace {
// One character at a time, as DOS text mode delivers them.
int slowline(char* line, int n, int max) {
  while (n < max - 1) {
    if (in.pos >= in.len && !fill()) break;
    char c = in.buf[in.pos++];
    if (c == '\r' && in.text) {
      // CR LF reads as LF; a CR on its own stays.
      if (in.pos >= in.len) fill();
      if (in.pos < in.len && in.buf[in.pos] == '\n') continue;
    }
    line[n++] = c;
    if (c == '\n') break;
  }
  line[n] = 0;
  return n;
}
}  // namespace

int in_line(char* line, int max) {
  int n = 0;
  while (n < max - 1) {
    if (in.pos >= in.len && !fill()) break;
    const char* p = in.buf + in.pos;
    uint32_t room = static_cast<uint32_t>(max - 1 - n);
    uint32_t k = in.len - in.pos < room ? in.len - in.pos : room;
    const char* nl = static_cast<const char*>(memchr(p, '\n', k));
    uint32_t take = nl ? static_cast<uint32_t>(nl - p) + 1 : k;
    if (in.text) {
      const char* cr = static_cast<const char*>(memchr(p, '\r', take));
      if (cr && !(nl && cr == nl - 1)) return slowline(line, n, max);
      if (cr) {
        // The usual CR LF line end: the LF alone comes in.
        memcpy(line + n, p, take - 2);
        n += static_cast<int>(take) - 2;
        line[n++] = '\n';
        in.pos += take;
        break;
      }
    }
    memcpy(line + n, p, take);
    n += static_cast<int>(take);
    in.pos += take;
    if (nl) break;
  }
  line[n] = 0;
  return n;
}

int in_linep(const char** p, char* spare, int max, bool* cut) {
  if (in.pos < in.len && max > 1) {
    const char* s = in.buf + in.pos;
    const uint32_t lim = in.len - in.pos < static_cast<uint32_t>(max - 1) ? in.len - in.pos
                                                                          : static_cast<uint32_t>(max - 1);
    if (const char* nl = static_cast<const char*>(memchr(s, '\n', lim))) {
      // In text mode a CR before the LF goes with the line end; any other
      // CR is a lone one, which stays in the line.
      int n = static_cast<int>(nl - s);
      if (in.text && n > 0 && nl[-1] == '\r') n--;
      in.pos += static_cast<uint32_t>(nl - s) + 1;
      *p = s;
      *cut = false;
      return n;
    }
  }
  int len = in_line(spare, max);
  if (len <= 0) return -1;
  *p = spare;
  *cut = spare[len - 1] != '\n';
  if (!*cut) spare[--len] = 0;
  return len;
}

void in_skip(const char* mark, int n) {
  if (in.pos >= in.len) fill();
  if (in.len - in.pos >= static_cast<uint32_t>(n) && !memcmp(in.buf + in.pos, mark, static_cast<size_t>(n)))
    in.pos += static_cast<uint32_t>(n);
}

int in_seek(int64_t pos) {
  FILE* f = stream();
  if (!f) {
    errno = EBADF;
    return -1;
  }
  if (pos >= in.base && pos <= in.base + in.len) {
    in.pos = static_cast<uint32_t>(pos - in.base);
    return 0;
  }
  if (fseek(f, static_cast<long>(pos), SEEK_SET) != 0) return -1;
  in.base = pos;
  in.pos = in.len = 0;
  in.eof = 0;
  return 0;
}

int in_read(uint8_t* dst, int n) {
  int got = 0;
  while (got < n) {
    if (in.pos >= in.len && !fill()) break;
    uint32_t k = in.len - in.pos;
    if (k > static_cast<uint32_t>(n - got)) k = static_cast<uint32_t>(n - got);
    memcpy(dst + got, in.buf + in.pos, k);
    in.pos += k;
    got += static_cast<int>(k);
  }
  return got;
}

// C streams opened as DOS opens them: in text mode CR LF reads as LF and a
// Ctrl-Z ends the file; binary mode ("b") and writing are left untouched.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "winkit/kit.h"

struct textfile {
  int fd = -1;
  off64_t pos = 0;     // position in the text as read (CR LF counted once)
  int eof = 0;         // a Ctrl-Z or the end was met
  int cr = 0;          // a CR waits for what follows it
  char raw[4096];
  size_t have = 0, at = 0;
};

static int raw_byte(textfile* t) {
  if (t->at == t->have) {
    ssize_t r;
    do r = read(t->fd, t->raw, sizeof t->raw);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return r < 0 ? -2 : -1;
    t->have = (size_t)r;
    t->at = 0;
  }
  return (uint8_t)t->raw[t->at++];
}

static ssize_t text_read(void* cookie, char* buf, size_t size) {
  textfile* t = static_cast<textfile*>(cookie);
  size_t n = 0;
  while (n < size && !t->eof) {
    int c = raw_byte(t);
    if (c == -2) {
      if (n) break;
      return -1;
    }
    if (t->cr) {
      t->cr = 0;
      if (c == '\n') {
        buf[n++] = '\n';
        continue;
      }
      buf[n++] = '\r';  // a lone CR stays
      if (n == size) {
        if (c >= 0) t->at--;  // read again next time
        break;
      }
    }
    if (c == -1 || c == 0x1A) {
      t->eof = 1;
      break;
    }
    if (c == '\r') {
      t->cr = 1;
      continue;
    }
    buf[n++] = (char)c;
  }
  t->pos += (off64_t)n;
  return (ssize_t)n;
}

// Seeks count text positions; a target is reached by reading from the start.
static int text_seek(void* cookie, off64_t* offset, int whence) {
  textfile* t = static_cast<textfile*>(cookie);
  off64_t target = *offset;
  if (whence == SEEK_CUR) target += t->pos;
  if (whence == SEEK_END) {
    char sink[512];
    while (text_read(t, sink, sizeof sink) > 0) {
    }
    target += t->pos;
  }
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  if (target != t->pos) {
    if (lseek(t->fd, 0, SEEK_SET) < 0) return -1;
    t->pos = 0;
    t->eof = t->cr = 0;
    t->have = t->at = 0;
    char sink[512];
    while (t->pos < target) {
      off64_t want = target - t->pos;
      if (text_read(t, sink, want < (off64_t)sizeof sink ? (size_t)want : sizeof sink) <= 0) break;
    }
  }
  *offset = t->pos;
  return 0;
}

static int text_close(void* cookie) {
  textfile* t = static_cast<textfile*>(cookie);
  int r = close(t->fd);
  delete t;
  return r;
}

FILE* kit_fopen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  bool text_read_mode = mode[0] == 'r' && !strchr(mode, 'b') && !strchr(mode, '+');
  if (!text_read_mode) return fopen(path, mode);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  textfile* t = new textfile;
  t->fd = fd;
  cookie_io_functions_t io{text_read, nullptr, text_seek, text_close};
  FILE* f = fopencookie(t, "r", io);
  if (!f) {
    close(fd);
    delete t;
  }
  return f;
}

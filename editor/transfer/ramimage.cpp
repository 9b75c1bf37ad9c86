#include "editor/transfer/ramimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/buffer/sink.h"
#include "winkit/winkit.h"

const char* ram_path() {
  const char* p = getenv("ROMPAD_RAM");
  return p && *p ? p : "rom-pad.RAM";
}

namespace {

void refused(const char* what) {
  char text[4200];
  snprintf(text, sizeof text, "ram_open:  '%s' is %s, not a memory image; not used", ram_path(), what);
  message(MSG_ERROR, text);
}

// The open image is a plain file (of the user's own when own is set):
// the handle, else RAM_REFUSED with the reason shown.
int checked(int h, int own) {
  struct stat st;
  const char* what = nullptr;
  if (fstat(h, &st) != 0) what = "unreadable";
  else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) what = "a named pipe";
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) what = "a device";
  else if (!S_ISREG(st.st_mode)) what = "not a plain file";
  else if (own && st.st_uid != geteuid()) what = "another user's file";
  if (!what) {
    // Reads and writes of a plain file wait as they should.
    fcntl(h, F_SETFL, fcntl(h, F_GETFL) & ~O_NONBLOCK);
    return h;
  }
  fil_close(h);
  refused(what);
  return RAM_REFUSED;
}

}  // namespace

int ram_open(int write) {
  int h = -1;
  // The image under ROMPAD's own name is never opened through a link
  // planted there; one the user names may be a link.
  const char* named = getenv("ROMPAD_RAM");
  const int own = named && *named ? 0 : 1;
  const int mode = (write ? 2 : 0) | FIL_NONBLOCK | (own ? FIL_NOFOLLOW : 0);
  if (fil_open(ram_path(), &h, mode) == 0 && h >= 0) return checked(h, own);
  struct stat st;
  if (lstat(ram_path(), &st) == 0) {
    // There, but it cannot be opened so: a link under ROMPAD's own name, or
    // a file the user may not read (or write).
    refused(S_ISLNK(st.st_mode) ? "a symbolic link" : "a file that cannot be opened");
    return RAM_REFUSED;
  }
  if (!write) return RAM_MISSING;
  // Made new, never through a link nor over anything put under the name.
  if (fil_createnew(ram_path(), &h) == 0 && h >= 0) return h;
  return RAM_MISSING;
}

void ram_close(int h) {
  if (h >= 0) fil_close(h);
}

int ram_read(int h, uint32_t a, uint8_t* dst, int n) {
  memset(dst, 0xFF, static_cast<size_t>(n));
  if (h < 0 || a >= RAM_SIZE) return n;
  uint32_t want = static_cast<uint32_t>(n);
  if (want > RAM_SIZE - a) want = RAM_SIZE - a;
  int64_t pos = a;
  if (fil_seek(h, 0, &pos) != 0) return n;
  uint32_t done = 0;
  if (fil_read(h, dst, want, &done) != 0) done = 0;
  // A short image: the rest stays 0xFF.
  if (done < want) memset(dst + done, 0xFF, want - done);
  return n;
}

int ram_write(int h, uint32_t a, const uint8_t* src, int n) {
  if (h < 0) return -1;
  if (a >= RAM_SIZE || n <= 0) return 0;
  uint32_t want = static_cast<uint32_t>(n);
  if (want > RAM_SIZE - a) want = RAM_SIZE - a;
  int64_t end = 0;
  if (fil_seek(h, 2, &end) != 0) return -1;
  if (end < a) {
    // Pad a short image with 0xFF up to a.
    uint8_t pad[4096];
    memset(pad, 0xFF, sizeof pad);
    while (end < a) {
      uint32_t k = a - static_cast<uint32_t>(end);
      if (k > sizeof pad) k = sizeof pad;
      uint32_t done = 0;
      if (fil_write(h, pad, k, &done) != 0 || done != k) return -1;
      end += k;
    }
  }
  int64_t pos = a;
  if (fil_seek(h, 0, &pos) != 0) return -1;
  uint32_t done = 0;
  if (fil_write(h, src, want, &done) != 0 || done != want) return -1;
  return static_cast<int>(want);
}

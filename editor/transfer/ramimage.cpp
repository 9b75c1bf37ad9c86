#include "editor/transfer/ramimage.h"

#include <cstdlib>
#include <cstring>

#include "winkit/winkit.h"

const char* ram_path() {
  const char* p = getenv("ROMPAD_RAM");
  return p && *p ? p : "rom-pad.RAM";
}

int ram_open(int write) {
  int h = -1;
  // The image under ROMPAD's own name is never opened through a link
  // planted there; one the user names may be a link.
  const char* named = getenv("ROMPAD_RAM");
  const int own = named && *named ? 0 : FIL_NOFOLLOW;
  if (fil_open(ram_path(), &h, (write ? 2 : 0) | own) == 0 && h >= 0) return h;
  if (!write) return -1;
  // Made new, never through a link planted under the name.
  if (fil_createnew(ram_path(), &h) == 0 && h >= 0) return h;
  return -1;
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

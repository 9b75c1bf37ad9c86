// Uploads: a file goes to the KQ-9 as it is stored (hex file, control bytes
// sent as CR) or as lines of hex digits (binary file), ended by Ctrl-Z.
#include <cctype>
#include <string>

#include "terminal/asy.h"
#include "terminal/kq.h"
#include "terminal/xfer.h"
#include "winkit/winkit.h"

namespace {

enum { SEND_HEXBLOCK = 1024, SEND_BINLINE = 16 };

void closefile() {
  fil_close(kq.xferfile);
  kq.xferfile = 0;
}

// The user's Ctrl-C, or -q with an error seen.
void breakoff() {
  closefile();
  asyparm p{};
  asyctl(kq.handle, ASY_TXFLUSH, &p);
  asyctl(kq.handle, ASY_RXFLUSH, &p);
  uint8_t* s;
  int n;
  rcvtoken(kq.handle, -1, 0, &s, &n);
  xfer_send(0x03);
}

// Gives the length of the block made ready in iobuf from n bytes read.
int prepare(bool binary, int n) {
  if (!binary) {
    for (int i = 0; i < n; i++)
      if (kq.iobuf[i] < 0x20) kq.iobuf[i] = 0x0D;
    return n;
  }
  static const char DIGITS[] = "0123456789ABCDEF";
  for (int i = n - 1; i >= 0; i--) {
    uint8_t b = kq.iobuf[i];
    kq.iobuf[2 * i] = (uint8_t)DIGITS[b >> 4];
    kq.iobuf[2 * i + 1] = (uint8_t)DIGITS[b & 15];
  }
  kq.iobuf[2 * n] = 0x0D;
  kq.iobuf[2 * n + 1] = 0x0A;
  return 2 * n + 2;
}

// Sends iobuf[0..len): 0 when all went, 1 on the user's Ctrl-C, -1 when the
// driver refused it (reported, file closed, Ctrl-Z sent).
int sendblock(int len) {
  int off = 0;
  while (off < len) {
    int busy = 0;
    if (keypoll()) {
      busy = 1;
      if (getkey() == 3) return 1;
    }
    uint8_t echo[20];
    int k = asyread(kq.handle, echo, (int)sizeof echo);
    if (k < 0) {
      termprintf("ASYREAD=%d\r", k);
      kq.error_count++;
    } else if (k > 0) {
      termout(echo, k);
      busy = 1;
    }
    int w = asywrite(kq.handle, kq.iobuf + off, len - off);
    if (w < 0) {
      termprintf("asywrite rtnd %d\r", w);
      kq.error_count++;
      closefile();
      xfer_send(0x1A);
      return -1;
    }
    if (w > 0) busy = 1;
    off += w;
    chkpresent(kq.handle);
    poll_done(busy);
  }
  return 0;
}

}  // namespace

void xfer_send(uint8_t byte) {
  while (asywrite(kq.handle, &byte, 1) == 0) {
    chkpresent(kq.handle);
    // Every key is taken, so those behind it (Ctrl-\) are seen; Ctrl-C
    // breaks off the upload whose Ctrl-Z waits here: its tail is dropped
    // and Ctrl-C goes in its place.
    if (keypoll() && getkey() == 3 && byte == 0x1A) {
      asyparm p{};
      asyctl(kq.handle, ASY_TXFLUSH, &p);
      asyctl(kq.handle, ASY_RXFLUSH, &p);
      uint8_t* s;
      int n;
      rcvtoken(kq.handle, -1, 0, &s, &n);
      byte = 0x03;
      continue;
    }
    poll_done(0);
  }
}

void sendfile() {
  int r = askfield("Binary file or Hex file", kq.xfertype, KQ_XFERTYPE);
  int t = tolower((unsigned char)kq.xfertype[0]);
  if (r != 13 || (t != 'b' && t != 'h')) return xfer_send(0x1A);
  bool binary = t == 'b';
  const char* label = binary ? "Binary file to read" : "Hex file to read";
  if (askfield(label, kq.xfername, KQ_XFERNAME) != 13 || !kq.xfername[0]) return xfer_send(0x1A);
  int h = -1;
  if (fil_open(kq.xfername, &h, 0) || h < 0) {
    kq.xferfile = 0;
    // The KQ-9 gets an empty file: the run must not end as if it got this one.
    xfer_lost(("Cannot open " + std::string(kq.xfername) + ".").c_str());
    return xfer_send(0x1A);
  }
  kq.xferfile = h;
  for (;;) {
    uint32_t done = 0;
    int e = fil_read(kq.xferfile, kq.iobuf, binary ? SEND_BINLINE : SEND_HEXBLOCK, &done);
    if (e) {
      // The KQ-9 has only the part sent so far.
      xfer_lost(("flread rtnd " + std::to_string(e)).c_str());
      closefile();
      return xfer_send(0x1A);
    }
    if (done == 0) {
      closefile();
      return xfer_send(0x1A);
    }
    int s = sendblock(prepare(binary, (int)done));
    if (s < 0) return;
    if (s > 0 || (kq.quit_on_error && error_seen())) return breakoff();
  }
}

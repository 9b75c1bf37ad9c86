// Downloads: the KQ-9 sends a file, KQ stores it as it comes (hex file) or
// decodes its digit pairs into bytes (binary file).
#include <cctype>
#include <string>

#include "terminal/asy.h"
#include "terminal/kq.h"
#include "terminal/xfer.h"
#include "winkit/winkit.h"

int iobuf_flush();

namespace {

int hexdigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns the download away: both rings emptied, Ctrl-C to the KQ-9.
void refuse() {
  asyparm p{};
  asyctl(kq.handle, ASY_TXFLUSH, &p);
  asyctl(kq.handle, ASY_RXFLUSH, &p);
  xfer_send(0x03);
  asyctl(kq.handle, ASY_RXFLUSH, &p);
  uint8_t* s;
  int n;
  rcvtoken(kq.handle, -1, 0, &s, &n);
}

void closefile() {
  fil_close(kq.xferfile);
  kq.xferfile = 0;
  kq.download = 0;
}

// Stores one received byte of a hex download in iobuf, written a block at a
// time: false when a write failed.
bool hexstore(uint8_t b) {
  if (kq.hex_count >= KQ_IOBUF && iobuf_flush()) return false;
  kq.iobuf[kq.hex_count++] = b;
  return true;
}

// After a write that failed in mid-download: true when the KQ-9 had
// finished already, its Ctrl-D among the bytes that had come (in rcvbuf or
// in the driver's ring). Those before it are dropped with the file's tail;
// those after it (a command file's ESC s) stay for the session. Bytes
// still on their way are not waited for.
bool ended_already() {
  asyparm c{};
  int left = kq.rcvfill - kq.rcvnext + asyctl(kq.handle, ASY_RXCOUNT, &c);
  while (left > 0) {
    uint8_t* s;
    int n;
    if (rcvtoken(kq.handle, left, 0x04, &s, &n) == -3) return true;
    if (n <= 0) return false;
    left -= n;
  }
  return false;
}

}  // namespace

// Without a screen the message would be lost, so it goes to standard
// error too.
void xfer_lost(const char* text) {
  termprintf("%s\r", text);
  if (!kq.screen_on || kq_noscreen) {
    std::string line = std::string(text) + "\n";
    tostderr(line.c_str());
  }
  kq.error_count++;
  kq.file_lost = true;
}

// Writes the bytes waiting in iobuf (a binary download's decoded bytes, a
// hex download's received text): 0, or 1 after "Cannot write file.".
int iobuf_flush() {
  if (!kq.hex_count) return 0;
  uint32_t done = 0;
  int e = fil_write(kq.xferfile, kq.iobuf, kq.hex_count, &done);
  uint16_t want = kq.hex_count;
  // The bytes are gone either way; a second write of them would only
  // repeat the message.
  kq.hex_count = 0;
  if (e || done != want) {
    xfer_lost("Cannot write file.");
    return 1;
  }
  return 0;
}

int hexdecode(int byte) {
  if ((byte == KQ_END || kq.hex_count >= KQ_IOBUF) && iobuf_flush()) return 1;
  int d = byte == KQ_END ? -1 : hexdigit(byte);
  if (d >= 0) {
    if (!kq.hex_pending) {
      kq.hex_byte = (uint16_t)(d * 16);
      kq.hex_pending = 1;
    } else {
      kq.iobuf[kq.hex_count++] = (uint8_t)(kq.hex_byte + d);
      kq.hex_pending = 0;
    }
  } else if (kq.hex_pending) {
    // A byte is missing from the file.
    xfer_lost("Hex transfer error");
    kq.hex_pending = 0;
  }
  return 0;
}

void rcvfile(int letter) {
  bool binary = false;
  if (letter == 'h') {
    if (askfield("Binary file or Hex file", kq.xfertype, KQ_XFERTYPE) != 13) return refuse();
    int t = tolower((unsigned char)kq.xfertype[0]);
    if (t != 'b' && t != 'h') {
      snprintf(kq.xfertype, KQ_XFERTYPE, "H");
      return refuse();
    }
    binary = t == 'b';
  }
  const char* label = binary ? "Binary file to write" : "Hex file to write";
  if (askfield(label, kq.xfername, KQ_XFERNAME) != 13 || !kq.xfername[0]) return refuse();
  int h = -1;
  if (fil_create(kq.xfername, &h, 0) || h < 0) {
    kq.xferfile = 0;
    xfer_lost(("Cannot create " + std::string(kq.xfername) + ".").c_str());
    return refuse();
  }
  kq.xferfile = h;
  kq.download = binary ? 'b' : 'h';
  kq.hex_pending = kq.hex_byte = kq.hex_count = 0;
  // Nothing is shown while the data comes: the loop need not wake for every
  // few bytes, only once a quarter of the ring has come (the XOFF level is
  // three quarters), or when its wait runs out.
  asyport* port = kq.handle >= 0 && kq.handle < ASY_SLOTS ? &asyports[kq.handle] : nullptr;
  if (port) port->rxnews = uint16_t(port->rxsize / 4 ? port->rxsize / 4 : 1);

  bool broken = false, unwritten = false;
  for (;;) {
    int busy = 0;
    if (keypoll()) {
      busy = 1;
      if (getkey() == 3) {
        broken = true;
        break;
      }
    }
    uint8_t* s;
    int n;
    int r = rcvtoken(kq.handle, 40, 0x04, &s, &n);
    if (r == -2) xfer_lost("Not receiving any data...");   // the file may well be short
    if (r == 0 && n > 0) {
      busy = 1;
      if (!binary) {
        // Gathered in iobuf and written a block at a time, not a token at
        // a time; every end below (and terminate) writes what is left.
        int i = 0;
        while (i < n && hexstore(s[i])) i++;
        if (i < n) {
          broken = unwritten = true;
          break;
        }
      } else {
        int i = 0;
        while (i < n && !hexdecode(s[i])) i++;
        if (i < n) {
          broken = unwritten = true;
          break;
        }
      }
    } else if (r != 0) {
      break;   // Ctrl-D, or more than 2 seconds of silence
    }
    if (kq.quit_on_error && error_seen()) {
      broken = true;
      break;
    }
    poll_done(busy);
  }
  if (port) port->rxnews = 1;
  // After the Ctrl-D (or the silence) the download is over: a failed last
  // write is told ("Cannot write file.") but breaks nothing off, so what
  // the KQ-9 sent after it (a command file's ESC s) is kept.
  if (binary) hexdecode(KQ_END);
  else iobuf_flush();
  closefile();
  // So is a write that failed before the Ctrl-D was taken, when the KQ-9
  // had sent it already: a Ctrl-C would only have emptied the ring of
  // what follows it, and a command file would wait for its ESC s for ever.
  if (unwritten && ended_already()) broken = false;
  if (broken) refuse();
}

// An end in the middle of a download (Ctrl-Break, the KQ-9 gone, a
// signal): the bytes that had arrived, in rcvbuf and in the driver's ring,
// go to the file as the download stores them, up to a Ctrl-D; then what
// waits in iobuf is written. Bytes still arriving are not waited for.
void rcvfile_rest() {
  if (!kq.download || !kq.xferfile) return;
  bool binary = kq.download == 'b';
  bool done = false;
  auto take = [&](uint8_t b) {
    if (b == 0x04) done = true;
    else if (binary ? hexdecode(b) != 0 : !hexstore(b)) done = true;
  };
  while (!done && kq.rcvnext < kq.rcvfill) take(kq.rcvbuf[kq.rcvnext++]);
  if (kq.handle >= 0 && kq.handle < ASY_SLOTS) {
    int left = asyports[kq.handle].rxsize;   // what the ring can hold
    uint8_t buf[KQ_RCVBUF];
    while (!done && left > 0) {
      int n = asyread(kq.handle, buf, left < KQ_RCVBUF ? left : KQ_RCVBUF);
      if (n <= 0) break;
      left -= n;
      for (int i = 0; i < n && !done; i++) take(buf[i]);
    }
  }
  if (binary) hexdecode(KQ_END);
  else iobuf_flush();
  kq.download = 0;
}

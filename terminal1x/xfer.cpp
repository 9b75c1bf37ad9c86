// File transfers started by the recogniser: the answer input, receiving
// into a file and sending a file.
#include <cstring>

#include "terminal1x/kq1x.h"

namespace {

// A transfer whose file could not be made, written or opened: its message,
// and the run ends with status 1 (unless an earlier failure set its own), so
// a script reading the status does not take the files for what was asked.
void lost(const char* what, const char* name = "") {
  conputs(what);
  conputs(name);
  conputs("\n");
  if (kqx.exit_code == 0) kqx.exit_code = 1;
}

// V1.19's own send loop: characters go out while the line is ready, the
// KQ-9's answers are shown meanwhile. The V1.05 variant compiles it but
// never calls it.
[[maybe_unused]] void send119(FILE* f, bool binary) {
  auto next = [&]() -> int {
    if (binary) return hexnext();
    for (;;) {
      int c = std::getc(f);
      if (c == EOF) return -1;
      if (c == '\r' || c >= 0x20) return c;
    }
  };
  int x = next();
  while (x != -1) {
    bool busy = false;
    if ((kbdpoll() & 0x7F) == 3) {
      port_put_empty(3);
      break;
    }
    int s = linecheck();
    if (s == 0) {
      port_put(uint8_t(x));
      x = next();
      busy = true;
    }
    int r = port_get();
    if (r > 0) {
      con_out(uint8_t(r & 0x7F));
      busy = true;
    }
    if (!busy) idle_wait(r, s == 1);
  }
}

}  // namespace

int ask(char* def, int max) {
  if (def[0]) {
    conputs(" [");
    conputs(def);
    conputs("]:  ");
  } else {
    conputs(":  ");
  }
  char typed[KQ1X_NAME + 1];
  int n = 0, c;
  for (;;) {
    // A hex-encoded source has no answers in it; a file or a console input
    // that has ended has no more: each gives up the question as Ctrl-C does.
    c = (KQ1X_V105 && kqx.hexmode && kqx.srcfile) ? -1 : nextsrc();
    if (c == -1 && (kqx.srcfile || kqx.kbd_ended)) c = 3;
    if (c == 0 || c == -1) {
      idle_wait(-1);
      continue;
    }
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 0x7F) c = '\b';  // a Linux terminal's backspace
    if (c == '\r' || c == 3 || c == 27) break;
    if (c == '\b') {
      if (n > 0) {
        n--;
        conputs("\b \b");
      }
    } else if (c >= 0x20 && c <= 0x7E && n < max) {
      typed[n++] = char(c);
      con_out(uint8_t(c));
    }
  }
  if (c == 27)
    for (int k = 0; k < n; k++) conputs("\b \b");
  conputs("\n");
  if (c == 3) return 3;
  if (c == 27) {
    def[0] = 0;
  } else if (n > 0) {
    int k = 0;
    while (k < n && typed[k] == ' ') k++;
    std::memcpy(def, typed + k, size_t(n - k));
    def[n - k] = 0;
  }
  return 0;
}

void xfer_abort() {
  if (KQ1X_V105 && port_put_empty(3) == -1) return;
  drain();
  conputn(kqx.linebuf[1].text, kqx.linebuf[1].count);
}

void xfer_receive(bool binary) {
  conputs(binary ? "Binary file to write" : "Hex file to write");
  if (ask(kqx.xfer_name, KQ1X_NAME) == 3) {
    xfer_abort();
    return;
  }
  if (!kqx.xfer_name[0]) return;
  FILE* f = dos_fopen(kqx.xfer_name, "wb");
  if (!f) {
    lost("Cannot open ", kqx.xfer_name);
    xfer_abort();
    return;
  }
  // Written whenever the receive ring has run empty (before each wait) and
  // at most a buffer's worth later, each write checked: what came is in
  // the file before the program waits, and a failed write shows at once.
  std::setvbuf(f, nullptr, _IOFBF, KQ1X_FILEBUF);
  kqx.outfile = f;
  kqx.out_binary = binary;
  kqx.hex_pending = 0;
  kqx.rx_news = KQ1X_NEWS_RECV;  // a wake for a quarter of the ring
  bool failed = false;
  int x = 0;
  for (;;) {
    if ((kbdpoll() & 0x7F) == 3) {
      kqx.rx_news = 1;
      kqx.outfile = nullptr;
      std::fclose(f);
      xfer_abort();
      return;
    }
    if (x > 0) {
      int r = binary ? hexpair(x & 0x7F) : (std::fputc(x & 0x7F, f) == EOF ? -1 : 0);
      if (r < 0) {
        failed = true;
        lost("Error writing to file");
        break;
      }
    }
    x = port_get();
    if ((x > 0 && (x & 0x7F) == 4) || x == -1) break;
    if (x == 0) {
      if (std::fflush(f) == EOF) {
        failed = true;
        lost("Error writing to file");
        break;
      }
      idle_wait(x);
    }
  }
  kqx.rx_news = 1;
  kqx.outfile = nullptr;
  if (std::fclose(f) != 0 && !failed) lost("Error writing to file");
}

void xfer_send(bool binary) {
  conputs(binary ? "Binary file to read" : "Hex file to read");
  if (ask(kqx.xfer_name, KQ1X_NAME) == 3) {
    port_put_empty(3);
    return;
  }
  if (kqx.xfer_name[0]) {
    FILE* f = dos_fopen(kqx.xfer_name, "rb");
    if (!f) {
      lost("Cannot open ", kqx.xfer_name);
    } else {
      kqx.srcfile = f;
      kqx.hex_count = 0;
      kqx.hex_due = 0;
      kqx.hex_last = 0;
      if constexpr (KQ1X_V105) {
        kqx.hexmode = binary;
        termloop();
        kqx.hexmode = false;
        // The file's characters went through the typed-line buffer; they
        // are no typed line, and left there they would hide the next
        // command from the count of typed commands.
        kqx.linebuf[0].count = 0;
        kqx.linebuf[0].text[0] = 0;
      } else {
        send119(f, binary);
      }
      kqx.srcfile = kqx.argfile;
      std::fclose(f);
    }
  }
  port_put_ready(0x1A);
}

volatile sig_atomic_t kq1x_stop = 0;

void kq1x_onstop(int sig) { kq1x_stop = sig; }

void stop_check() {
  if (!kq1x_stop) return;
  int sig = kq1x_stop;
  kq1x_stop = 0;   // finish's own waits do not come back here
  // What had arrived of a receive, up to its Ctrl-D, goes into the file.
  for (int n = 0; kqx.outfile && n < KQ1X_RING; n++) {
    int r = rx_take();
    if (r == 0 || (r & 0x7F) == 4) break;
    int w = kqx.out_binary ? hexpair(r & 0x7F) : (std::fputc(r & 0x7F, kqx.outfile) == EOF ? -1 : 0);
    if (w < 0) break;
  }
  kqx.exit_code = uint16_t(128 + sig);
  finish();
}

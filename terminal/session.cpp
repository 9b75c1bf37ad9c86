// The interactive session and the wait for the KQ-9's prompt.
#include "terminal/asy.h"
#include "terminal/kq.h"
#include "terminal/recv.h"

// One receive step of the session loops. In the escape state one byte is
// read and handed to act; otherwise a run of up to 40 bytes is shown. Gives
// 1 when anything arrived.
int recv_step(bool* esc, bool (*act)(int byte, void* ctx), void* ctx, bool* stop) {
  uint8_t* s;
  int n;
  if (*esc) {
    int r = rcvtoken(kq.handle, 1, 27, &s, &n);
    if (n == 0) return 0;
    if (r == -3) return 1;   // ESC ESC: still in the escape state
    *esc = false;
    if (r == 0 && act(s[0], ctx)) *stop = true;
    return 1;
  }
  int r = rcvtoken(kq.handle, 40, 27, &s, &n);
  if (r == -3) {
    *esc = true;
    return 1;
  }
  if (r == 0 && n > 0) {
    termout(s, n);
    return 1;
  }
  return 0;
}

// The request letters every loop knows: downloads; anything else is shown.
bool recv_download(int byte) {
  if (byte == 'h' || byte == 'i' || byte == 'm' || byte == 't') {
    rcvfile(byte);
    return true;
  }
  return false;
}

static bool key_act(int byte, void*) {
  if (recv_download(byte)) return false;
  if (byte == 'p' || byte == 'v') {
    sendfile();
    return false;
  }
  if (byte == 'q') return true;
  uint8_t b = (uint8_t)byte;
  termout(&b, 1);
  return false;
}

void keysession() {
  if (!kq.screen_on) return;
  bool esc = false, stop = false;
  while (!stop) {
    int busy = 0;
    if (keypoll()) {
      int code = getkey();
      if (code < 256) {
        uint8_t b = (uint8_t)code;
        asywrite(kq.handle, &b, 1);
      }
      busy = 1;
    }
    busy |= recv_step(&esc, key_act, nullptr, &stop);
    if (kq.quit_on_error && error_seen()) break;
    if (!stop) poll_done(busy);
  }
}

int waitprompt() {
  for (;;) {
    if (keypoll()) getkey();
    uint8_t* s;
    int n;
    int r = rcvtoken(kq.handle, 40, '>', &s, &n);
    if (n > 0) termout(s, n);
    if (r == -3) return 0;
    if (r == -2) {
      kq.error_count++;
      return 1;
    }
    poll_done(n > 0);
  }
}
